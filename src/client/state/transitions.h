#pragma once

// The store's own transitions: navigation, toasts, the bounded list of known rooms, the
// reconciliation after the server list is refreshed and the cleanup after a server or channel is
// removed. Each is pure: it returns a new state that shares every slice it did not change, and the
// input itself when there is nothing to do.

#include "state/app_state.h"

namespace vemra::client {

constexpr int knownRoomIdsLimit = 400;
constexpr int toastLimit = 4;
constexpr int toastLifetimeMs = 5000;
constexpr int recentDmsLimit = 50;

// The state with one plain field set; the input itself when the field already holds the value.
template <class T> AppState withField(const AppState& state, T AppState::*field, T value)
{
    if (state.*field == value)
        return state;
    AppState next = state;
    next.*field = std::move(value);
    return next;
}

// Signing out (null) also leaves voice and forgets unread counts; the cache stays.
AppState setCurrentUser(const AppState& state, Shared<CurrentUser> user);
AppState setViewProfileId(const AppState& state, const QString& userId);
// The message the chat view brings into view once it draws it; an empty id clears it.
AppState setPendingScrollTo(const AppState& state, const QString& messageId);
// The interface language ("ru" or "en"); the user's own custom status text.
AppState setLanguage(const AppState& state, const QString& language);
// What closing the window does ("tray" or "exit"; anything else is refused) and starting at login.
AppState setCloseBehavior(const AppState& state, const QString& behavior);
AppState setAutostart(const AppState& state, bool enabled);
AppState setMyCustomStatus(const AppState& state, const QString& text);
// Opens a server at the room last opened there, else its first text channel.
AppState setActiveServer(const AppState& state, const QString& serverId);
// Shows a room without changing the server; remembers it as the server's last room.
AppState setActiveRoom(const AppState& state, const QString& roomId);
// Opens a DM, a forum post or a channel with its server; a voice channel is also joined.
AppState openChannel(const AppState& state, const QString& roomId);

// The room's unsent text; an empty text removes it, an empty room id changes nothing.
AppState setDraft(const AppState& state, const QString& roomId, const QString& text);

// Appends a room id unless present, keeping only the newest 400.
AppState addKnownRoomId(const AppState& state, const QString& roomId);

// touchDm may need the partner's profile: `fetchProfileOf` names the user to ask the service for.
struct DmTouch {
    AppState state;
    QString fetchProfileOf;
};
DmTouch touchDm(const AppState& state, const QString& dmRoomId, const QString& name, const QString& avatar,
    const QString& frame, qint64 now);
DmTouch openDM(const AppState& state, const QString& dmRoomId, qint64 now);

// Keeps the three newest earlier toasts and appends this one.
AppState pushToast(const AppState& state, ToastRecord toast);
AppState dismissToast(const AppState& state, double toastId);

// The reconciliation after a refresh of the server list, followed by folder pruning.
AppState applyServerList(const AppState& state, List<ServerPtr> servers, bool compactLayout);
AppState pruneFolders(const AppState& state);

// Room-removal cleanup, applied together with the removal itself.
AppState removeServer(const AppState& state, const QString& serverId);
AppState removeChannel(const AppState& state, const QString& serverId, const QString& channelId);

} // namespace vemra::client
