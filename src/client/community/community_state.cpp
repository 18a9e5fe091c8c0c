/*
 * Computes the next app state from fetched lists, REST presence and newly joined servers. The
 * transitions leave their input untouched and replace only the slices that differ in a copy, so
 * the other slices keep their identity. Presence takes two steps: restPresenceOf parses the JSON
 * into records, then mergeRestStatuses weighs each record against the age of the entry already
 * held. adoptFirstServer only empties the server list and leaves the rest to openJoinedServer.
 */
#include "community/community_state.h"

#include "state/slice_ops.h"

namespace vemra::client {

namespace {

// Comparing the pointers first spares the item-by-item comparison when both are the same list.
// Both must be non-null, which is why the setters replace a null list before they call this.
template <class T> bool sameItems(const List<T>& a, const List<T>& b)
{
    return a == b || *a == *b;
}

} // namespace

AppState setServerMembers(const AppState& state, const QString& serverId, List<MemberRecord> members)
{
    if (serverId.isEmpty())
        return state;
    if (!members)
        members = emptyList<MemberRecord>();
    const auto it = state.serverMembers->constFind(serverId);
    // An equal list returns the input state, so the held list keeps its identity. A server without
    // an entry does not count as equal to an empty list: its first empty answer is still stored,
    // which marks the members as loaded.
    if (it != state.serverMembers->constEnd() && sameItems(*it, members))
        return state;
    AppState next = state;
    next.serverMembers = slice::insert(state.serverMembers, serverId, std::move(members));
    return next;
}

AppState setServerRoles(const AppState& state, const QString& serverId, List<RoleRecord> roles)
{
    if (serverId.isEmpty())
        return state;
    if (!roles)
        roles = emptyList<RoleRecord>();
    const auto it = state.serverRoles->constFind(serverId);
    // As with members, the first answer for a server is stored even when it holds no roles.
    if (it != state.serverRoles->constEnd() && sameItems(*it, roles))
        return state;
    AppState next = state;
    next.serverRoles = slice::insert(state.serverRoles, serverId, std::move(roles));
    return next;
}

AppState setFriendLists(const AppState& state, List<FriendProfile> friends, List<FriendRequestEntry> requests)
{
    if (!friends)
        friends = emptyList<FriendProfile>();
    if (!requests)
        requests = emptyList<FriendRequestEntry>();
    AppState next = state;
    // An unchanged list keeps its identity, so views of it see no change.
    if (!sameItems(state.friendProfiles, friends))
        next.friendProfiles = friends->empty() ? emptyList<FriendProfile>() : std::move(friends);
    // Compared apart from the friends, so a new request replaces this list and leaves the friend
    // list alone.
    if (!sameItems(state.friendRequests, requests))
        next.friendRequests = requests->empty() ? emptyList<FriendRequestEntry>() : std::move(requests);
    return next;
}

AppState setServerInvites(const AppState& state, List<QJsonObject> invites)
{
    if (!invites)
        invites = emptyList<QJsonObject>();
    if (sameItems(state.serverInvites, invites))
        return state;
    AppState next = state;
    next.serverInvites = invites->empty() ? emptyList<QJsonObject>() : std::move(invites);
    return next;
}

std::vector<RestPresence> restPresenceOf(const QJsonArray& users)
{
    std::vector<RestPresence> out;
    out.reserve(users.size());
    for (const QJsonValue& item : users) {
        // An item that is not an object becomes an empty object, so it cannot stop the parse and
        // the result keeps one record per item.
        const QJsonObject user = item.toObject();
        RestPresence p;
        p.userId = json::text(user.value(QLatin1String("id")));
        p.online = json::flag(user.value(QLatin1String("online")));
        p.status = json::text(user.value(QLatin1String("status")));
        p.activity = json::text(user.value(QLatin1String("activity")));
        p.customStatus = json::text(user.value(QLatin1String("customStatus")));
        const QJsonValue seen = user.value(QLatin1String("lastSeen"));
        // A missing, null or zero time leaves lastSeen unset, so that the merge can fall back on
        // the time it already holds.
        if (seen.isDouble() && seen.toDouble() != 0)
            p.lastSeen = json::integer(seen);
        out.push_back(std::move(p));
    }
    return out;
}

AppState mergeRestStatuses(const AppState& state, const std::vector<RestPresence>& users, qint64 now)
{
    const QString me = state.currentUser ? state.currentUser->id : QString();
    AppState next = state;
    for (const RestPresence& user : users) {
        if (user.userId.isEmpty() || user.userId == me)
            continue;
        // The online flag decides first: "dnd" with online false still gives "offline". An online
        // user with any status other than "dnd" becomes "online".
        const QString status = !user.online       ? QStringLiteral("offline")
            : user.status == QLatin1String("dnd") ? QStringLiteral("dnd")
                                                  : QStringLiteral("online");
        // The lookup goes to `next`, not `state`, so it sees entries written earlier in this loop.
        // If a user is listed twice, the first record wins: its entry has age 0 when the second is
        // reached.
        const auto it = next.userStatuses->constFind(user.userId);
        const bool held = it != next.userStatuses->constEnd();
        // An entry from 50000 ms ago is kept, one from exactly 60000 ms ago may be replaced. The
        // test looks only at the age, so an entry written below also holds off later snapshots for
        // a minute.
        if (held && now - it->ts < realtimePresenceHoldMs)
            continue;
        // A matching entry is not rewritten, so its timestamp is not renewed either. A different
        // lastSeen alone does not cause a write.
        if (held && it->status == status && it->activity == user.activity && it->customStatus == user.customStatus)
            continue;
        UserStatusEntry entry;
        entry.status = status;
        entry.activity = user.activity;
        entry.customStatus = user.customStatus;
        // `it` points into the current map, so the old time has to be read before the insert below
        // replaces that map.
        entry.lastSeen = user.lastSeen.value_or(held ? it->lastSeen : 0);
        entry.ts = now;
        next.userStatuses = slice::insert(next.userStatuses, user.userId, std::move(entry));
    }
    return next;
}

AppState openJoinedServer(const AppState& state, ServerPtr joined)
{
    if (!joined)
        return state;
    AppState next = state;
    // The record already in the list is preferred to `joined`, and the server is appended only
    // when its id is absent, so it never appears twice.
    ServerPtr shown = findServer(state, joined->id);
    if (!shown) {
        std::vector<ServerPtr> servers = *state.servers;
        servers.push_back(joined);
        next.servers = makeList(std::move(servers));
        shown = joined;
    }
    next.viewProfileId.clear();
    next.activeServerId = shown->id;
    // Cleared before the search, so a server without a text channel does not keep the room of the
    // previous server.
    next.activeRoom.clear();
    for (const ChannelRecord& channel : *shown->channels) {
        if (channel.type == QLatin1String("text")) {
            next.activeRoom = channel.id;
            break;
        }
    }
    return next;
}

AppState adoptFirstServer(const AppState& state, ServerPtr server)
{
    if (!server)
        return state;
    AppState alone = state;
    // With the list emptied, openJoinedServer finds no record of that id and appends this server
    // as the only one.
    alone.servers = makeList(std::vector<ServerPtr> {});
    return openJoinedServer(alone, std::move(server));
}

} // namespace vemra::client
