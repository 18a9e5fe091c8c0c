/*
 * Builds new AppState snapshots for edits to a server or one of its channels, and takes
 * invitations out of the inbox. The server edits all go through changeServer, and the channel
 * edits reach it through changeChannel: a copy of the record is edited, compared with the original
 * and put into a new list only if it differs. The input state is never written to, so whoever
 * still holds it keeps a consistent view.
 */
#include "community/server_edits.h"

#include "state/list_ops.h"

#include <QRegularExpression>

namespace vemra::client {

namespace {

// `change` works on a copy because the record behind a ServerPtr is const and can be shared with
// other states. Comparing afterwards makes an edit that writes the same values count as no change,
// so the callers need no check of their own.
template <class Change> AppState changeServer(const AppState& state, const QString& serverId, Change change)
{
    const List<ServerPtr> servers
        = slice::mapIf(state.servers, [&](const ServerPtr& server) -> std::optional<ServerPtr> {
              if (server->id != serverId)
                  return std::nullopt;
              ServerRecord edited = *server;
              change(edited);
              if (edited == *server)
                  return std::nullopt;
              return std::make_shared<const ServerRecord>(std::move(edited));
          });
    if (servers == state.servers)
        return state;
    AppState next = state;
    next.servers = servers;
    return next;
}

// The edit lands in the copy made by changeServer. An unknown channel leaves that copy equal to
// the original, and the input state comes back.
template <class Change>
AppState changeChannel(const AppState& state, const QString& serverId, const QString& channelId, Change change)
{
    return changeServer(state, serverId, [&](ServerRecord& server) {
        server.channels = slice::mapIf(server.channels, [&](ChannelRecord channel) -> std::optional<ChannelRecord> {
            if (channel.id != channelId)
                return std::nullopt;
            const ChannelRecord before = channel;
            change(channel);
            return channel == before ? std::nullopt : std::optional(std::move(channel));
        });
    });
}

template <class T> void take(T& field, const std::optional<T>& value)
{
    // Tests whether a value is present, not what it is: an empty string clears the field and false
    // is written, while nullopt leaves the field alone.
    if (value)
        field = *value;
}

} // namespace

QString normaliseChannelName(const QString& typed)
{
    static const QRegularExpression whiteRun(QStringLiteral("\\s+"));
    // Trimming comes first so that outer spaces don't become dashes: "  My  Room " gives
    // "my-room". Blank input gives an empty name.
    return typed.trimmed().toLower().replace(whiteRun, QStringLiteral("-"));
}

AppState applyServerEdit(const AppState& state, const QString& serverId, const ServerEdit& edit)
{
    return changeServer(state, serverId, [&](ServerRecord& server) {
        server.name = edit.name;
        take(server.icon, edit.icon);
        take(server.banner, edit.banner);
        take(server.description, edit.description);
        take(server.isPublic, edit.isPublic);
        take(server.wallpaper, edit.wallpaper);
    });
}

AppState appendChannel(const AppState& state, const QString& serverId, ChannelRecord channel)
{
    return changeServer(state, serverId, [&](ServerRecord& server) {
        // A channel already in the list is kept as it is, so applying the same channel twice adds
        // it once.
        if (server.findChannel(channel.id))
            return;
        std::vector<ChannelRecord> channels = *server.channels;
        channels.push_back(channel);
        server.channels = makeList(std::move(channels));
    });
}

AppState renameChannelLocally(
    const AppState& state, const QString& serverId, const QString& channelId, const QString& name)
{
    return changeChannel(state, serverId, channelId, [&](ChannelRecord& channel) { channel.name = name; });
}

AppState applyChannelPerms(
    const AppState& state, const QString& serverId, const QString& channelId, const QJsonObject& answer)
{
    const ChannelRecord wire = ChannelRecord::fromWire(answer);
    // A field the answer lacks still has some value in `wire`, so the answer itself is asked.
    // Without "slowmode", a channel at 30 stays at 30.
    const auto has = [&](const char* field) { return answer.contains(QLatin1String(field)); };
    return changeChannel(state, serverId, channelId, [&](ChannelRecord& channel) {
        channel.writeRole = wire.writeRole;
        channel.speakRole = wire.speakRole;
        if (has("slowmode"))
            channel.slowmode = wire.slowmode;
        if (has("description"))
            channel.description = wire.description;
        if (has("create_posts_role"))
            channel.createPostsRole = wire.createPostsRole;
        if (has("allowed_roles"))
            channel.allowedRoles = wire.allowedRoles;
    });
}

AppState setChannelSlowmodeLocally(
    const AppState& state, const QString& serverId, const QString& channelId, int seconds)
{
    return changeChannel(state, serverId, channelId, [&](ChannelRecord& channel) { channel.slowmode = seconds; });
}

AppState removeServerInvite(const AppState& state, const QString& invitationId)
{
    std::vector<QJsonObject> kept;
    for (const QJsonObject& invite : *state.serverInvites) {
        if (invite.value(QLatin1String("id")).toString() != invitationId)
            kept.push_back(invite);
    }
    // Equal sizes mean that no invitation had this id.
    if (kept.size() == state.serverInvites->size())
        return state;
    AppState next = state;
    next.serverInvites = kept.empty() ? emptyList<QJsonObject>() : makeList(std::move(kept));
    return next;
}

} // namespace vemra::client
