/*
 * Turns the active server's members and roles in the store into one flat list of header rows and
 * member rows. A store change that matters leads to rebuild(), which makes the whole list anew and
 * hands it to syncRows() to bring m_rows in line; data() then serves the rows through roleData().
 * m_serverId is a copy of the active server's id, set in rebuild() and read by the refresh timer
 * and mayMove().
 */
#include "community/member_list_model.h"

#include "community/member_list.h"
#include "community/permissions.h"
#include "community/person_row.h"

namespace vemra::client {

MemberListModel::MemberListModel(QObject* parent)
    : KeyedListModel(parent)
{
    m_timer.setInterval(refreshIntervalMs);
    // The actions object may be destroyed while the timer runs, which clears the QPointer, so it
    // is tested here again. The server id is read at each tick, so a switch of server needs no new
    // connection.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_actions && !m_serverId.isEmpty())
            m_actions->community()->refreshServerMembers(m_serverId);
    });
}

void MemberListModel::setActions(ModerationActions* actions)
{
    if (actions == m_actions)
        return;
    disconnect(m_watch);
    m_actions = actions;
    if (m_actions) {
        // Members, roles, presence, voice and the server list all show here; anything else is
        // left alone.
        m_watch
            = connect(m_actions->store(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
                  // This test must cover the state that rebuild() reads. A field shown in a row
                  // but absent here would leave the row stale until some other change.
                  if (old.activeServerId != now.activeServerId || old.serverMembers != now.serverMembers
                      || old.serverRoles != now.serverRoles || old.userStatuses != now.userStatuses
                      || old.globalVoiceStates != now.globalVoiceStates || old.servers != now.servers
                      || old.currentUser != now.currentUser)
                      rebuild();
              });
    }
    // The store signals only later changes, so the current state is read at once. With null
    // actions this empties the list and the server id, which also stops the timer.
    rebuild();
    Q_EMIT actionsChanged();
}

void MemberListModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    updateTimer();
    Q_EMIT shownChanged();
}

void MemberListModel::updateTimer()
{
    if (m_shown && m_actions && !m_serverId.isEmpty()) {
        // Starting a running QTimer would begin its interval again. Left alone, it can fire sooner
        // than 30 seconds after a switch to another server.
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_timer.stop();
    }
}

bool MemberListModel::mayMove() const
{
    if (!m_actions)
        return false;
    const AppState& state = m_actions->store()->state();
    const ServerPtr server = findServer(state, m_serverId);
    const QString me = state.currentUser ? state.currentUser->id : QString();
    // Ownership or either permission is enough; a server that is not found gives false.
    return server
        && (permissions::ownsServer(*server, me) || server->myPermissions.contains(QLatin1String("moveMembers"))
            || server->myPermissions.contains(QLatin1String("manageChannels")));
}

void MemberListModel::rebuild()
{
    std::vector<Row> rows;
    QString serverId;
    if (m_actions) {
        const AppState& state = m_actions->store()->state();
        serverId = state.activeServerId;
        // A server whose members or roles are not loaded has no entry in the map; the empty list
        // stands in, so no null is dereferenced below.
        const List<MemberRecord> members = state.serverMembers->value(serverId, emptyList<MemberRecord>());
        const List<RoleRecord> roles = state.serverRoles->value(serverId, emptyList<RoleRecord>());
        const auto groups = memberGroups(members, roles, [&state](const MemberRecord& m) {
            return personRow(state, m).status.presence != QLatin1String("offline");
        });
        for (const MemberGroup& group : groups) {
            Row header;
            // Headers and members share one list, so the prefix keeps a header's id apart from the
            // user ids: the group "role:7" becomes "group:role:7".
            header.id = QStringLiteral("group:") + group.key;
            header.header = true;
            header.label = group.label;
            header.color = group.color;
            header.count = static_cast<int>(group.members.size());
            rows.push_back(header);
            for (const MemberRecord& m : group.members) {
                const PersonRow person = personRow(state, m);
                Row row;
                row.id = person.id;
                row.userId = person.id;
                row.name = person.name;
                row.nameColor = permissions::shownColor(m);
                row.avatar = person.avatar;
                row.avatarFrame = person.avatarFrame;
                row.badge = person.badge;
                row.presence = person.status.presence;
                // Only the first custom role is shown, and front() needs a non-empty list. A role
                // without a colour gets the fixed default.
                if (!m.roles.empty()) {
                    row.roleName = m.roles.front().name;
                    row.roleColor = m.roles.front().color.isEmpty() ? QStringLiteral("#e4e4e7") : m.roles.front().color;
                }
                if (row.presence != QLatin1String("offline")) {
                    row.customStatus = person.status.customStatus;
                    row.activity = person.status.activity;
                }
                row.baseRole = m.role;
                row.inVoice = state.globalVoiceStates->contains(m.id);
                rows.push_back(row);
            }
        }
    }
    // m_serverId must be set before updateTimer(), which reads it, and before serverChanged, whose
    // listeners read serverId and mayMove.
    if (serverId != m_serverId) {
        m_serverId = serverId;
        updateTimer();
        Q_EMIT serverChanged();
    }
    syncRows(m_rows, std::move(rows), &MemberListModel::roleData);
}

int MemberListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant MemberListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    return roleData(m_rows[index.row()], role);
}

QHash<int, QByteArray> MemberListModel::roleNames() const
{
    // QML delegates read the fields by these names. `id` is reserved in QML, so the row id goes by
    // rowId.
    return { { IdRole, "rowId" }, { HeaderRole, "header" }, { LabelRole, "label" }, { ColorRole, "groupColor" },
        { CountRole, "count" }, { UserIdRole, "userId" }, { NameRole, "name" }, { NameColorRole, "nameColor" },
        { AvatarRole, "avatar" }, { AvatarFrameRole, "avatarFrame" }, { BadgeRole, "badge" },
        { PresenceRole, "presence" }, { RoleNameRole, "roleName" }, { RoleColorRole, "roleColor" },
        { CustomStatusRole, "customStatus" }, { ActivityRole, "activity" }, { BaseRoleRole, "baseRole" },
        { InVoiceRole, "inVoice" } };
}

// Takes the row as an argument, so it also works on rows that are not in the model yet. Fields
// that do not fit a row's kind give their defaults: a member row has an empty label and count 0.
// An unknown role gives an invalid QVariant.
QVariant MemberListModel::roleData(const Row& row, int role)
{
    switch (role) {
    case IdRole:
        return row.id;
    case HeaderRole:
        return row.header;
    case LabelRole:
        return row.label;
    case ColorRole:
        return row.color;
    case CountRole:
        return row.count;
    case UserIdRole:
        return row.userId;
    case NameRole:
        return row.name;
    case NameColorRole:
        return row.nameColor;
    case AvatarRole:
        return row.avatar;
    case AvatarFrameRole:
        return row.avatarFrame;
    case BadgeRole:
        return row.badge;
    case PresenceRole:
        return row.presence;
    case RoleNameRole:
        return row.roleName;
    case RoleColorRole:
        return row.roleColor;
    case CustomStatusRole:
        return row.customStatus;
    case ActivityRole:
        return row.activity;
    case BaseRoleRole:
        return row.baseRole;
    case InVoiceRole:
        return row.inVoice;
    }
    return {};
}

} // namespace vemra::client
