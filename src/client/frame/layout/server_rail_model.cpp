/*
 * Flattens the app state into the rail's rows and the state of its buttons. Attaching a store
 * refreshes at once; afterwards a store change refreshes when one of railInputs differs. A refresh
 * has rowsFor build the whole row list from railEntries and the unread counts, hands it with the
 * held rows to syncRows, then updates home, folders, invitations and the home badge, signalling
 * those that changed.
 */
#include "frame/layout/server_rail_model.h"

#include "frame/client_root.h"
#include "frame/layout/layout_rules.h"
#include "messages/read_state.h"
#include "state/app_store.h"

#include <tuple>

namespace vemra::client::layout {

namespace {

// Everything a rail row or the rail's buttons read.
auto railInputs(const AppState& s)
{
    // The tuple holds references into the state, so building it copies no field. A field newly
    // read by rowsFor or refresh must be added here, or a change to it alone leaves the rail
    // stale.
    return std::tie(s.servers, s.serverFolders, s.activeServerId, s.activeRoom, s.messages, s.lastRead, s.unreadCounts,
        s.forumPosts, s.globalVoiceStates, s.currentUser, s.language, s.serverInvites, s.recentDms, s.friendRequests);
}

} // namespace

ServerRailModel::ServerRailModel(QObject* parent)
    : KeyedListModel(parent)
{ }

ServerRailModel::~ServerRailModel() = default;

void ServerRailModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    m_client = client;
    attach(client ? client->store() : nullptr);
    Q_EMIT clientChanged();
}

void ServerRailModel::attach(AppStore* store)
{
    QObject::disconnect(m_connection);
    m_store = store;
    if (store) {
        m_connection = connect(store, &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
            if (railInputs(old) != railInputs(now))
                refresh(now);
        });
    }
    // A null store refreshes from a default state, which clears what the former store showed.
    refresh(store ? store->state() : AppState {});
}

QString ServerRailModel::invitationBadge() const
{
    return invitationBadgeText(m_invitationCount);
}

std::vector<ServerRailModel::Row> ServerRailModel::rowsFor(const AppState& state)
{
    const UnreadTable unread(state);
    std::vector<Row> rows;
    for (const RailEntry& entry : railEntries(state)) {
        Row row;
        row.folderId = entry.folderId;
        if (!entry.server) {
            // Keyed apart from the servers, whose ids the service makes.
            row.id = QStringLiteral("folder:") + entry.folderId;
            row.isFolder = true;
            row.name = entry.folderName;
            // railEntries leaves out folders without an existing server, so front() has an element
            // to return.
            row.icon = entry.folderServers.front()->icon;
            row.tileName = entry.folderServers.front()->name;
            row.collapsed = entry.collapsed;
            row.count = static_cast<int>(entry.folderServers.size());
            row.tooltip = folderTooltip(state.language, entry.folderName, entry.collapsed, row.count);
            rows.push_back(std::move(row));
            continue;
        }
        const ServerPtr& server = entry.server;
        row.id = server->id;
        row.name = server->name;
        row.tileName = server->name;
        row.icon = server->icon;
        row.badge = server->badge;
        row.active = server->id == state.activeServerId;
        // The server being viewed shows no unread badge, and its tooltip, made from the same
        // number, has no unread part.
        row.unread = row.active ? 0 : unread.serverRailBadge(server->id);
        if (row.unread > 0)
            row.unreadText = serverBadgeText(row.unread);
        row.channelCount = static_cast<int>(server->channels->size());
        // Taken from its own count, not from row.unread, so being active does not by itself blank
        // this badge here.
        const int compactUnread = unread.compactServerBadge(server->id);
        if (compactUnread > 0)
            row.compactUnreadText = serverBadgeText(compactUnread);
        row.voiceActive = someoneElseInVoice(state, *server);
        row.tooltip = railTooltip(state.language, server->name, row.unread, row.voiceActive);
        rows.push_back(std::move(row));
    }
    return rows;
}

int ServerRailModel::homeCount(const AppState& state)
{
    return UnreadTable(state).dmRoomsBadge() + static_cast<int>(state.friendRequests->size());
}

void ServerRailModel::refresh(const AppState& state)
{
    syncRows(m_rows, rowsFor(state), &ServerRailModel::roleData);

    const bool home = state.activeServerId.isEmpty();
    // m_homeActive starts true, which matches a state without an active server, so a first refresh
    // on such a state emits nothing here.
    if (home != m_homeActive) {
        m_homeActive = home;
        Q_EMIT homeActiveChanged();
    }
    QVariantList folders;
    for (const ServerFolder& folder : *state.serverFolders)
        folders.append(
            QVariantMap { { QStringLiteral("folderId"), folder.id }, { QStringLiteral("name"), folder.name } });
    if (folders != m_folders) {
        m_folders = folders;
        Q_EMIT foldersChanged();
    }
    const int invitations = static_cast<int>(state.serverInvites->size());
    // invitationBadge is made from this count on reading, so one signal serves both properties.
    if (invitations != m_invitationCount) {
        m_invitationCount = invitations;
        Q_EMIT invitationsChanged();
    }
    const int waiting = homeCount(state);
    const QString homeBadge = waiting > 0 ? serverBadgeText(waiting) : QString();
    // Texts are compared, not counts: going from 10 to 11 stays at "9+" and emits nothing.
    if (homeBadge != m_homeBadge) {
        m_homeBadge = homeBadge;
        Q_EMIT homeBadgeChanged();
    }
}

bool ServerRailModel::isMuted(const QString& serverId) const
{
    // A server's mute is looked up in mutedRooms under the server's id; an absent id reads as not
    // muted, as does having no store.
    return m_store && m_store->state().mutedRooms->value(serverId);
}

void ServerRailModel::toggleMuted(const QString& serverId)
{
    if (m_store)
        m_store->update(toggleRoomMuted, serverId);
}

int ServerRailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ServerRailModel::data(const QModelIndex& index, int role) const
{
    // checkIndex turns away an invalid, foreign or out-of-range index, so the unchecked subscript
    // below stays within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return roleData(m_rows[static_cast<std::size_t>(index.row())], role);
}

// Static and fed with a Row, so that refresh can hand it to syncRows while data() uses the same
// mapping.
QVariant ServerRailModel::roleData(const Row& row, int role)
{
    switch (role) {
    case IdRole:
        return row.id;
    case NameRole:
        return row.name;
    case IconRole:
        return row.icon;
    case BadgeRole:
        return row.badge;
    case UnreadRole:
        return row.unread;
    case UnreadTextRole:
        return row.unreadText;
    case ActiveRole:
        return row.active;
    case VoiceActiveRole:
        return row.voiceActive;
    case TooltipRole:
        return row.tooltip;
    case IsFolderRole:
        return row.isFolder;
    case FolderIdRole:
        return row.folderId;
    case CollapsedRole:
        return row.collapsed;
    case CountRole:
        return row.count;
    case TileNameRole:
        return row.tileName;
    case ChannelCountRole:
        return row.channelCount;
    case CompactUnreadTextRole:
        return row.compactUnreadText;
    default:
        return {};
    }
}

QHash<int, QByteArray> ServerRailModel::roleNames() const
{
    // These names are what QML delegates bind to. A folder row's "serverId" is "folder:" plus the
    // folder id, so check isFolder before using it as a server's id.
    return {
        { IdRole, "serverId" },
        { NameRole, "name" },
        { IconRole, "icon" },
        { BadgeRole, "badge" },
        { UnreadRole, "unread" },
        { UnreadTextRole, "unreadText" },
        { ActiveRole, "active" },
        { VoiceActiveRole, "voiceActive" },
        { TooltipRole, "tooltip" },
        { IsFolderRole, "isFolder" },
        { FolderIdRole, "folderId" },
        { CollapsedRole, "collapsed" },
        { CountRole, "count" },
        { TileNameRole, "tileName" },
        { ChannelCountRole, "channelCount" },
        { CompactUnreadTextRole, "compactUnreadText" },
    };
}

} // namespace vemra::client::layout
