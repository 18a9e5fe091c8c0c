/*
 * Computes the next AppState from the current one and an action's arguments. Copying the state is
 * cheap because its large slices sit behind shared pointers, so a function copies the struct and
 * swaps only the fields it changes. Lookups mostly read the incoming state while writes go to the
 * copy, which keeps a half-updated slice from steering later steps. Refreshing the server list and
 * removing a server both finish by pruning folders, which needs the new server list already in
 * place.
 */
#include "state/transitions.h"

#include "state/slice_ops.h"

#include <QSet>
#include <algorithm>

namespace vemra::client {

namespace {

// A null server and a server without a text channel both give an empty id, which callers store as
// "no room open".
QString firstTextChannel(const ServerPtr& server)
{
    if (!server)
        return {};
    for (const ChannelRecord& channel : *server->channels) {
        if (channel.type == QLatin1String("text"))
            return channel.id;
    }
    return {};
}

bool hasForumPostOf(const AppState& state, const QString& postId, const QString& serverId)
{
    const auto where = forumChannelOf(state, postId);
    return where && where->serverId == serverId;
}

// Post ids held in `forumPosts` under any of the given forum channels.
QSet<QString> forumPostIds(const AppState& state, const QSet<QString>& channelIds)
{
    QSet<QString> ids;
    for (const QString& channelId : channelIds) {
        const auto it = state.forumPosts->constFind(channelId);
        if (it == state.forumPosts->constEnd())
            continue;
        for (const ForumPostPtr& post : **it)
            ids.insert(post->id);
    }
    return ids;
}

// Takes the state by value so callers can move theirs in. Deafening ends with the voice
// connection, while micMuted is left as it was.
AppState leaveVoiceIf(AppState next, bool condition)
{
    if (condition) {
        next.voiceConnection = nullptr;
        next.deafened = false;
    }
    return next;
}

} // namespace

AppState setCurrentUser(const AppState& state, Shared<CurrentUser> user)
{
    AppState next = state;
    if (user) {
        // Compares content, not pointers: a reloaded but identical user keeps the old pointer, so
        // watchers that compare identity see no change.
        if (!state.currentUser || !(*state.currentUser == *user))
            next.currentUser = std::move(user);
        return next;
    }
    next.currentUser = nullptr;
    next.voiceConnection = nullptr;
    next.deafened = false;
    next.usersInRoom = emptyList<VoiceUser>();
    next.unreadCounts = emptyMap<int>();
    return next;
}

AppState setViewProfileId(const AppState& state, const QString& userId)
{
    AppState next = state;
    next.viewProfileId = userId;
    return next;
}

AppState setPendingScrollTo(const AppState& state, const QString& messageId)
{
    return withField(state, &AppState::pendingScrollTo, messageId);
}

AppState setLanguage(const AppState& state, const QString& language)
{
    AppState next = state;
    next.language = language;
    return next;
}

AppState setCloseBehavior(const AppState& state, const QString& behavior)
{
    // Any other string would be stored as is, so it is refused here and the previous choice stays.
    if (behavior != QLatin1String("tray") && behavior != QLatin1String("exit"))
        return state;
    AppState next = state;
    next.closeBehavior = behavior;
    return next;
}

AppState setAutostart(const AppState& state, bool enabled)
{
    AppState next = state;
    next.autostart = enabled;
    return next;
}

AppState setMyCustomStatus(const AppState& state, const QString& text)
{
    AppState next = state;
    next.myCustomStatus = text;
    return next;
}

AppState setDraft(const AppState& state, const QString& roomId, const QString& text)
{
    if (roomId.isEmpty())
        return state;
    // Both helpers hand back the same pointer when nothing changes, for example when clearing a
    // room that has no draft. That makes the pointer comparison below enough to detect a no-op.
    Map<QString> drafts
        = text.isEmpty() ? slice::remove(state.drafts, roomId) : slice::insert(state.drafts, roomId, text);
    if (drafts == state.drafts)
        return state;
    AppState next = state;
    next.drafts = std::move(drafts);
    return next;
}

AppState setActiveServer(const AppState& state, const QString& serverId)
{
    AppState next = state;
    next.activeServerId = serverId;
    if (serverId.isEmpty()) {
        next.activeRoom.clear();
        return next;
    }
    const ServerPtr server = findServer(state, serverId);
    const QString remembered = state.lastRoomByServer->value(serverId);
    // The remembered room counts only while the server still has it as a channel. Otherwise, or
    // when nothing is remembered, the first text channel opens; an unknown server leaves the room
    // empty.
    if (server && !remembered.isEmpty() && server->findChannel(remembered))
        next.activeRoom = remembered;
    else
        next.activeRoom = firstTextChannel(server);
    return next;
}

AppState setActiveRoom(const AppState& state, const QString& roomId)
{
    AppState next = state;
    next.activeRoom = roomId;
    next.viewProfileId.clear();
    // Neither a DM nor an empty id belongs to a server, so no server's last room is overwritten.
    if (roomId.isEmpty() || isDmRoomId(roomId))
        return next;

    const ChannelLocation channel = findChannel(state, roomId);
    QString ownerServerId;
    if (channel.server) {
        ownerServerId = channel.server->id;
    } else {
        // Not a channel of any server: the room is a forum post.
        next = addKnownRoomId(next, roomId);
        // A post that cannot be located leaves the owner empty: the room is still shown and listed
        // as known, but no server remembers it.
        if (const auto post = forumChannelOf(state, roomId))
            ownerServerId = post->serverId;
    }
    if (!ownerServerId.isEmpty())
        next.lastRoomByServer = slice::insert(next.lastRoomByServer, ownerServerId, roomId);
    return next;
}

AppState openChannel(const AppState& state, const QString& roomId)
{
    if (roomId.isEmpty())
        return state;

    // Tries the id as a DM, then as a forum post, then as a server channel. Unlike setActiveRoom,
    // an id that fits none of them is refused and the state stays as it was.
    AppState next = state;
    if (isDmRoomId(roomId)) {
        next.viewProfileId.clear();
        next.activeServerId.clear();
        next.activeRoom = roomId;
        return next;
    }
    if (const auto post = forumChannelOf(state, roomId)) {
        next.viewProfileId.clear();
        next.activeServerId = post->serverId;
        next.activeRoom = roomId;
        // Listing the post as known keeps its messages and read marks through applyServerList,
        // even if forumPosts no longer holds it by then.
        return addKnownRoomId(next, roomId);
    }
    const ChannelLocation channel = findChannel(state, roomId);
    if (!channel.server)
        return state;
    next.viewProfileId.clear();
    next.activeServerId = channel.server->id;
    next.activeRoom = roomId;
    // assign keeps the existing connection pointer when the user is already in this very channel,
    // so reopening it does not look like a new join.
    if (channel.channel->type == QLatin1String("voice"))
        next.voiceConnection
            = slice::assign(state.voiceConnection, std::optional(VoiceConnection { channel.server->id, roomId }));
    return next;
}

AppState addKnownRoomId(const AppState& state, const QString& roomId)
{
    const auto& known = *state.knownRoomIds;
    // An id already present keeps its place in the list; opening it again does not make it newer.
    if (roomId.isEmpty() || std::find(known.begin(), known.end(), roomId) != known.end())
        return state;
    std::vector<QString> ids;
    // Leaves room for the new id. With 400 known ids, keep is 399, the copy starts at the second
    // one and the result is 400 again; with 3 known, all 3 are kept and the result has 4.
    const std::size_t keep = std::min<std::size_t>(known.size(), knownRoomIdsLimit - 1);
    ids.reserve(keep + 1);
    ids.insert(ids.end(), known.end() - static_cast<std::ptrdiff_t>(keep), known.end());
    ids.push_back(roomId);
    AppState next = state;
    next.knownRoomIds = makeList(std::move(ids));
    return next;
}

// Creates or refreshes the partner's recent-DM entry, stamped with `now`. The name comes from the
// caller, else from the newest cached message by the partner in this room, else from the existing
// entry, else from a fixed placeholder.
DmTouch touchDm(const AppState& state, const QString& roomId, const QString& givenName, const QString& givenAvatar,
    const QString& givenFrame, qint64 now)
{
    if (!state.currentUser || !isDmRoomId(roomId))
        return { state, {} };
    const QString me = state.currentUser->id;
    const QString partner = dmPartnerId(roomId, me);
    // Without another person in the room there is nobody to list, so the state comes back
    // unchanged and no profile is requested.
    if (partner.isEmpty() || partner == me)
        return { state, {} };

    QString name = givenName;
    QString avatar = givenAvatar;
    QString frame = givenFrame;
    if (name.isEmpty()) {
        const auto& messages = *state.messages;
        // Walks backwards so the latest name wins. The message only fills in an avatar or frame
        // the caller left empty, and is skipped if it carries no name.
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            const MessageRecord& m = **it;
            if (m.channelId == roomId && m.userId == partner && !m.name.isEmpty()) {
                name = m.name;
                if (avatar.isEmpty())
                    avatar = m.avatar;
                if (frame.isEmpty())
                    frame = m.avatarFrame;
                break;
            }
        }
    }

    // Points into the map held by `state`, not into the copy made below, so reading the old badge
    // during the insert is valid.
    const auto existing = state.recentDms->constFind(partner);
    const bool hasEntry = existing != state.recentDms->constEnd();
    QString fetchProfileOf;
    if (name.isEmpty()) {
        name = hasEntry && !existing->name.isEmpty() ? existing->name : QStringLiteral("Пользователь");
        if (avatar.isEmpty() && hasEntry)
            avatar = existing->avatar;
        if (frame.isEmpty() && hasEntry)
            frame = existing->avatarFrame;
        // Requested even when the old entry supplied a name, since neither the caller nor the
        // messages could confirm it.
        fetchProfileOf = partner;
    }

    QMap<QString, RecentDmEntry> entries = *state.recentDms;
    // Replaces an existing entry outright. No argument carries the badge, so it has to be taken
    // over from the old entry or it would be lost.
    entries.insert(
        partner, RecentDmEntry { partner, name, avatar, frame, hasEntry ? existing->badge : QString(), now });
    // A new partner on top of 50 entries makes 51, so the one with the smallest lastTs goes.
    // Refreshing a listed partner leaves the size alone and evicts nobody.
    while (entries.size() > recentDmsLimit) {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->lastTs < oldest->lastTs)
                oldest = it;
        }
        entries.erase(oldest);
    }
    AppState next = state;
    next.recentDms = makeMap(std::move(entries));
    return { std::move(next), fetchProfileOf };
}

DmTouch openDM(const AppState& state, const QString& roomId, qint64 now)
{
    DmTouch result { state, {} };
    const QString partner = dmPartnerId(roomId, state.currentUser ? state.currentUser->id : QString());
    // Only a partner not yet listed gets an entry. Opening a listed DM leaves its timestamp
    // untouched, so merely looking at a chat does not make it more recent.
    if (!partner.isEmpty() && !state.recentDms->contains(partner)) {
        QString name, avatar, frame;
        for (const FriendProfile& f : *state.friendProfiles) {
            if (f.id == partner) {
                name = f.name;
                avatar = f.avatar;
                frame = f.avatarFrame;
                break;
            }
        }
        // If no friend profile matched, the three strings are empty and touchDm falls back to its
        // own sources.
        result = touchDm(state, roomId, name, avatar, frame, now);
    }
    // Navigation is applied to the result, not to `state`, or the new recent-DM entry would be
    // lost. It happens even when touchDm changed nothing.
    result.state.activeServerId.clear();
    result.state.activeRoom = roomId;
    result.state.viewProfileId.clear();
    return result;
}

AppState pushToast(const AppState& state, ToastRecord toast)
{
    const auto& toasts = *state.toasts;
    // Reserves one place for the new toast: with 4 showing, keep is 3 and the oldest drops out;
    // with 1 showing, it stays and the result has 2.
    const std::size_t keep = std::min<std::size_t>(toasts.size(), toastLimit - 1);
    std::vector<ToastRecord> kept(toasts.end() - static_cast<std::ptrdiff_t>(keep), toasts.end());
    if (toast.type.isEmpty())
        toast.type = QStringLiteral("info");
    kept.push_back(std::move(toast));
    AppState next = state;
    next.toasts = makeList(std::move(kept));
    return next;
}

AppState dismissToast(const AppState& state, double toastId)
{
    AppState next = state;
    // An id that matches nothing returns the same list pointer, so no toast change is signalled.
    next.toasts = slice::removeIf(state.toasts, [&](const ToastRecord& t) { return t.id == toastId; });
    return next;
}

AppState pruneFolders(const AppState& state)
{
    QSet<QString> present;
    for (const ServerPtr& server : *state.servers)
        present.insert(server->id);
    bool dropped = false;
    std::vector<ServerFolder> folders;
    folders.reserve(state.serverFolders->size());
    // Each folder is copied by value, because the list in `state` is shared and must not be
    // edited. A folder that loses its last server stays, with no ids.
    for (ServerFolder folder : *state.serverFolders) {
        const qsizetype before = folder.serverIds.size();
        folder.serverIds.removeIf([&](const QString& id) { return !present.contains(id); });
        dropped = dropped || folder.serverIds.size() != before;
        folders.push_back(std::move(folder));
    }
    if (!dropped)
        return state;
    AppState next = state;
    next.serverFolders = makeList(std::move(folders));
    return next;
}

namespace {

// The refreshed list, reusing every old record whose content did not change.
List<ServerPtr> keepUnchangedServers(const List<ServerPtr>& old, const List<ServerPtr>& fresh)
{
    QHash<QString, ServerPtr> byId;
    for (const ServerPtr& server : *old)
        byId.insert(server->id, server);
    std::vector<ServerPtr> out;
    out.reserve(fresh->size());
    // Returning the old list needs equal length and the same record at each position. For old [A,
    // B] and fresh [B, A] with equal content, both records are reused, but index 0 differs, so a
    // new list is built to carry the order.
    bool allReused = fresh->size() == old->size();
    for (std::size_t i = 0; i < fresh->size(); ++i) {
        const ServerPtr& candidate = (*fresh)[i];
        const ServerPtr previous = byId.value(candidate->id);
        if (previous && *previous == *candidate) {
            out.push_back(previous);
            allReused = allReused && (*old)[i] == previous;
        } else {
            out.push_back(candidate);
            allReused = false;
        }
    }
    if (allReused)
        return old;
    return out.empty() ? emptyList<ServerPtr>() : makeList(std::move(out));
}

} // namespace

AppState applyServerList(const AppState& state, List<ServerPtr> fresh, bool compactLayout)
{
    // A null list is treated as an empty one, so it removes the servers rather than leaving them
    // alone.
    if (!fresh)
        fresh = emptyList<ServerPtr>();

    // Gathers the rooms whose cached data survives. Channels come from the fresh list, so one that
    // disappeared loses its messages and read marks unless knownRoomIds or a held forum post still
    // names it.
    QSet<QString> knownRooms(state.knownRoomIds->begin(), state.knownRoomIds->end());
    for (const ServerPtr& server : *fresh) {
        for (const ChannelRecord& channel : *server->channels)
            knownRooms.insert(channel.id);
    }
    for (const auto& posts : *state.forumPosts) {
        for (const ForumPostPtr& post : *posts)
            knownRooms.insert(post->id);
    }
    const auto isKnown = [&](const QString& roomId) { return isDmRoomId(roomId) || knownRooms.contains(roomId); };

    AppState next = state;
    next.messages = slice::removeIf(
        state.messages, [&](const MessagePtr& m) { return m->channelId.isEmpty() || !isKnown(m->channelId); });
    next.lastRead = slice::removeKeysIf(state.lastRead, [&](const QString& room, qint64) { return !isKnown(room); });
    next.roomReads = slice::removeKeysIf(
        state.roomReads, [&](const QString& room, const QMap<QString, qint64>&) { return !isKnown(room); });
    // Must precede the navigation checks below, which look servers up in `next`.
    next.servers = keepUnchangedServers(state.servers, fresh);

    const auto inList = [&](const QString& serverId) { return findServer(next, serverId) != nullptr; };
    // The compact layout may show no server at all, so it only clears a selection that vanished
    // and never picks a replacement.
    if (compactLayout) {
        if (!state.activeServerId.isEmpty() && !inList(state.activeServerId)) {
            next.activeServerId.clear();
            next.activeRoom.clear();
        }
    } else if (!(isDmRoomId(state.activeRoom) && state.activeServerId.isEmpty())) {
        // Outside a DM, some server is shown whenever one exists. If A was active and the fresh
        // list is [B, C], B is picked; A's room is not in B, so B's first text channel opens.
        ServerPtr shown = findServer(next, state.activeServerId);
        if (!shown && !next.servers->empty())
            shown = next.servers->front();
        next.activeServerId = shown ? shown->id : QString();
        const bool roomStays = shown && !state.activeRoom.isEmpty()
            && (shown->findChannel(state.activeRoom) || hasForumPostOf(state, state.activeRoom, shown->id));
        if (!roomStays)
            next.activeRoom = firstTextChannel(shown);
    }
    return pruneFolders(next);
}

AppState removeServer(const AppState& state, const QString& serverId)
{
    const ServerPtr server = findServer(state, serverId);
    if (!server)
        return state;

    QSet<QString> channels;
    for (const ChannelRecord& channel : *server->channels)
        channels.insert(channel.id);
    // Forum posts act as rooms of their own, so their ids are collected to find the messages and
    // the open room that go with the removed channels.
    const QSet<QString> posts = forumPostIds(state, channels);
    const auto inChannels = [&](const QString& key, const auto&) { return channels.contains(key); };

    AppState next = state;
    next.lastRead = slice::removeKeysIf(state.lastRead, inChannels);
    next.roomReads = slice::removeKeysIf(state.roomReads, inChannels);
    next.unreadCounts = slice::removeKeysIf(state.unreadCounts, inChannels);
    next.forumPosts = slice::removeKeysIf(state.forumPosts, inChannels);
    next.forumTags = slice::removeKeysIf(state.forumTags, inChannels);
    next.messages = slice::removeIf(state.messages, [&](const MessagePtr& m) { return posts.contains(m->channelId); });
    next.servers = slice::removeIf(state.servers, [&](const ServerPtr& s) { return s->id == serverId; });
    const bool wasActive = state.activeServerId == serverId;
    if (wasActive)
        next.activeServerId.clear();
    // A post of this server may be open without the server being the active one, hence the second
    // test.
    if (wasActive || posts.contains(state.activeRoom))
        next.activeRoom.clear();
    next = leaveVoiceIf(std::move(next), state.voiceConnection && state.voiceConnection->serverId == serverId);
    // Works on `next`, whose server list no longer has the id, so folders drop it too.
    return pruneFolders(next);
}

AppState removeChannel(const AppState& state, const QString& serverId, const QString& channelId)
{
    if (channelId.isEmpty())
        return state;
    const QSet<QString> posts = forumPostIds(state, { channelId });
    // The channel and the forum posts under it go together. The cleanup relies on ids alone, so it
    // also runs when the server is not in the list.
    const auto roomGoes = [&](const QString& room) { return room == channelId || posts.contains(room); };
    const auto keyGoes = [&](const QString& key, const auto&) { return roomGoes(key); };

    AppState next = state;
    next.lastRead = slice::removeKeysIf(state.lastRead, keyGoes);
    next.roomReads = slice::removeKeysIf(state.roomReads, keyGoes);
    next.unreadCounts = slice::removeKeysIf(state.unreadCounts, keyGoes);
    next.forumPosts = slice::remove(state.forumPosts, channelId);
    next.forumTags = slice::remove(state.forumTags, channelId);
    next.messages = slice::removeIf(state.messages, [&](const MessagePtr& m) { return posts.contains(m->channelId); });

    const ServerPtr server = findServer(state, serverId);
    if (server && server->findChannel(channelId)) {
        // Server records are shared with earlier states, so the channel is taken out of a copy.
        // The replace below finds the old record by pointer and puts the copy in its position,
        // keeping the server order.
        auto updated = std::make_shared<ServerRecord>(*server);
        updated->channels
            = slice::removeIf(server->channels, [&](const ChannelRecord& c) { return c.id == channelId; });
        std::vector<ServerPtr> servers = *state.servers;
        std::replace(servers.begin(), servers.end(), server, ServerPtr(std::move(updated)));
        next.servers = makeList(std::move(servers));
    }
    // A server without a remembered room yields an empty string here, which cannot equal channelId
    // because an empty id returned early.
    if (roomGoes(state.lastRoomByServer->value(serverId)))
        next.lastRoomByServer = slice::remove(state.lastRoomByServer, serverId);
    if (roomGoes(state.activeRoom))
        next.activeRoom.clear();
    const auto pinned = state.pinnedMessages->constFind(channelId);
    // The key stays with an empty list instead of being removed. A channel with no pins is
    // skipped, so the slice keeps its pointer.
    if (pinned != state.pinnedMessages->constEnd() && !(*pinned)->empty())
        next.pinnedMessages = slice::insert(state.pinnedMessages, channelId, emptyList<PinnedMessageRecord>());
    // Compares the room, not the server: being connected to another channel of the same server is
    // unaffected.
    return leaveVoiceIf(std::move(next), state.voiceConnection && state.voiceConnection->roomId == channelId);
}

} // namespace vemra::client
