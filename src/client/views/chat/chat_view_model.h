#pragma once

// ChatViewModel: one chat view's link to the store. It owns the room's row model, drives the
// room's history (the newest page on opening, older pages on demand, with the view's three
// flags), keeps the header, pinned panel, rights and typing line current, and runs the per-message
// actions of the view. All conversation data stays in the store; this object holds only the
// view's own flags.
//
// Set `client` from QML (`client: Client`), or attach() a store (and, for history and actions,
// MessageActions) directly. The typing clock ticks every 2000 ms only while the room has typing
// entries of other users.

#include "chat_list_model.h"
#include "chat_logic.h"
#include "common/reversed_rows.h"
#include "frame/client_root.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vemra::client {
class AppStore;
class MessageActions;
} // namespace vemra::client

namespace vemra::client::chat {

class ChatViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY roomIdChanged)
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    // The same rows, newest first: what the message list draws from the bottom up.
    Q_PROPERTY(QAbstractItemModel* newestFirst READ newestFirst CONSTANT)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messagesChanged)
    Q_PROPERTY(QString firstMessageId READ firstMessageId NOTIFY messagesChanged)
    Q_PROPERTY(QString lastMessageId READ lastMessageId NOTIFY messagesChanged)
    Q_PROPERTY(bool isDm READ isDm NOTIFY roomStateChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY roomStateChanged)
    Q_PROPERTY(bool loadedAll READ loadedAll NOTIFY roomStateChanged)
    Q_PROPERTY(QString channelName READ channelName NOTIFY roomStateChanged)
    // The active server's id and emoji background pattern, drawn behind a server room's messages;
    // empty for a direct conversation.
    Q_PROPERTY(QString wallpaperServerId READ wallpaperServerId NOTIFY roomStateChanged)
    Q_PROPERTY(QString wallpaper READ wallpaper NOTIFY roomStateChanged)
    Q_PROPERTY(bool newestFailed READ newestFailed NOTIFY flagsChanged)
    Q_PROPERTY(bool olderFailed READ olderFailed NOTIFY flagsChanged)
    Q_PROPERTY(bool fetchingOlder READ fetchingOlder NOTIFY flagsChanged)
    Q_PROPERTY(bool mayPin READ mayPin NOTIFY rightsChanged)
    Q_PROPERTY(bool mayModerate READ mayModerate NOTIFY rightsChanged)
    Q_PROPERTY(bool mayWrite READ mayWrite NOTIFY rightsChanged)
    // The user is timed out on the server: the service refuses their messages until it ends.
    Q_PROPERTY(bool timedOut READ timedOut NOTIFY rightsChanged)
    Q_PROPERTY(bool inServerRoom READ inServerRoom NOTIFY rightsChanged)
    Q_PROPERTY(QVariantList pins READ pins NOTIFY pinsChanged)
    Q_PROPERTY(QVariantList typists READ typists NOTIFY typingChanged)
    Q_PROPERTY(QString typingSuffix READ typingSuffix NOTIFY typingChanged)
    Q_PROPERTY(bool typingClockRunning READ typingClockRunning NOTIFY typingChanged)
public:
    explicit ChatViewModel(QObject* parent = nullptr);
    ~ChatViewModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);
    // `actions` may be null: the view then shows the store as it is and loads nothing.
    void attach(AppStore* store, MessageActions* actions);
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    QString roomId() const { return m_roomId; }
    void setRoomId(const QString& roomId);

    ChatListModel* listModel() const { return m_rows; }
    QAbstractItemModel* rows() const;
    QAbstractItemModel* newestFirst() const { return m_newestFirst; }
    const ChatContext& context() const { return m_context; }
    int messageCount() const { return int(m_context.messages().size()); }
    QString firstMessageId() const;
    QString lastMessageId() const;
    bool isDm() const;
    bool muted() const;
    QString wallpaperServerId() const;
    QString wallpaper() const;
    bool loadedAll() const;
    QString channelName() const;
    bool newestFailed() const { return m_newestFailed; }
    bool olderFailed() const { return m_olderFailed; }
    bool fetchingOlder() const { return m_fetchingOlder; }
    bool mayPin() const { return m_rights.mayPin; }
    bool mayModerate() const { return m_rights.mayModerate; }
    bool mayWrite() const { return m_rights.mayWrite; }
    bool timedOut() const { return m_rights.timeoutUntil > m_clock(); }
    bool inServerRoom() const { return m_rights.inServerRoom; }
    QVariantList pins() const { return m_pins; }
    QVariantList typists() const;
    QString typingSuffix() const { return m_typing.suffix; }
    bool typingClockRunning() const { return m_typingClock.isActive(); }

    // History.
    Q_INVOKABLE void loadNewest(); // also the retry after a failed newest page
    Q_INVOKABLE void loadOlder(); // scrolling near the top, "Загрузить раньше", the retry
    Q_INVOKABLE void markRead();

    // Per-message actions.
    Q_INVOKABLE void toggleReaction(const QString& messageId, const QString& emoji);
    Q_INVOKABLE bool isPinned(const QString& messageId) const { return m_context.isPinned(messageId); }
    Q_INVOKABLE void togglePin(const QString& messageId);
    Q_INVOKABLE void unpinAll();
    // The pinned panel's button: the pin toggle for a loaded message, else the local list only.
    Q_INVOKABLE void unpinFromPanel(const QString& messageId);
    Q_INVOKABLE void copyText(const QString& messageId);
    // "Копировать ID": the author's id.
    Q_INVOKABLE void copyId(const QString& id);
    Q_INVOKABLE void deleteMessage(const QString& messageId);
    Q_INVOKABLE QString messageText(const QString& messageId) const;
    Q_INVOKABLE void toggleMuted();
    Q_INVOKABLE void openProfile(const QString& userId);
    Q_INVOKABLE void openChannel(const QString& channelId);
    // Where the message menu of that size opens for a pointer, all in window coordinates.
    Q_INVOKABLE QPointF menuPosition(QPointF pointer, QSizeF menu, QSizeF window) const
    {
        return chat::menuPosition(pointer, menu, window);
    }

    // The typing clock's step: takes the time now and redraws the line. Public for tests.
    void tickTypingClock();

Q_SIGNALS:
    void clientChanged();
    void roomIdChanged();
    void messagesChanged();
    void roomStateChanged();
    void flagsChanged();
    void rightsChanged();
    void pinsChanged();
    void typingChanged();
    // The room was opened anew (room or user changed): the view scrolls to the bottom.
    void roomOpened();
    // A message to bring into view and highlight (a search result asked for it).
    void scrollToRequested(const QString& messageId);

private:
    void onChanged(const AppState& old, const AppState& now);
    void refresh(bool forceRoomOpen);
    void openRoom();
    void rebuildPins();
    void updateTyping();
    void takePendingScroll();
    QCoro::Task<void> runLoadNewest();
    QCoro::Task<void> runLoadOlder();
    QCoro::Task<void> runTogglePin(QString messageId);

    QPointer<ClientRoot> m_client;
    QPointer<AppStore> m_store;
    QPointer<MessageActions> m_actions;
    QMetaObject::Connection m_connection;
    QString m_roomId;
    ChatContext m_context;
    ChatListModel* m_rows;
    ReversedRows* m_newestFirst;
    ChatRights m_rights;
    QVariantList m_pins;
    TypingLine m_typing;
    QTimer m_typingClock;
    QTimer m_timeoutEnd;
    std::function<qint64()> m_clock;
    qint64 m_clockValue = 0;
    quint64 m_generation = 0; // a page's answer is for the room that asked only
    bool m_newestFailed = false;
    bool m_olderFailed = false;
    bool m_fetchingOlder = false;
};

} // namespace vemra::client::chat
