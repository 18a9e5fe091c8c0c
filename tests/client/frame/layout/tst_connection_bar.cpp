// The connection bar on the main screen of a signed-in user whose service cannot be reached: what it
// says in each language, and that it takes its own room above the rail instead of covering it.

#include "frame/client_root.h"
#include "http_test_server.h"
#include "qml_window.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views_plugin.h"
#include "wire/gateway.h"

#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;

class TestConnectionBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lostConnectionIsToldAboveTheScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("told");
        QTest::newRow("ru") << "ru"
                            << "Нет соединения с сервером. Переподключение...";
        QTest::newRow("en") << "en"
                            << "No connection to server. Reconnecting…";
    }
    // No service process is started here: the root is given an address that refuses connections,
    // so the gateway's first attempt fails and the bar has something to tell.
    void lostConnectionIsToldAboveTheScreen()
    {
        QFETCH(QString, language);
        QFETCH(QString, told);
        // Declared before the root, so the data directory is removed only after the root that was
        // given it is destroyed.
        QTemporaryDir dir;
        ClientRoot root(ClientConfig { QUrl(vemra::client::net::test::HttpTestServer::refusingBaseUrl()),
            dir.filePath("data"), nullptr, nullptr });
        root.setLanguage(language);
        QmlWindow view(QStringLiteral("connection_bar"));
        QVERIFY(view.load(&root, "MainScreen { }", QSize(1100, 700)));
        // Nothing has tried to connect yet, so a bar that was visible from the start would fail
        // here.
        QVERIFY(!view.shown("connectionBar"));

        CurrentUser me;
        me.id = QStringLiteral("u1");
        me.name = QStringLiteral("Маша");
        // The user goes straight into the store, since no sign-in could succeed against this
        // address.
        root.store()->setCurrentUser(me);
        root.gateway()->run();
        QTRY_VERIFY(view.shown("connectionBar"));
        QCOMPARE(view.text("connectionText"), told);

        QQuickItem* bar = view.find("connectionBar");
        QQuickItem* rail = view.find("serverRail");
        QVERIFY(rail);
        // A bar laid over the screen would leave the rail at y = 0. The check retries because the
        // layout may settle after the bar appears.
        QTRY_COMPARE(rail->mapToScene(QPointF(0, 0)).y(), bar->height());
        view.grab("offline_" + language);
    }
};

VEMRA_TEST_MAIN(TestConnectionBar)
#include "tst_connection_bar.moc"
