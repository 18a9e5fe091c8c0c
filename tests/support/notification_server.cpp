/*
 * Plays the desktop's notification service for a test: Notify calls arriving over D-Bus are
 * appended to `calls`, and the test sends the user's answers back as signals. start() must come
 * first, because the signals leave through the connection it opens.
 */
#include "notification_server.h"

#include <QDBusMessage>

namespace vemra::testing {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kName = QStringLiteral("org.freedesktop.Notifications");
} // namespace

bool NotificationServer::start()
{
    m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-server"));
    // The object is exported before the name is taken, so a client that sees the name appear can
    // already call it.
    return m_bus.isConnected() && m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(kName);
}

uint NotificationServer::Notify(const QString& appName, uint, const QString&, const QString& summary,
    const QString& body, const QStringList& actions, const QVariantMap& hints, int)
{
    // Derived from the position in `calls`: the first id is 101, the third 103.
    const uint id = uint(101 + calls.size());
    calls.push_back({ id, appName, summary, body, actions, hints });
    return id;
}

bool NotificationServer::invokeAction(uint id, const QString& action)
{
    return emitSignal(QStringLiteral("ActionInvoked"), { id, action });
}

bool NotificationServer::closed(uint id, uint reason)
{
    return emitSignal(QStringLiteral("NotificationClosed"), { id, reason });
}

bool NotificationServer::emitSignal(const QString& name, const QVariantList& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kName, name);
    signal.setArguments(arguments);
    return m_bus.send(signal);
}

} // namespace vemra::testing
