/*
 * Sends two chat notifications to a notification server that the test starts on the session bus,
 * then checks the text, hints and actions that arrived there. The server next plays back clicks
 * and a dismissal, and two string lists record which callback ran. The order counts: the notifier
 * must know the ids of its notifications before signals that name them are sent.
 */
#include "notification_server.h"
#include "platform/linux/linux_platform.h"
#include "test_main.h"

#include <QTest>

using namespace vemra::host::platform;
using vemra::testing::NotificationServer;

class TestLinuxNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void clickOnANotificationOpensItsRoom();

private:
    NotificationServer m_server;
};

void TestLinuxNotifier::initTestCase()
{
    // Skipping in initTestCase() skips the test functions of the class too, so they never run
    // without a server.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a session bus: run the tests through scripts/test (dbus-run-session)");
    QVERIFY(m_server.start());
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
    // Calls arrive through the event loop, and the checks below index into the list, so both must
    // be there first.
    QTRY_COMPARE(m_server.calls.size(), 2u);
    QCOMPARE(m_server.calls[0].appName, QStringLiteral("VEMRA"));
    QCOMPARE(m_server.calls[0].summary, QStringLiteral("Аня"));
    QCOMPARE(m_server.calls[0].body, QStringLiteral("&lt;b&gt;hi&lt;/b&gt; &amp; bye")); // never read as markup
    QVERIFY(m_server.calls[0].actions.contains(QStringLiteral("default")));
    QVERIFY(!m_server.calls[0].hints.contains(QStringLiteral("image-path")));
    QCOMPARE(m_server.calls[1].hints.value(QStringLiteral("image-path")).toString(),
        QStringLiteral("file:///tmp/vemra-toast-1-2.png"));
    QTest::qWait(100); // the ids come back asynchronously

    QVERIFY(m_server.invokeAction(999, "default")); // another program's notification
    QVERIFY(m_server.invokeAction(102, "default"));
    // Must come before the click on 101, as the test is that closing drops the callback.
    QVERIFY(m_server.closed(101, 2)); // dismissed, never clicked
    QVERIFY(m_server.invokeAction(101, "default"));
    QTRY_COMPARE(shown, QStringList { "window" });
    // Gives a wrong callback time to run; an empty list checked at once would prove nothing.
    QTest::qWait(100);
    QCOMPARE(clicked, QStringList {}); // the first was closed before its click
    QCOMPARE(shown, QStringList { "window" });
}

VEMRA_TEST_GUILESS_MAIN(TestLinuxNotifier)
#include "tst_linux_notifier.moc"
