/*
 * Functions over the app state that pick the content view, decide what a role may do, order the
 * server rail and compose its texts. They keep nothing between calls; the models hold the results.
 * The state's list pointers are dereferenced directly, so they must be non-null even in a
 * default-made AppState, which the models pass when they have no store.
 */
#include "frame/layout/layout_rules.h"

#include "community/permissions.h"
#include "i18n/translate.h"
#include "messages/read_state.h"

#include <QSet>

namespace vemra::client::layout {

namespace {

bool hasForumChannel(const ServerRecord& server)
{
    for (const ChannelRecord& channel : *server.channels) {
        if (channel.type == QLatin1String("forum"))
            return true;
    }
    return false;
}

QString myId(const AppState& state)
{
    return state.currentUser ? state.currentUser->id : QString();
}

bool locked(const ServerRecord& server, const QString& requirement, const QString& myUserId)
{
    const QString needed = requirement.isEmpty() ? QStringLiteral("member") : requirement;
    // Strictly less: a role of the same rank as the requirement is not locked, so a moderator may
    // write where "moderator" is asked.
    return permissions::roleRank(permissions::baseRole(server, myUserId)) < permissions::roleRank(needed);
}

} // namespace

ContentRoute contentRoute(const AppState& state)
{
    // The active server is settled first, since the same room id leads to different views: a DM
    // room gives Dm without a server but None inside one.
    const ServerPtr server = activeServer(state);
    const QString& room = state.activeRoom;
    if (!server) {
        if (room.isEmpty())
            return { ContentKind::Friends, {} };
        if (isDmRoomId(room))
            return { ContentKind::Dm, room };
        return {};
    }
    if (room.isEmpty())
        return { ContentKind::ChooseChannel, {} };
    if (isDmRoomId(room))
        return {};
    // A known channel is decided by its type alone. An unrecognised type ends as None here and
    // does not fall through to the forum post rule below.
    if (const ChannelRecord* channel = server->findChannel(room)) {
        if (channel->type == QLatin1String("text"))
            return { ContentKind::TextChannel, room };
        if (channel->type == QLatin1String("voice"))
            return { ContentKind::VoiceChannel, room };
        if (channel->type == QLatin1String("forum"))
            return { ContentKind::Forum, room };
        return {};
    }
    // Posts are not held by the server, so any other room of a server with forums is read as one.
    if (hasForumChannel(*server))
        return { ContentKind::ForumPost, room };
    return {};
}

QString contentKindName(ContentKind kind)
{
    switch (kind) {
    case ContentKind::Friends:
        return QStringLiteral("friends");
    case ContentKind::Dm:
        return QStringLiteral("dm");
    case ContentKind::TextChannel:
        return QStringLiteral("text");
    case ContentKind::VoiceChannel:
        return QStringLiteral("voice");
    case ContentKind::Forum:
        return QStringLiteral("forum");
    case ContentKind::ForumPost:
        return QStringLiteral("post");
    case ContentKind::ChooseChannel:
        return QStringLiteral("choose-channel");
    case ContentKind::None:
        break;
    }
    return QStringLiteral("none");
}

bool managesChannels(const ServerRecord& server, const QString& myUserId)
{
    const QString role = permissions::baseRole(server, myUserId);
    // The permission list is the server record's own and is not looked up by myUserId, so a plain
    // member holding manageChannels passes too.
    return role == QLatin1String("owner") || role == QLatin1String("moderator")
        || server.myPermissions.contains(QLatin1String("manageChannels"));
}

bool writeLocked(const ServerRecord& server, const ChannelRecord& channel, const QString& myUserId)
{
    return locked(server, channel.writeRole, myUserId);
}

bool speakLocked(const ServerRecord& server, const ChannelRecord& channel, const QString& myUserId)
{
    return locked(server, channel.speakRole, myUserId);
}

std::vector<ServerPtr> ungroupedServers(const AppState& state)
{
    QSet<QString> grouped;
    for (const ServerFolder& folder : *state.serverFolders) {
        for (const QString& id : folder.serverIds)
            grouped.insert(id);
    }
    std::vector<ServerPtr> out;
    out.reserve(state.servers->size());
    for (const ServerPtr& server : *state.servers) {
        if (!grouped.contains(server->id))
            out.push_back(server);
    }
    return out;
}

std::vector<RailEntry> railEntries(const AppState& state)
{
    std::vector<RailEntry> entries;
    for (const ServerFolder& folder : *state.serverFolders) {
        RailEntry head;
        head.folderId = folder.id;
        head.folderName = folder.name;
        head.collapsed = folder.collapsed;
        for (const QString& id : folder.serverIds) {
            // An id without a server is skipped, which keeps the null server pointer free to mark
            // folder entries.
            if (ServerPtr server = findServer(state, id))
                head.folderServers.push_back(std::move(server));
        }
        if (head.folderServers.empty())
            continue;
        // Copied before the head is moved into entries, because the move takes folderServers with
        // it. A collapsed folder gets an empty list and so adds its head alone.
        const std::vector<ServerPtr> members = head.collapsed ? std::vector<ServerPtr> {} : head.folderServers;
        entries.push_back(std::move(head));
        for (const ServerPtr& server : members)
            entries.push_back(RailEntry { server, folder.id, folder.name, false, {} });
    }
    // The function returns a fresh vector that lives through the loop, so moving its pointers out
    // leaves the state's list alone.
    for (ServerPtr& server : ungroupedServers(state))
        entries.push_back(RailEntry { std::move(server), {}, {}, false, {} });
    return entries;
}

QString folderTooltip(const QString& language, const QString& name, bool collapsed, int count)
{
    if (collapsed)
        return name + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    return name + QStringLiteral(" — ") + i18n::translatePhrase(language, QStringLiteral("свернуть"));
}

bool someoneElseInVoice(const AppState& state, const ServerRecord& server)
{
    const QString me = myId(state);
    for (auto it = state.globalVoiceStates->cbegin(); it != state.globalVoiceStates->cend(); ++it) {
        // Entries are keyed by user id, so the user's own presence is skipped, as is an entry that
        // names no room.
        if (it.key() == me || it->roomId.isEmpty())
            continue;
        const ChannelRecord* channel = server.findChannel(it->roomId);
        if (channel && channel->type == QLatin1String("voice"))
            return true;
    }
    return false;
}

QString railTooltip(const QString& language, const QString& serverName, int unread, bool voiceActive)
{
    const QString dash = QStringLiteral(" — ");
    QString text = serverName;
    if (unread > 0)
        text += dash + QString::number(unread) + QLatin1Char(' ')
            + i18n::translatePhrase(language, QStringLiteral("непрочитанных"));
    if (voiceActive)
        text += dash + i18n::translatePhrase(language, QStringLiteral("есть голосовые"));
    return text;
}

QString invitationBadgeText(int count)
{
    return count > 0 ? serverBadgeText(count) : QString();
}

bool serverIconIsPicture(const QString& icon)
{
    return icon.startsWith(QLatin1String("http://")) || icon.startsWith(QLatin1String("https://"))
        || icon.startsWith(QLatin1String("data:image/"));
}

QString serverIconText(const QString& icon, const QString& serverName)
{
    const QString glyph = icon.trimmed();
    // A path such as "/a" would pass the length test below, so it is marked as an address and the
    // tile shows the name's letters.
    const bool address = glyph.contains(QLatin1String("://")) || glyph.startsWith(QLatin1String("data:"))
        || glyph.startsWith(QLatin1Char('/'));
    // The size counts UTF-16 units: one surrogate pair is 2 and is kept, two pairs are 4 and give
    // way to the name.
    if (!glyph.isEmpty() && glyph.size() <= 3 && !address)
        return glyph;
    // Two characters, not two code units: a name may start with a letter outside the BMP.
    const QString name = serverName.trimmed();
    qsizetype end = 0;
    // For a pair followed by "bc", the first step adds 2 and the second 1, so three units are
    // kept. A lone high surrogate at the end counts 1, keeping end within the name; an empty name
    // gives an empty text.
    for (int taken = 0; taken < 2 && end < name.size(); ++taken)
        end += (name.at(end).isHighSurrogate() && end + 1 < name.size()) ? 2 : 1;
    return name.left(end).toUpper();
}

} // namespace vemra::client::layout
