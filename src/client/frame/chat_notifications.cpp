/*
 * Turns chat messages into desktop notifications and clicks on them into an opened room. start()
 * registers host callbacks that keep a hidden flag and pass clicked room ids on. notify() combines
 * that flag with Qt's window state and sends only while the client is out of view. A click runs a
 * coroutine that raises the window, refreshes the server list if the room is unknown, then opens
 * the room and marks it read.
 */
#include "frame/chat_notifications.h"

#include "community/community_actions.h"
#include "messages/message_actions.h"
#include "state/app_store.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace vemra::client {

ChatNotifications::ChatNotifications(
    HostApi host, AppStore* store, CommunityActions* community, MessageActions* messages, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_store(store)
    , m_community(community)
    , m_messages(messages)
{ }

ChatNotifications::~ChatNotifications()
{
    for (const quint64 id : std::as_const(m_listeners))
        m_host.stopListening(id);
}

void ChatNotifications::start()
{
    // The listener list doubles as the started flag, so a second call cannot register the
    // callbacks twice.
    if (!m_host.present() || !m_listeners.isEmpty())
        return;
    // The callbacks hold a guarded pointer, so one that runs after this object is gone does
    // nothing.
    QPointer<ChatNotifications> self(this);
    m_listeners << m_host.onWindowHidden([self] {
        if (self)
            self->m_windowHidden = true;
    });
    m_listeners << m_host.onWindowShown([self] {
        if (self)
            self->m_windowHidden = false;
    });
    m_listeners << m_host.onNotificationClicked([self](const QString& roomId) {
        if (self)
            self->openClicked(roomId);
    });
}

bool ChatNotifications::outOfView() const
{
    WindowFacts facts;
    facts.insideHost = m_host.present();
    facts.queryFailed = qGuiApp == nullptr;
    facts.hostAnnouncedHidden = m_windowHidden;
    if (qGuiApp) {
        bool anyShown = false;
        bool allMinimised = true;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            // Windows that are not visible are skipped. With one minimised and one normal window,
            // allMinimised ends false; with no visible window, pageHidden is set and minimised
            // stays false.
            if (!window->isVisible())
                continue;
            anyShown = true;
            allMinimised = allMinimised && (window->windowStates() & Qt::WindowMinimized);
        }
        facts.pageHidden = !anyShown;
        facts.minimised = anyShown && allMinimised;
        facts.focused = QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    return isOutOfView(facts);
}

void ChatNotifications::notify(const QString& title, const QString& body, const QString& roomId, const QString& avatar)
{
    if (!m_host.present() || !outOfView())
        return;
    m_host.notifyChat(title.left(kTitleMax), body.left(kBodyMax), roomId, avatar);
}

bool ChatNotifications::knowsRoom(const QString& roomId) const
{
    return roomId.startsWith(QLatin1String("dm_")) || findChannel(m_store->state(), roomId).channel != nullptr;
}

QCoro::Task<void> ChatNotifications::openClicked(QString roomId)
{
    QPointer<ChatNotifications> self(this);
    m_host.showMainWindow();
    if (roomId.isEmpty())
        co_return;
    // A room of a server joined since the last refresh: look it up once, then once more later.
    if (!knowsRoom(roomId)) {
        co_await m_community->refreshServers();
        // The object may have been destroyed while the coroutine was suspended, so each await is
        // followed by this test before a member is touched.
        if (!self)
            co_return;
        if (!knowsRoom(roomId)) {
            co_await QCoro::sleepFor(m_secondRefreshPause);
            if (!self)
                co_return;
            co_await m_community->refreshServers();
            if (!self)
                co_return;
        }
    }
    // Reached even when both refreshes failed to find the room.
    m_store->openChannel(roomId);
    m_messages->markRead(roomId);
}

} // namespace vemra::client
