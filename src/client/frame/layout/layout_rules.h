#pragma once

// The main screen's rules that do not depend on drawing: which view fills the content area, what
// the user's role allows the channel list to show, and the texts the server rail composes.

#include "state/app_state.h"

#include <vector>

namespace vemra::client::layout {

// The one view that fills the wide content area.
enum class ContentKind {
    None,
    Friends,
    Dm,
    TextChannel,
    VoiceChannel,
    Forum,
    ForumPost,
    ChooseChannel,
};

struct ContentRoute {
    ContentKind kind = ContentKind::None;
    QString roomId; // empty for Friends, ChooseChannel and None
    bool operator==(const ContentRoute&) const = default;
};

ContentRoute contentRoute(const AppState& state);
// "none", "friends", "dm", "text", "voice", "forum", "post", "choose-channel".
QString contentKindName(ContentKind kind);

// The ranks and the user's base role are community/permissions.h's.
bool managesChannels(const ServerRecord& server, const QString& myUserId);
// A missing requirement means "member". A "role:" requirement ranks 0 and so never locks here.
bool writeLocked(const ServerRecord& server, const ChannelRecord& channel, const QString& myUserId);
bool speakLocked(const ServerRecord& server, const ChannelRecord& channel, const QString& myUserId);

// The servers that sit in no folder, in list order.
std::vector<ServerPtr> ungroupedServers(const AppState& state);

// One place on the rail: a folder (its head, or its one tile while collapsed) or a server.
struct RailEntry {
    ServerPtr server; // null for a folder
    QString folderId; // the folder, or the folder that holds the server; empty for none
    QString folderName;
    bool collapsed = false;
    std::vector<ServerPtr> folderServers; // a folder's servers that exist, in folder order
};
// The rail in order: every folder in its order (hidden while none of its servers exists), each
// followed by its servers unless collapsed; then every server in no folder, in list order.
std::vector<RailEntry> railEntries(const AppState& state);
// A folder's tooltip: collapsed "name (count)", open "name — свернуть".
QString folderTooltip(const QString& language, const QString& name, bool collapsed, int count);
// Whether anybody but the user is in one of the server's voice channels.
bool someoneElseInVoice(const AppState& state, const ServerRecord& server);
// "name — 3 непрочитанных — есть голосовые", the parts after the name only when they apply.
QString railTooltip(const QString& language, const QString& serverName, int unread, bool voiceActive);
// The invitations count on the rail: empty for none, "9+" above 9.
QString invitationBadgeText(int count);

// The server icon tile: a picture for an address, else a short text (the icon itself when it is a
// glyph or up to three characters, else the name's first two characters in capitals).
bool serverIconIsPicture(const QString& icon);
QString serverIconText(const QString& icon, const QString& serverName);

} // namespace vemra::client::layout
