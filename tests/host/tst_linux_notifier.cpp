#include "platform/linux/linux_platform.h"
#include "test_main.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

using namespace vemra::host::platform;

// A stand-in desktop notification server on a real session bus, recording what it is asked.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    std::vector<Call> calls;

public Q_SLOTS:
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
        const QStringList& actions, const QVariantMap& hints, int)
    {
        calls.push_back({ appName, summary, body, actions, hints });
        return uint(100 + calls.size());
    }
};

class TestLinuxNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void clickOnANotificationOpensItsRoom();

private:
    void emitSignal(const char* name, const QVariantList& args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QString::fromLatin1(name));
        signal.setArguments(args);
        QVERIFY(m_bus.send(signal));
    }
    QDBusConnection m_bus { QString() };
    NotificationServer m_server;
};

void TestLinuxNotifier::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a session bus: run the tests through scripts/test (dbus-run-session)");
    m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-server"));
    QVERIFY(m_bus.isConnected());
    QVERIFY(m_bus.registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &m_server, QDBusConnection::ExportAllSlots));
    QVERIFY(m_bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

void TestLinuxNotifier::clickOnANotificationOpensItsRoom()
{
    LinuxChatNotifier notifier;
    QStringList clicked;
    const auto onClicked = [&](const QString& channelId) { clicked << channelId; };
    notifier.notify({ "Аня", "<b>hi</b> & bye", "dm_1_2", "" }, onClicked);
    // A click on the second one only shows the window: each notification keeps its own action.
    QStringList shown;
    notifier.notify({ "Боря", "second", "", "/tmp/vemra-toast-1-2.png" }, [&](const QString&) { shown << "window"; });
    QTRY_COMPARE(m_server.calls.size(), 2u);
    QCOMPARE(m_server.calls[0].appName, QStringLiteral("VEMRA"));
    QCOMPARE(m_server.calls[0].summary, QStringLiteral("Аня"));
    QCOMPARE(m_server.calls[0].body, QStringLiteral("&lt;b&gt;hi&lt;/b&gt; &amp; bye")); // never read as markup
    QVERIFY(m_server.calls[0].actions.contains(QStringLiteral("default")));
    QVERIFY(!m_server.calls[0].hints.contains(QStringLiteral("image-path")));
    QCOMPARE(m_server.calls[1].hints.value(QStringLiteral("image-path")).toString(),
        QStringLiteral("file:///tmp/vemra-toast-1-2.png"));
    QTest::qWait(100); // the ids come back asynchronously

    emitSignal("ActionInvoked", { uint(999), QStringLiteral("default") }); // another program's notification
    emitSignal("ActionInvoked", { uint(102), QStringLiteral("default") });
    emitSignal("NotificationClosed", { uint(101), uint(2) }); // dismissed, never clicked
    emitSignal("ActionInvoked", { uint(101), QStringLiteral("default") });
    QTRY_COMPARE(shown, QStringList { "window" });
    QTest::qWait(100);
    QCOMPARE(clicked, QStringList {}); // the first was closed before its click
    QCOMPARE(shown, QStringList { "window" });
}

VEMRA_TEST_GUILESS_MAIN(TestLinuxNotifier)
#include "tst_linux_notifier.moc"
