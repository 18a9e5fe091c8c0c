#pragma once

// Pure transitions of the message list, the pinned lists, reactions, typing indicators and the
// recent DM partners. Each returns a state that shares every slice it did not change, and the
// input itself when there is nothing to change, so views do not redraw for no-ops.
//
// The list is persisted after every change, which is why it is capped: an arrival that grows it
// past 800 records trims the other rooms to their newest 400, and a history merge keeps at most
// 1000, favouring the room that was just loaded.

#include "state/app_state.h"

#include <QJsonObject>
#include <vector>

namespace vemra::client {

constexpr std::size_t messageArrivalCap = 800;
constexpr std::size_t messageArrivalKeepOthers = 400;
constexpr std::size_t messageHistoryCap = 1000;
constexpr std::size_t reactionUsersLimit = 25;
constexpr std::size_t pinnedMessagesLimit = 50;
constexpr int typingLifetimeMs = 5000;
constexpr int historyPageLimit = 50;

// A transition whose effect includes gateway frames; the store sends them in order after
// applying the state (and drops them without an open connection: nothing is queued).
struct Outcome {
    AppState state;
    std::vector<QJsonObject> frames;
};

// Appends an arriving or sent message unless its id is held, applies the arrival cap and the read
// side: a record of the active room moves the read mark and yields "MessageRead"; a record of
// another room that is not the user's own counts one more unread message.
Outcome addMessage(const AppState& state, MessageRecord record);

// The newest page of a room, oldest first. Held ids are updated in place (a page record without
// reactions keeps the held ones), new ones appended in page order; then the history cap. In the
// active room the read mark moves up to the page's newest message.
Outcome mergeHistory(const AppState& state, const QString& roomId, std::vector<MessagePatch> page);
// The same with every field of each record taken as carried (reactions only when set).
Outcome mergeHistory(const AppState& state, const QString& roomId, std::vector<MessageRecord> page);

// An older page: adds the records not yet held, sorts the whole list by (timestamp, id), applies
// the history cap and records whether the room's history is complete.
AppState prependMessages(const AppState& state, const QString& roomId, std::vector<MessageRecord> page, bool hasMore);

AppState setHistoryLoadedAll(const AppState& state, const QString& roomId, bool loadedAll);

// Applied when the gateway announces the change; never as the user's own edit or deletion.
AppState editMessage(const AppState& state, const QString& messageId, const QString& newText);
AppState deleteMessage(const AppState& state, const QString& messageId);

// "ReactionAdded" / "ReactionRemoved" (name and avatar are used only when adding).
struct ReactionEvent {
    QString messageId;
    QString emoji;
    QString userId;
    QString name;
    QString avatar;
};
AppState applyReactionAdded(const AppState& state, const ReactionEvent& event);
AppState applyReactionRemoved(const AppState& state, const ReactionEvent& event);

// The current user's click on a reaction: each user holds at most one reaction per message.
// `state` has the change applied locally; the caller asks the service (remove when `remove`,
// else add `emoji`; when switching only the add is sent) and, if the service refuses, applies
// undoReactionToggle on the then-current state. `state` is the input when the message is unknown
// or nobody is signed in, and then nothing is to be sent.
struct ReactionToggle {
    AppState state;
    bool applies = false;
    bool remove = false; // the user takes `emoji` back
    QString messageId;
    QString emoji;
    QString switchedFrom; // the user's earlier emoji when switching, else empty
};
ReactionToggle toggleReaction(const AppState& state, const QString& messageId, const QString& emoji);
AppState undoReactionToggle(const AppState& state, const ReactionToggle& toggle);

// Pinned lists: newest pin first, at most 50.
AppState setPinnedMessages(const AppState& state, const QString& channelId, std::vector<PinnedMessageRecord> pins);
AppState pinMessage(const AppState& state, const QString& channelId, PinnedMessageRecord pin);
AppState unpinMessage(const AppState& state, const QString& channelId, const QString& messageId);
// A pin built from a held message (the chat view pins what it shows), pinned at `now`.
PinnedMessageRecord pinFromMessage(const MessageRecord& message, qint64 now);

AppState removeRecentDm(const AppState& state, const QString& partnerId);

// Sets (with an entry) or clears (without) one typing indicator.
AppState setTypingUser(
    const AppState& state, const QString& roomId, const QString& userId, std::optional<TypingEntry> entry);
// Clears the indicator only if it still holds the time `at` that set it: a newer "Typing"
// from the same user keeps it alive past the first timer.
AppState expireTypingUser(const AppState& state, const QString& roomId, const QString& userId, qint64 at);
// Indicators a view shows: those less than 5000 ms old at `now`.
bool typingVisible(const TypingEntry& entry, qint64 now);

// Selectors.
// The room's messages in list order.
std::vector<MessagePtr> roomMessages(const AppState& state, const QString& roomId);
MessagePtr findMessage(const AppState& state, const QString& messageId);

// Gateway frames the send paths use.
namespace frames {
QJsonObject chatMessage(const QString& roomId, const QString& text, const QString& replyTo = {});
QJsonObject editMessage(const QString& messageId, const QString& newText);
QJsonObject deleteMessage(const QString& messageId);
} // namespace frames

} // namespace vemra::client
