/*
 * Checks the tray icon from both sides: what the program registers on the session bus, and what
 * its menu and clicks do. The first test needs no bus and covers a missing icon. The second plays
 * the desktop panel with a watcher object in its own thread, creates the tray against it, then
 * triggers menu entries and emits activation signals while two counters record which callback ran.
 */
#include "test_main.h"
#include "app_icon.h"
#include "tray.h"

#include <QApplication>
#include <QDBusConnection>
#include <QMenu>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>

// A status-notifier host on a private session bus, as desktop panels provide one: with it the
// desktop has a tray, and the program's tray icon registers with it.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList items;
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) { items << service; }
    void RegisterStatusNotifierHost(const QString&) { }
};

class TestTray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noIconMeansNoTrayAndNoError();
    void trayWithItsMenu();
};

void TestTray::noIconMeansNoTrayAndNoError()
{
    QString error;
    // A null icon yields no tray yet leaves the error text empty, so a caller can tell this case
    // from a failure.
    QVERIFY(!vemra::host::Tray::create(QIcon(), { [] {}, [] {} }, &error));
    QVERIFY(error.isEmpty());
}

void TestTray::trayWithItsMenu()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs a display and a session bus: run the tests through scripts/test");
    // The panel answers from its own thread: the toolkit asks it synchronously.
    QThread panel;
    panel.start();
    StatusNotifierWatcher watcher;
    watcher.moveToThread(&panel);
    // Declared after the thread and the watcher, so it runs before either is destroyed: the thread
    // has ended by the time its object goes away.
    const auto stopPanel = qScopeGuard([&] {
        panel.quit();
        panel.wait();
    });
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"));
    // The object is exported before the service name is claimed, so whoever sees the name appear
    // can already call it.
    QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this Qt build does not use status-notifier trays");

    int opened = 0;
    int quits = 0;
    QString error;
    const auto tray
        = vemra::host::Tray::create(vemra::host::applicationIcon(), { [&] { ++opened; }, [&] { ++quits; } }, &error);
    QVERIFY2(tray, qPrintable(error));
    // Registration comes in over the bus on the panel's thread, hence the polling instead of a
    // single comparison.
    QTRY_COMPARE(watcher.items.size(), 1);
    QCOMPARE(tray->icon()->toolTip(), QStringLiteral("VEMRA"));
    QVERIFY(tray->icon()->isVisible());

    const QList<QAction*> entries = tray->menu()->actions();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0]->objectName(), QStringLiteral("open"));
    QCOMPARE(entries[0]->text(), QStringLiteral("Открыть VEMRA"));
    QCOMPARE(entries[1]->objectName(), QStringLiteral("quit"));
    QCOMPARE(entries[1]->text(), QStringLiteral("Выход"));
    QVERIFY(entries[0]->isEnabled() && entries[1]->isEnabled());
    QVERIFY(entries[0]->shortcut().isEmpty() && entries[1]->shortcut().isEmpty());

    // The counts run on: the menu entry makes opened 1, single and middle clicks leave it there,
    // the double click makes it 2, and quitting must not change it.
    entries[0]->trigger();
    QCOMPARE(opened, 1);
    Q_EMIT tray->icon()->activated(QSystemTrayIcon::Trigger); // a single click does nothing
    Q_EMIT tray->icon()->activated(QSystemTrayIcon::MiddleClick);
    QCOMPARE(opened, 1);
    Q_EMIT tray->icon()->activated(QSystemTrayIcon::DoubleClick);
    QCOMPARE(opened, 2);
    entries[1]->trigger();
    QCOMPARE(quits, 1);
    QCOMPARE(opened, 2);
}

VEMRA_TEST_MAIN(TestTray)
#include "tst_tray.moc"
