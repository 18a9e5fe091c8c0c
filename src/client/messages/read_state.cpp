#include "messages/read_state.h"

#include "state/slice_ops.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>

namespace vemra::client {

namespace {

bool isOwn(const MessageRecord& m, const QString& me)
{
    return m.isSelf || (!me.isEmpty() && m.userId == me);
}

AppState withReadMark(const AppState& state, const QString& roomId, qint64 mark)
{
    AppState next = state;
    next.lastRead = slice::insert(state.lastRead, roomId, mark);
    next.unreadCounts = slice::remove(state.unreadCounts, roomId);
    return next;
}

} // namespace

namespace frames {

QJsonObject messageRead(const QString& roomId, qint64 timestamp)
{
    return { { QLatin1String("type"), QLatin1String("MessageRead") }, { QLatin1String("channel_id"), roomId },
        { QLatin1String("timestamp"), timestamp } };
}

} // namespace frames

Outcome markRead(const AppState& state, const QString& roomId, qint64 now)
{
    if (roomId.isEmpty())
        return { state, {} };
    qint64 mark = now;
    for (const MessagePtr& m : *state.messages) {
        if (m->channelId == roomId)
            mark = std::max(mark, m->timestamp);
    }
    return { withReadMark(state, roomId, mark), { frames::messageRead(roomId, mark) } };
}

Outcome applyArrivalRead(const AppState& state, const MessageRecord& record)
{
    const QString& room = record.channelId;
    if (room.isEmpty())
        return { state, {} };
    if (room == state.activeRoom) {
        if (!state.currentUser)
            return { state, {} };
        const qint64 mark = std::max(record.timestamp, state.lastRead->value(room, 0));
        return { withReadMark(state, room, mark), { frames::messageRead(room, mark) } };
    }
    if (isOwn(record, currentUserId(state)))
        return { state, {} };
    AppState next = state;
    next.unreadCounts = slice::insert(state.unreadCounts, room, state.unreadCounts->value(room, 0) + 1);
    return { std::move(next), {} };
}

Outcome applyHistoryRead(const AppState& state, const QString& roomId, std::optional<qint64> pageNewest)
{
    if (roomId.isEmpty() || roomId != state.activeRoom || !state.currentUser)
        return { state, {} };
    AppState next = state;
    next.unreadCounts = slice::remove(state.unreadCounts, roomId);
    const qint64 old = state.lastRead->value(roomId, 0);
    if (!pageNewest || *pageNewest <= old)
        return { std::move(next), {} };
    next.lastRead = slice::insert(state.lastRead, roomId, *pageNewest);
    return { std::move(next), { frames::messageRead(roomId, *pageNewest) } };
}

AppState applyServerReads(const AppState& state, const QJsonValue& reads)
{
    const QJsonArray entries = reads.toArray();
    if (!reads.isArray() || entries.isEmpty())
        return state;
    QMap<QString, qint64> marks = *state.lastRead;
    bool changed = false;
    for (const QJsonValue& item : entries) {
        const QJsonObject entry = item.toObject();
        const QJsonValue room = entry.value(QLatin1String("room_id"));
        const QJsonValue timestamp = entry.value(QLatin1String("timestamp"));
        if (!room.isString() || room.toString().isEmpty() || !timestamp.isDouble())
            continue;
        const qint64 value = static_cast<qint64>(timestamp.toDouble());
        const auto held = marks.constFind(room.toString());
        if (held != marks.constEnd() && *held >= value)
            continue;
        marks.insert(room.toString(), value);
        changed = true;
    }
    if (!changed)
        return state;
    AppState next = state;
    next.lastRead = makeMap(std::move(marks));
    return next;
}

AppState applyServerUnread(const AppState& state, const QJsonValue& unread)
{
    if (!unread.isArray())
        return state;
    QMap<QString, int> counts;
    for (const QJsonValue& item : unread.toArray()) {
        const QJsonObject entry = item.toObject();
        const QJsonValue room = entry.value(QLatin1String("room_id"));
        const QJsonValue count = entry.value(QLatin1String("count"));
        if (!room.isString() || room.toString().isEmpty() || !count.isDouble())
            continue;
        if (count.toDouble() >= 1)
            counts.insert(room.toString(), static_cast<int>(std::min(count.toDouble(), 1e9)));
        else
            counts.remove(room.toString());
    }
    if (counts == *state.unreadCounts)
        return state;
    AppState next = state;
    next.unreadCounts = counts.isEmpty() ? emptyMap<int>() : makeMap(std::move(counts));
    return next;
}

std::optional<QJsonObject> syncReadsFrame(const AppState& state)
{
    QJsonArray reads;
    for (auto it = state.lastRead->cbegin(); it != state.lastRead->cend(); ++it) {
        if (*it > 0)
            reads.append(QJsonObject { { QLatin1String("room_id"), it.key() }, { QLatin1String("timestamp"), *it } });
    }
    if (reads.isEmpty())
        return std::nullopt;
    return QJsonObject { { QLatin1String("type"), QLatin1String("SyncReads") }, { QLatin1String("reads"), reads } };
}

AppState updateRoomRead(const AppState& state, const QString& roomId, const QString& userId, qint64 timestamp)
{
    if (roomId.isEmpty() || userId.isEmpty())
        return state;
    QMap<QString, qint64> users = state.roomReads->value(roomId);
    const auto held = users.constFind(userId);
    if (held != users.constEnd() && *held >= timestamp)
        return state;
    users.insert(userId, timestamp);
    if (static_cast<std::size_t>(users.size()) > roomReadsUserLimit) {
        // Keys iterate in ascending order, so the first smallest mark is the tie-break winner.
        auto oldest = users.begin();
        for (auto it = users.begin(); it != users.end(); ++it) {
            if (*it < *oldest)
                oldest = it;
        }
        users.erase(oldest);
    }
    AppState next = state;
    next.roomReads = slice::insert(state.roomReads, roomId, std::move(users));
    return next;
}

bool seenByOthers(const AppState& state, const MessageRecord& message)
{
    const QString me = currentUserId(state);
    const auto room = state.roomReads->constFind(message.channelId);
    if (room == state.roomReads->constEnd())
        return false;
    for (auto it = room->cbegin(); it != room->cend(); ++it) {
        if (it.key() != me && *it >= message.timestamp)
            return true;
    }
    return false;
}

AppState toggleRoomMuted(const AppState& state, const QString& id)
{
    return setRoomMuted(state, id, !state.mutedRooms->value(id, false));
}

AppState setRoomMuted(const AppState& state, const QString& id, bool muted)
{
    if (id.isEmpty())
        return state;
    AppState next = state;
    next.mutedRooms = slice::insert(state.mutedRooms, id, muted);
    return next;
}

QString serverOfRoom(const AppState& state, const QString& roomId)
{
    if (roomId.isEmpty() || isDmRoomId(roomId))
        return {};
    if (const ChannelLocation channel = findChannel(state, roomId); channel.server)
        return channel.server->id;
    if (const auto post = forumChannelOf(state, roomId))
        return post->serverId;
    return {};
}

bool isRoomMuted(const AppState& state, const QString& roomId)
{
    if (state.mutedRooms->value(roomId, false))
        return true;
    const QString server = serverOfRoom(state, roomId);
    return !server.isEmpty() && state.mutedRooms->value(server, false);
}

int unreadCount(const AppState& state, const QString& roomId)
{
    const QString me = currentUserId(state);
    const qint64 mark = state.lastRead->value(roomId, 0);
    int local = 0;
    for (const MessagePtr& m : *state.messages) {
        if (m->channelId == roomId && !isOwn(*m, me) && m->timestamp > mark)
            ++local;
    }
    return std::max(local, state.unreadCounts->value(roomId, 0));
}

UnreadTable::UnreadTable(const AppState& state)
    : m_state(state)
{
    const QString me = currentUserId(state);
    const auto& marks = *state.lastRead;
    // Consecutive records mostly share a room: remember the last room's mark.
    QString lastRoom;
    qint64 lastMark = 0;
    bool haveLast = false;
    for (const MessagePtr& m : *state.messages) {
        if (isOwn(*m, me))
            continue;
        if (!haveLast || m->channelId != lastRoom) {
            lastRoom = m->channelId;
            lastMark = marks.value(lastRoom, 0);
            haveLast = true;
        }
        if (m->timestamp > lastMark)
            ++m_local[m->channelId];
    }
}

int UnreadTable::unread(const QString& roomId) const
{
    return std::max(m_local.value(roomId, 0), m_state.unreadCounts->value(roomId, 0));
}

int UnreadTable::textChannelBadge(const QString& channelId) const
{
    return channelId == m_state.activeRoom ? 0 : unread(channelId);
}

int UnreadTable::dmListBadge(const QString& dmRoomId) const
{
    return dmRoomId == m_state.activeRoom ? 0 : unread(dmRoomId);
}

int UnreadTable::forumChannelBadge(const QString& forumChannelId) const
{
    const auto posts = m_state.forumPosts->constFind(forumChannelId);
    if (posts == m_state.forumPosts->constEnd())
        return 0;
    int sum = 0;
    for (const ForumPostPtr& post : **posts) {
        if (post->id != m_state.activeRoom)
            sum += unread(post->id);
    }
    return sum;
}

int UnreadTable::serverRailBadge(const QString& serverId) const
{
    const ServerPtr server = findServer(m_state, serverId);
    if (!server || serverId == m_state.activeServerId)
        return 0;
    int sum = 0;
    for (const ChannelRecord& channel : *server->channels) {
        if (channel.type == QLatin1String("text"))
            sum += unread(channel.id);
        else if (channel.type == QLatin1String("forum"))
            sum += forumChannelBadge(channel.id);
    }
    return sum;
}

int UnreadTable::compactServerBadge(const QString& serverId) const
{
    const ServerPtr server = findServer(m_state, serverId);
    if (!server)
        return 0;
    int sum = 0;
    for (const ChannelRecord& channel : *server->channels) {
        if (channel.type != QLatin1String("voice"))
            sum += unread(channel.id);
    }
    return sum;
}

int UnreadTable::compactChannelsTabBadge() const
{
    QSet<QString> rooms;
    for (const ServerPtr& server : *m_state.servers) {
        for (const ChannelRecord& channel : *server->channels) {
            if (channel.type != QLatin1String("voice"))
                rooms.insert(channel.id);
        }
    }
    const QString me = currentUserId(m_state);
    if (!me.isEmpty()) {
        for (auto it = m_state.recentDms->cbegin(); it != m_state.recentDms->cend(); ++it)
            rooms.insert(dmRoomId(me, it.key()));
    }
    rooms.remove(m_state.activeRoom);
    int sum = 0;
    for (const QString& room : std::as_const(rooms))
        sum += unread(room);
    return sum;
}

int UnreadTable::dmRoomsBadge() const
{
    const QString me = currentUserId(m_state);
    if (me.isEmpty())
        return 0;
    int sum = 0;
    for (auto it = m_state.recentDms->cbegin(); it != m_state.recentDms->cend(); ++it) {
        const QString room = dmRoomId(me, it.key());
        if (room != m_state.activeRoom)
            sum += unread(room);
    }
    return sum;
}

QString channelBadgeText(int count)
{
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString serverBadgeText(int count)
{
    return count > 9 ? QStringLiteral("9+") : QString::number(count);
}

} // namespace vemra::client
