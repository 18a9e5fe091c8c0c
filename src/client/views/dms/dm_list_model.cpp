/*
 * Mirrors the direct-message list of the app state as model rows. A store change that touches a
 * relevant field leads to refresh, which builds a complete new row list with rowsFor and lets
 * syncRows bring m_rows in line with it. User actions go the other way: open and hide call the
 * store or the message actions and leave m_rows alone, so their effect on the list comes back
 * through the store's change signal.
 */
#include "views/dms/dm_list_model.h"

#include "messages/message_actions.h"
#include "messages/read_state.h"
#include "state/app_store.h"
#include "views/dms/dm_list_rules.h"

#include <QDateTime>
#include <tuple>

namespace vemra::client::dms {

namespace {

// Everything a row reads.
auto listInputs(const AppState& s)
{
    // std::tie holds references, so comparing two states copies none of these fields, but the
    // tuple must not outlive its state. When rowsFor starts to read another field, add it here, or
    // rows go stale when that field changes alone.
    return std::tie(s.currentUser, s.friendProfiles, s.recentDms, s.userStatuses, s.activeRoom, s.messages, s.lastRead,
        s.unreadCounts, s.language);
}

} // namespace

DmListModel::DmListModel(QObject* parent)
    : KeyedListModel(parent)
{ }

DmListModel::~DmListModel() = default;

void DmListModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    m_client = client;
    attach(client ? client->store() : nullptr, client ? client->messages() : nullptr);
    Q_EMIT clientChanged();
}

void DmListModel::attach(AppStore* store, MessageActions* actions)
{
    QObject::disconnect(m_connection);
    m_store = store;
    m_actions = actions;
    if (store) {
        m_connection = connect(store, &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
            if (listInputs(old) != listInputs(now))
                refresh(now);
        });
    }
    // Without a store, an empty state goes through the same update, so rows from the previous
    // store are not kept.
    refresh(store ? store->state() : AppState {});
}

std::vector<DmListModel::Row> DmListModel::rowsFor(const AppState& state, qint64 nowMs)
{
    const QString me = state.currentUser ? state.currentUser->id : QString();
    // Built once per pass and shared by all rows.
    const UnreadTable unread(state);
    std::vector<Row> rows;
    for (const DmEntry& entry : dmEntries(state)) {
        Row row;
        row.id = entry.id;
        row.roomId = dmRoomId(me, entry.id);
        row.name = entry.name;
        row.avatar = entry.avatar;
        row.avatarFrame = entry.avatarFrame;
        row.badge = entry.badge;
        row.isFriend = entry.isFriend;
        row.presence = dmPresence(state, entry);
        // Uses the presence set just above, so the order of these two lines matters.
        row.statusLine = dmStatusLine(state, entry, row.presence, nowMs);
        row.active = row.roomId == state.activeRoom;
        row.unread = unread.dmListBadge(row.roomId);
        // At zero the text stays empty, which tells the view to show no badge.
        if (row.unread > 0)
            row.unreadText = channelBadgeText(row.unread);
        rows.push_back(std::move(row));
    }
    return rows;
}

void DmListModel::refresh(const AppState& state)
{
    // A clock given through setClock wins, then the message actions' clock, then system time. The
    // value feeds the status lines, which are worked out again just when refresh runs.
    qint64 now = 0;
    if (m_now)
        now = m_now();
    else if (m_actions)
        now = m_actions->now();
    else
        now = QDateTime::currentMSecsSinceEpoch();
    syncRows(m_rows, rowsFor(state, now), &DmListModel::roleData);
}

void DmListModel::open(int row)
{
    // The row number comes from the view, so it is checked against the current rows. m_store is a
    // QPointer, so this test also covers a store that has been destroyed.
    if (!m_store || row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_store->openDM(m_rows[static_cast<std::size_t>(row)].roomId);
}

void DmListModel::hide(int row)
{
    if (!m_actions || row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    // Takes the partner's user id, whereas open passes the room id.
    m_actions->removeRecentDm(m_rows[static_cast<std::size_t>(row)].id);
}

int DmListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so Qt's model rules require zero for a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant DmListModel::data(const QModelIndex& index, int role) const
{
    // Also checks that the index belongs to this model and lies within its rows, which the
    // unchecked access to m_rows below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return roleData(m_rows[static_cast<std::size_t>(index.row())], role);
}

// Serves both data() and syncRows, so a view and the row comparison read the same values. A new
// role needs an entry in Role, here and in roleNames.
QVariant DmListModel::roleData(const Row& row, int role)
{
    switch (role) {
    case IdRole:
        return row.id;
    case RoomIdRole:
        return row.roomId;
    case NameRole:
        return row.name;
    case AvatarRole:
        return row.avatar;
    case AvatarFrameRole:
        return row.avatarFrame;
    case BadgeRole:
        return row.badge;
    case IsFriendRole:
        return row.isFriend;
    case PresenceRole:
        return row.presence;
    case StatusLineRole:
        return row.statusLine;
    case UnreadRole:
        return row.unread;
    case UnreadTextRole:
        return row.unreadText;
    case ActiveRole:
        return row.active;
    default:
        return {};
    }
}

QHash<int, QByteArray> DmListModel::roleNames() const
{
    return {
        { IdRole, "userId" },
        { RoomIdRole, "roomId" },
        { NameRole, "name" },
        { AvatarRole, "avatar" },
        { AvatarFrameRole, "avatarFrame" },
        { BadgeRole, "badge" },
        { IsFriendRole, "isFriend" },
        { PresenceRole, "presence" },
        { StatusLineRole, "statusLine" },
        { UnreadRole, "unread" },
        { UnreadTextRole, "unreadText" },
        { ActiveRole, "active" },
    };
}

} // namespace vemra::client::dms
