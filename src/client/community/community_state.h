#pragma once

// Pure transitions behind the community actions: the member list of a server, the friend and
// request lists, presence taken from REST snapshots, the invitation inbox and the first server
// made for a user who has none. Each returns the input state when nothing changes.

#include "state/app_state.h"

#include <QJsonArray>
#include <optional>
#include <vector>

namespace vemra::client {

AppState setServerMembers(const AppState& state, const QString& serverId, List<MemberRecord> members);
AppState setServerRoles(const AppState& state, const QString& serverId, List<RoleRecord> roles);
AppState setFriendLists(const AppState& state, List<FriendProfile> friends, List<FriendRequestEntry> requests);
AppState setServerInvites(const AppState& state, List<QJsonObject> invites);

// Presence as a REST list (friends or members) reports it.
struct RestPresence {
    QString userId;
    bool online = false;
    QString status;
    QString activity;
    QString customStatus;
    std::optional<qint64> lastSeen;
};
std::vector<RestPresence> restPresenceOf(const QJsonArray& users);

// How long a realtime presence entry outranks a REST snapshot.
constexpr qint64 realtimePresenceHoldMs = 60000;

// Writes each listed user's presence unless a realtime entry is younger than a minute or the
// entry already says the same; the signed-in user is never held.
AppState mergeRestStatuses(const AppState& state, const std::vector<RestPresence>& users, qint64 now);

// Opens a server the user just joined: the listed record of that id (else `joined`, appended)
// becomes the active server and its first text channel the active room (none without one).
AppState openJoinedServer(const AppState& state, ServerPtr joined);

// A user whose server list came back empty got a first server: it becomes the whole list, the
// active server, and its first text channel the active room.
AppState adoptFirstServer(const AppState& state, ServerPtr server);

} // namespace vemra::client
