/*
 * Read-only lookups over AppState, plus the rules for direct-message room ids, which are built and
 * taken apart here. The selectors search the state's slices linearly and return a null or empty
 * result when nothing matches, so callers must check for it.
 */
#include "state/app_state.h"

namespace vemra::client {

bool isDmRoomId(const QString& roomId)
{
    return roomId.startsWith(QLatin1String("dm_"));
}

QString dmRoomId(const QString& userA, const QString& userB)
{
    // Plain code-unit order, so both ends of the conversation compute the same id.
    const bool aFirst = QString::compare(userA, userB, Qt::CaseSensitive) <= 0;
    // "u7" and "u3", in either order, give "dm_u3_u7".
    return QLatin1String("dm_") + (aFirst ? userA : userB) + QLatin1Char('_') + (aFirst ? userB : userA);
}

QString dmPartnerId(const QString& roomId, const QString& myId)
{
    if (!isDmRoomId(roomId))
        return {};
    const QStringList parts = roomId.split(QLatin1Char('_'));
    // "dm_u3_u7" splits into "dm", "u3" and "u7", which counts on user ids without an underscore.
    // value() yields an empty string for a missing part.
    const QString first = parts.value(1);
    const QString second = parts.value(2);
    // For "u3" the answer is "u7"; an id in neither place gets the first one.
    return first != myId ? first : second;
}

ServerPtr findServer(const AppState& state, const QString& serverId)
{
    if (serverId.isEmpty())
        return nullptr;
    for (const ServerPtr& server : *state.servers) {
        if (server->id == serverId)
            return server;
    }
    return nullptr;
}

ServerPtr activeServer(const AppState& state)
{
    return findServer(state, state.activeServerId);
}

List<ChannelRecord> activeChannels(const AppState& state)
{
    const ServerPtr server = activeServer(state);
    return server ? server->channels : emptyList<ChannelRecord>();
}

ChannelLocation findChannel(const AppState& state, const QString& channelId)
{
    if (channelId.isEmpty())
        return {};
    for (const ServerPtr& server : *state.servers) {
        // The raw pointer is returned with its server, whose ServerPtr keeps the channel alive.
        if (const ChannelRecord* channel = server->findChannel(channelId))
            return { server, channel };
    }
    return {};
}

std::optional<ForumPostLocation> forumChannelOf(const AppState& state, const QString& postId)
{
    if (postId.isEmpty())
        return std::nullopt;
    for (auto it = state.forumPosts->begin(); it != state.forumPosts->end(); ++it) {
        for (const ForumPostPtr& post : *it.value()) {
            if (post->id == postId)
                return ForumPostLocation { post->channelId, post->serverId };
        }
    }
    return std::nullopt;
}

} // namespace vemra::client
