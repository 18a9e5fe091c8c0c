#pragma once

// Read marks, unread counts and muting.
//
// A room's unread count is the larger of what the local cache shows after the user's read mark
// and what the service last said; every badge derives from that one rule. Read marks are
// compared only with message timestamps (the service's clock); the local clock enters only when
// markRead stamps "now", so a message from the service's future still counts as read once shown.

#include "messages/messages.h"

#include <QHash>
#include <QJsonValue>

namespace vemra::client {

constexpr std::size_t roomReadsUserLimit = 100;
constexpr int syncUnreadDelayMs = 900;

// Opening a room: the mark becomes max(now, the room's newest message) even when that is below
// the old mark; the unread entry goes; yields "MessageRead".
Outcome markRead(const AppState& state, const QString& roomId, qint64 now);

// The read side of one arrival (called by addMessage after a record was appended).
Outcome applyArrivalRead(const AppState& state, const MessageRecord& record);
// The read side of a newest-page merge whose newest record has `pageNewest`.
Outcome applyHistoryRead(const AppState& state, const QString& roomId, std::optional<qint64> pageNewest);

// The service's read marks (`reads` of getReads) raise the local ones; anything malformed
// changes nothing.
AppState applyServerReads(const AppState& state, const QJsonValue& reads);
// The service's unread counts (`unread` of getUnread) replace the local table; entries of 0 or
// less are left out. A non-list answer changes nothing.
AppState applyServerUnread(const AppState& state, const QJsonValue& unread);
// "SyncReads" with every positive read mark, or nothing when there is none.
std::optional<QJsonObject> syncReadsFrame(const AppState& state);

// Another user's read mark ("MessageRead" from the gateway). Never touches `lastRead`.
AppState updateRoomRead(const AppState& state, const QString& roomId, const QString& userId, qint64 timestamp);

// Seen ticks of an own message: true ("✓✓") when a user other than the current one has read the
// room at or after the message.
bool seenByOthers(const AppState& state, const MessageRecord& message);

AppState toggleRoomMuted(const AppState& state, const QString& id);
AppState setRoomMuted(const AppState& state, const QString& id, bool muted);
// The server of a room: the one whose channels hold it, else the forum post's server; empty
// for a DM or an unknown room.
QString serverOfRoom(const AppState& state, const QString& roomId);
// A room is muted by its own entry or its server's.
bool isRoomMuted(const AppState& state, const QString& roomId);

// The unread rule for one room, scanning the list: for a single lookup.
int unreadCount(const AppState& state, const QString& roomId);

// The unread rule for every room at once: one pass over the list, then each badge is a lookup.
// Build one per change of `messages`, `lastRead` or `unreadCounts` and ask it all badges.
class UnreadTable {
public:
    explicit UnreadTable(const AppState& state);

    int unread(const QString& roomId) const;

    // Channel list: 0 for the active room.
    int textChannelBadge(const QString& channelId) const;
    // The forum's posts held in `forumPosts`, the active one left out.
    int forumChannelBadge(const QString& forumChannelId) const;
    // DM list beside the channels: 0 for the active room.
    int dmListBadge(const QString& dmRoomId) const;
    // The friends view's chat list.
    int friendsChatBadge(const QString& dmRoomId) const { return unread(dmRoomId); }
    // Server rail: text channels plus forum sums (voice left out); 0 for the active server.
    int serverRailBadge(const QString& serverId) const;
    // Compact layout: each non-voice channel by its own id, forum posts not added.
    int compactServerBadge(const QString& serverId) const;
    int compactChannelBadge(const QString& channelId) const { return unread(channelId); }
    // Every recent DM room, the active room left out: what the home button adds up.
    int dmRoomsBadge() const;
    // Compact channels tab: every non-voice channel of every server and every recent DM room,
    // each room once, the active room left out.
    int compactChannelsTabBadge() const;

private:
    AppState m_state; // a copy shares the slices, so the table outlives the state it was built from
    QHash<QString, int> m_local;
};

// Badge texts: the number, or "99+" above 99 (channels, DMs) / "9+" above 9 (servers, tab).
QString channelBadgeText(int count);
QString serverBadgeText(int count);

namespace frames {
QJsonObject messageRead(const QString& roomId, qint64 timestamp);
} // namespace frames

} // namespace vemra::client
