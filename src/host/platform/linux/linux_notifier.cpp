/*
 * Sends a chat notification over the session bus and routes its click back to the caller. The
 * server's reply to Notify carries an id, under which m_shown keeps the channel and callback; the
 * ActionInvoked signal looks that id up, and NotificationClosed drops it. Without a session bus,
 * or when the call fails, nothing is remembered and the callback does not run.
 */
#include "linux_platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

namespace vemra::host::platform {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
// Notifications that were never clicked are forgotten after this many, oldest first.
constexpr qsizetype maxRemembered = 200;
} // namespace

void LinuxChatNotifier::notify(const ChatNotification& notification, std::function<void(const QString&)> onClicked)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The signals are subscribed once for the life of the object, not again for each notification.
    if (!m_connected) {
        m_connected = true;
        bus.connect(
            service, path, service, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
        bus.connect(
            service, path, service, QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
    }
    QVariantMap hints { { QStringLiteral("category"), QStringLiteral("im.received") },
        { QStringLiteral("sound-name"), QStringLiteral("message-new-instant") } };
    if (!notification.avatar.isEmpty())
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(notification.avatar).toString());
    // Servers that support body markup would read tags in a message: escape them.
    // A plain message rather than an interface object: no blocking introspection on the GUI thread.
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // The argument types must match the Notify signature, hence uint(0), which also asks for a new
    // notification rather than replacing one. Actions come as pairs of key and label, and
    // "default" is the key onActionInvoked expects. The -1 leaves the display time to the server.
    message.setArguments(
        { QStringLiteral("VEMRA"), uint(0), QString(), notification.title, notification.body.toHtmlEscaped(),
            QStringList { QStringLiteral("default"), QStringLiteral("Открыть") }, hints, -1 });
    const QDBusPendingCall call = bus.asyncCall(message);
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    const QString channelId = notification.channelId;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, channelId, onClicked = std::move(onClicked)](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<uint> reply = *w;
            if (!reply.isError()) {
                // Makes room before inserting, so the table stays at 200 entries or fewer.
                if (m_shown.size() >= maxRemembered)
                    m_shown.erase(m_shown.begin());
                m_shown.insert(reply.value(), Shown { channelId, onClicked });
            }
            w->deleteLater();
        });
}

void LinuxChatNotifier::onActionInvoked(uint id, const QString& actionKey)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd() || actionKey != QLatin1String("default"))
        return;
    // Copied because erase destroys the entry, and erased before the call so that one
    // notification's click is delivered once.
    const Shown shown = *it;
    m_shown.erase(it);
    if (shown.onClicked)
        shown.onClicked(shown.channelId);
}

void LinuxChatNotifier::onNotificationClosed(uint id, uint)
{
    // An id that was already clicked, or that belongs to another program's notification, is not in
    // the table, and removing it does nothing.
    m_shown.remove(id);
}

} // namespace vemra::host::platform
