/*
 * Closes, hides, minimises and shows a window, then looks at what the shell did about it. Each
 * test builds its own Running, which joins a Shell to a host fixture and waits until the window is
 * exposed. The outcome is read from the window's state, the events and notices the fixture
 * recorded, and the exit codes passed to quit. The order of events is part of what is checked.
 */
#include "test_main.h"
#include "host_fixture.h"
#include "main_window.h"
#include "shell.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace vemra::host;
using vemra::host::test::HostFixture;

// The main window's close, hide and show behaviour, on a real window of the offscreen platform.
class TestShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowHasItsFixedGeometry();
    void closeWithTrayHidesAndAnnounces();
    void hidingWithoutATrayIsToldOnce();
    void nearMissBehaviourStillHides();
    void closeWithExitClosesTheLastWindow();
    void showBringsBackAMinimisedWindow();
    void secondStartHandsOverTheInvite_data();
    void secondStartHandsOverTheInvite();

private:
    // The host stands before the shell because the shell is built from its parts; members are made
    // in this order and destroyed in reverse.
    struct Running {
        HostFixture host;
        Shell shell { host.state, host.bridge, host.platform, host.hotkeys, QStringLiteral("/opt/vemra/bin/vemra") };
        std::vector<int> quits;
        Running()
        {
            // Records the exit code in place of ending the program, so a test can go on after the
            // shell has asked to quit.
            shell.quit = [this](int code) { quits.push_back(code); };
            QString error;
            // A constructor can't return a failure, and no test makes sense without a window, so
            // the whole program stops here.
            if (!shell.createWindow(QUrl(), &error))
                qFatal("window: %s", qPrintable(error));
            QVERIFY(QTest::qWaitForWindowExposed(shell.window()));
        }
        // Names in order of arrival, without their payloads.
        QStringList eventNames() const
        {
            QStringList names;
            for (const auto& [name, payload] : host.events)
                names << name;
            return names;
        }
    };
};

void TestShell::windowHasItsFixedGeometry()
{
    Running app;
    QCOMPARE(app.shell.window()->objectName(), QStringLiteral("main"));
    QCOMPARE(app.shell.window()->title(), QStringLiteral("VEMRA"));
    QCOMPARE(app.shell.window()->size(), QSize(1280, 800));
    QCOMPARE(app.shell.window()->minimumSize(), QSize(900, 600));
    QVERIFY(app.shell.window()->isVisible());
}

void TestShell::closeWithTrayHidesAndAnnounces()
{
    Running app;
    // close() returns false because the close was refused: the window is hidden and lives on.
    QVERIFY(!app.shell.window()->close());
    QVERIFY(!app.shell.window()->isVisible());
    QCOMPARE(app.eventNames(), QStringList { "vemra-window-hidden" });
    // A request to quit may come through the event loop, as closeWithExitClosesTheLastWindow()
    // allows for, so a late one gets time to show up.
    QTest::qWait(50);
    QVERIFY(app.quits.empty());

    app.shell.showMainWindow();
    QVERIFY(app.shell.window()->isVisible());
    QCOMPARE(app.eventNames(), (QStringList { "vemra-window-hidden", "vemra-window-shown" }));
}

void TestShell::hidingWithoutATrayIsToldOnce()
{
    Running app; // the offscreen desktop has no tray
    app.shell.window()->close();
    QCOMPARE(app.host.notifier->shown.size(), size_t(1));
    QCOMPARE(app.host.notifier->shown[0].title, QStringLiteral("VEMRA продолжает работать"));
    QVERIFY(app.host.notifier->shown[0].body.contains(QStringLiteral("запустите VEMRA ещё раз")));

    // A click on the notice brings the window back; later hides say nothing more.
    app.host.notifier->onClicked(QString());
    QVERIFY(app.shell.window()->isVisible());
    // The notice is counted per run, not per hide: this second hide must leave the count at one.
    app.shell.window()->close();
    QVERIFY(!app.shell.window()->isVisible());
    QCOMPARE(app.host.notifier->shown.size(), size_t(1));
}

void TestShell::nearMissBehaviourStillHides()
{
    Running app;
    // The value is matched with its case, so "Exit" is not "exit" and the window keeps hiding.
    app.host.bridge.invoke(
        QStringLiteral("set_close_behavior"), { { QStringLiteral("behavior"), QStringLiteral("Exit") } });
    app.shell.window()->close();
    QVERIFY(!app.shell.window()->isVisible());
    QCOMPARE(app.eventNames(), QStringList { "vemra-window-hidden" });
}

void TestShell::closeWithExitClosesTheLastWindow()
{
    Running app;
    app.host.bridge.invoke(
        QStringLiteral("set_close_behavior"), { { QStringLiteral("behavior"), QStringLiteral("exit") } });
    // True this time: the close went through, in contrast to the hiding tests.
    QVERIFY(app.shell.window()->close());
    QVERIFY(!app.shell.window()->isVisible());
    // Quitting follows the close with some delay, hence the polling. The comparison also demands a
    // single call with code 0.
    QTRY_COMPARE(app.quits, std::vector<int> { 0 });
    // A window that really closes must not be announced as hidden.
    QVERIFY(app.host.events.empty());
}

void TestShell::showBringsBackAMinimisedWindow()
{
    Running app;
    app.shell.window()->showMinimized();
    // The platform may report the new state later, and showing the window too early would test
    // nothing.
    QTRY_VERIFY(app.shell.window()->windowStates() & Qt::WindowMinimized);
    app.shell.showMainWindow();
    QVERIFY(!(app.shell.window()->windowStates() & Qt::WindowMinimized));
    QVERIFY(app.shell.window()->isVisible());
    QTRY_VERIFY(app.shell.window()->isActive());
    // Minimising is not hiding, so no "vemra-window-hidden" comes first.
    QCOMPARE(app.eventNames(), QStringList { "vemra-window-shown" });
}

void TestShell::secondStartHandsOverTheInvite_data()
{
    QTest::addColumn<QStringList>("arguments");
    // An invalid QVariant means that no deep link event is expected.
    QTest::addColumn<QVariant>("deepLink");
    // Slashes at the end are cut: "abc///" hands over "abc". The next two rows have nothing left
    // after the cut and count as no invite.
    QTest::newRow("code with slashes") << QStringList { "vemra", "vemra://invite/abc///" } << QVariant("abc");
    QTest::newRow("bare prefix") << QStringList { "vemra", "vemra://invite/" } << QVariant();
    QTest::newRow("only slashes") << QStringList { "vemra", "vemra://invite////" } << QVariant();
    QTest::newRow("no arguments") << QStringList { "vemra" } << QVariant();
    // The first argument with the prefix settles it, even when its code is empty, so "xyz" is not
    // used. scanStartupInvite(), tested in tst_startup.cpp, goes on to the next one instead.
    QTest::newRow("first match only") << QStringList { "vemra", "vemra://invite/", "vemra://invite/xyz" } << QVariant();
    // The code is passed on as written; decoding would turn "%41b" into "Ab".
    QTest::newRow("other arguments first")
        << QStringList { "vemra", "--data-dir", "/tmp/x", "vemra://invite/%41b" } << QVariant("%41b");
    QTest::newRow("prefix is case-sensitive") << QStringList { "vemra", "VEMRA://invite/abc" } << QVariant();
}

void TestShell::secondStartHandsOverTheInvite()
{
    QFETCH(QStringList, arguments);
    QFETCH(QVariant, deepLink);
    Running app;
    app.shell.window()->close(); // to the tray
    // Drops the event from the close above, so that the lists below hold just what the second
    // start caused.
    app.host.events.clear();

    app.shell.handleSecondStart(arguments, QStringLiteral("/home/u"));
    QVERIFY(app.shell.window()->isVisible());
    if (deepLink.isValid()) {
        // The link must come before the window is shown, and the window is shown with or without a
        // link.
        QCOMPARE(app.eventNames(), (QStringList { "vemra-deep-link", "vemra-window-shown" }));
        QCOMPARE(app.host.events[0].second, QJsonValue(deepLink.toString()));
    } else {
        QCOMPARE(app.eventNames(), QStringList { "vemra-window-shown" });
    }
}

VEMRA_TEST_MAIN(TestShell)
#include "tst_shell.moc"
