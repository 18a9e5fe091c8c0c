#pragma once

// MessageActions: the store actions of messages and read state that have effects — gateway
// frames, REST calls, timers, notifications — on top of the pure transitions of messages.h and
// read_state.h. The gateway dispatch and the views call these; the store itself stays the one
// place state changes.
//
// Nothing the user sends is inserted before the service has it: the gateway echo or the REST
// answer adds it, and addMessage ignores whichever comes second. Every coroutine re-reads the
// store after each await and drops its answer when the signed-in user changed meanwhile; the
// object may be destroyed while a request is pending.

#include "messages/messages.h"
#include "messages/notify_decision.h"
#include "messages/read_state.h"
#include "net/api.h"
#include "state/app_store.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

namespace vemra::client {

class MessageActions : public QObject {
    Q_OBJECT
public:
    // `store` and `api` must outlive this object.
    MessageActions(AppStore* store, net::Api* api, QObject* parent = nullptr);

    // The notification seams; each may stay null (then that road is skipped, a missing view
    // counting as in view).
    void setNotifier(Notifier* notifier) { m_notifier = notifier; }
    void setMessageCue(MessageCue* cue) { m_cue = cue; }
    void setWindowView(const WindowView* view) { m_view = view; }

    // Local clock, replaceable for tests.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    qint64 now() const { return m_clock(); }

    // --- Store actions: pure transitions applied, their frames sent.
    void addMessage(MessageRecord record);
    void mergeHistory(const QString& roomId, std::vector<MessageRecord> page);
    void prependMessages(const QString& roomId, std::vector<MessageRecord> page, bool hasMore);
    void setHistoryLoadedAll(const QString& roomId, bool loadedAll);
    void editMessage(const QString& messageId, const QString& newText);
    void deleteMessage(const QString& messageId);
    void applyReactionAdded(const ReactionEvent& event);
    void applyReactionRemoved(const ReactionEvent& event);
    void setPinnedMessages(const QString& channelId, std::vector<PinnedMessageRecord> pins);
    void pinMessage(const QString& channelId, PinnedMessageRecord pin);
    void unpinMessage(const QString& channelId, const QString& messageId);
    void removeRecentDm(const QString& partnerId);
    void setTypingUser(const QString& roomId, const QString& userId, std::optional<TypingEntry> entry);

    void markRead(const QString& roomId);
    void updateRoomRead(const QString& roomId, const QString& userId, qint64 timestamp);
    void toggleRoomMuted(const QString& id);
    void setRoomMuted(const QString& id, bool muted);

    // --- Gateway arrivals (the dispatch parses; these apply).
    // "ChatMessage": adds the record, clears the author's typing indicator, remembers a DM
    // partner and runs the notification decision. The forum post's activity bump is the forum
    // code's (emitted as chatArrived before the decision).
    void receiveChatMessage(MessageRecord record);
    // "Typing": ignored without a room or from the current user; `at` defaults to now. The
    // indicator goes 5000 ms later unless a newer "Typing" replaced it.
    void receiveTyping(const QString& roomId, const QString& userId, const QString& name, const QString& avatar,
        std::optional<qint64> at);
    // "MessageDeleted": deletion, and the pin too when the room is named.
    void receiveMessageDeleted(const QString& messageId, const QString& roomId);

    // --- Read sync on identification.
    // Raises local read marks from the service's; failures change nothing.
    QCoro::Task<void> syncReadsFromServer();
    // Replaces the unread table with the service's; failures change nothing.
    QCoro::Task<void> syncUnreadFromServer();
    // The identification's read steps: starts syncReadsFromServer, writes "SyncReads" through
    // `sendDirect` when any read mark exists, then asks for the unread counts 900 ms later (at
    // once when nothing was sent) if a user is still signed in.
    void runReadSync(const std::function<bool(const QJsonObject&)>& sendDirect);

    // --- History (the chat view drives it).
    // The newest page of a room; false on failure (the view offers a retry). Pinned messages of
    // a server room are fetched alongside; their failure is ignored.
    QCoro::Task<bool> loadHistory(QString roomId);
    enum class PageResult { Skipped, Loaded, Failed };
    // An older page before the room's first held record. Skipped when the room holds nothing,
    // its history is complete, or a page for it is already on its way.
    QCoro::Task<PageResult> loadOlderMessages(QString roomId);
    bool pagingRunning(const QString& roomId) const { return m_paging.contains(roomId); }

    // --- Sending. True when the message went out (over the gateway or accepted by REST).
    QCoro::Task<bool> sendMessage(QString roomId, QString text, QString replyTo = {});
    // Channels and posts: gateway only (nothing without a connection). DMs: REST.
    QCoro::Task<bool> sendEdit(QString roomId, QString messageId, QString newText);
    QCoro::Task<bool> sendDelete(QString roomId, QString messageId);

    // --- The current user's reaction click; false when the service refused (the local change
    // is undone) or nothing applied.
    QCoro::Task<bool> toggleReaction(QString messageId, QString emoji);

    // --- Pins from the chat view: the service first, the store only on success.
    QCoro::Task<bool> pinFromView(QString channelId, QString messageId);
    QCoro::Task<bool> unpinFromView(QString channelId, QString messageId);
    // Unpins every pin at the service one after another (failures ignored), then empties the list.
    QCoro::Task<void> unpinAll(QString channelId);

Q_SIGNALS:
    // A chat message arrived for `roomId` at `timestamp` (the forum code bumps the post).
    void chatArrived(const QString& roomId, qint64 timestamp);
    // A forum post reply went through REST and was added.
    void forumReplySent(const QString& postId, qint64 timestamp);

private:
    void applyOutcome(Outcome outcome);
    QString currentUserId() const;
    QCoro::Task<void> fetchPartnerProfile(QString partnerId);
    QCoro::Task<void> loadPinned(QString channelId);

    AppStore* m_store;
    net::Api* m_api;
    Notifier* m_notifier = nullptr;
    MessageCue* m_cue = nullptr;
    const WindowView* m_view = nullptr;
    std::function<qint64()> m_clock;
    QSet<QString> m_paging;
};

} // namespace vemra::client
