#include "linux_platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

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
    if (!m_connected) {
        m_connected = true;
        bus.connect(
            service, path, service, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
        bus.connect(
            service, path, service, QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
    }
    m_onClicked = std::move(onClicked);
    const QVariantMap hints { { QStringLiteral("category"), QStringLiteral("im.received") },
        { QStringLiteral("sound-name"), QStringLiteral("message-new-instant") } };
    // Servers that support body markup would read tags in a message: escape them.
    // A plain message rather than an interface object: no blocking introspection on the GUI thread.
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    message.setArguments(
        { QStringLiteral("VEMRA"), uint(0), QString(), notification.title, notification.body.toHtmlEscaped(),
            QStringList { QStringLiteral("default"), QStringLiteral("Открыть") }, hints, -1 });
    const QDBusPendingCall call = bus.asyncCall(message);
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    const QString channelId = notification.channelId;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, channelId](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError()) {
            if (m_channelOf.size() >= maxRemembered)
                m_channelOf.erase(m_channelOf.begin());
            m_channelOf.insert(reply.value(), channelId);
        }
        w->deleteLater();
    });
}

void LinuxChatNotifier::onActionInvoked(uint id, const QString& actionKey)
{
    const auto it = m_channelOf.constFind(id);
    if (it == m_channelOf.constEnd() || actionKey != QLatin1String("default"))
        return;
    const QString channelId = *it;
    m_channelOf.erase(it);
    if (m_onClicked)
        m_onClicked(channelId);
}

void LinuxChatNotifier::onNotificationClosed(uint id, uint)
{
    m_channelOf.remove(id);
}

} // namespace vemra::host::platform
