#pragma once

// A stand-in desktop notification server on the session bus, recording what it is asked. It takes
// the bus name on a connection of its own, so the program under test talks to it as to any desktop's.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace vemra::testing {

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        uint id = 0;
        QString appName, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    std::vector<Call> calls;

    // Takes "org.freedesktop.Notifications" on the session bus; false when there is no bus or the
    // name is taken.
    bool start();
    // Tells the bus that the user chose `action` ("default": a click) on notification `id`.
    bool invokeAction(uint id, const QString& action);
    bool closed(uint id, uint reason);

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);

private:
    bool emitSignal(const QString& name, const QVariantList& arguments);
    QDBusConnection m_bus { QString() };
};

} // namespace vemra::testing
