// The friend page and the own status in the user panel, loaded offscreen over client roots that
// talk to the real local service: what the page shows, how clicks and keys drive it, and what the
// other users see of the own status.

#include "account/session.h"
#include "community/community_actions.h"
#include "devservice_process.h"
#include "frame/client_root.h"
#include "http_test_server.h"
#include "net/api.h"
#include "qml_window.h"
#include "service_clients.h"
#include "service_support.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views_plugin.h"

#include <QDir>
#include <QJsonArray>
#include <QNetworkProxy>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vemra::client;
using namespace vemra::client::testing;
using namespace vemra::client::net::test;
using vemra::client::net::ApiResult;
using vemra::client::test::awaitDone;

class TestFriendsView : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    SignedInAccounts account { m_service };

    // `from` asks, `to` accepts; both through their own clients.
    static void befriend(ServiceAccount& from, ServiceAccount& to)
    {
        QVERIFY(awaitApi(from.root->api().sendFriendRequest(to.id())).ok());
        QVERIFY(awaitApi(to.root->api().acceptFriendRequest(from.id())).ok());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    // Markup in a friend's name, custom status or game is shown as typed: nothing renders as rich
    // text, and a picture tag fetches nothing (it would tell a stranger's server who looked).
    void hostileTextsShowAsTheyAre()
    {
        HttpTestServer watcher;
        QVERIFY(watcher.start());
        auto me = account("anna");
        auto eve = account("<u>Eve</u>");
        befriend(*me, *eve);
        const QString picture = QStringLiteral("<img src=\"%1/leak.png\">").arg(watcher.baseUrl());
        eve->root->community()->setMyActivity(picture);

        QmlWindow page(QStringLiteral("friends_view"));
        QVERIFY(page.load(me->root.get(), "FriendsView { }", QSize(900, 600)));
        const QString row = "friendRow_" + eve->id();
        QTRY_VERIFY_WITH_TIMEOUT(page.shown(row), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            itemNamed(page.find(row), "friendStatus")->property("text").toString().contains(picture), 15000);
        QCOMPARE(itemNamed(page.find(row), "friendName")->property("text").toString(), eve->name());
        page.grab("friends-hostile");
        QTest::qWait(300);
        QCOMPARE(watcher.requests().size(), 0);
        // Every text element of the page shows its text as it is (a field's own placeholder holds
        // the view's fixed wording and is left to the field).
        QStringList notPlain;
        int texts = 0;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->inherits("QQuickText") && !item->inherits("QQuickPlaceholderText")) {
                ++texts;
                if (item->property("textFormat").toInt() != 0)
                    notPlain << QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(':')
                            + item->property("text").toString();
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(page.window.contentItem());
        QVERIFY(texts > 5);
        QVERIFY2(notPlain.isEmpty(), qPrintable(notPlain.join(QStringLiteral(" | "))));
    }

    void friendPage()
    {
        auto me = account("anna");
        auto bob = account("bob");
        auto carl = account("carl");
        auto dora = account("dora");
        befriend(*me, *bob);
        QVERIFY(awaitApi(carl->root->api().sendFriendRequest(me->id())).ok());

        QmlWindow page(QStringLiteral("friends_view"));
        QVERIFY(page.load(me->root.get(), "FriendsView { }", QSize(900, 600)));
        // The page refreshes at once: the friend and the request arrive without any other refresh.
        const QString bobRow = "friendRow_" + bob->id();
        QTRY_VERIFY_WITH_TIMEOUT(page.shown(bobRow), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(page.shown("tabBadge_requests"), 15000);
        QVERIFY(!page.shown("tabBadge_all"));
        QCOMPARE(page.text("allHeading"), "Все друзья — 1");
        QCOMPARE(itemNamed(page.find(bobRow), "friendName")->property("text").toString(), bob->name());
        // Bob is connected: online, then do-not-disturb once he says so.
        QTRY_COMPARE_WITH_TIMEOUT(
            itemNamed(page.find(bobRow), "friendStatus")->property("text").toString(), QStringLiteral("в сети"), 15000);
        bob->root->community()->setMyStatus("dnd");
        QTRY_COMPARE_WITH_TIMEOUT(itemNamed(page.find(bobRow), "friendStatus")->property("text").toString(),
            QStringLiteral("не беспокоить"), 15000);
        page.grab("friends-all");

        // The filter: a part of the name in other case keeps the row; no match shows the hint.
        page.click(page.find("friendFilter"));
        page.type(bob->name().mid(1, 2).toUpper());
        QVERIFY(page.shown(bobRow));
        page.type("zz");
        QTRY_VERIFY(page.shown("nobodyFound"));
        QVERIFY(!page.shown(bobRow));
        for (int i = 0; i < 4; ++i)
            page.key(Qt::Key_Backspace);
        QTRY_VERIFY(page.shown(bobRow));
        QVERIFY(!page.shown("nobodyFound"));

        // Hovering shows the row's actions; the message button opens the conversation, not the profile.
        QVERIFY(!page.shown("messageButton"));
        page.hover(page.find(bobRow));
        QTRY_VERIFY(page.shown("messageButton"));
        page.click(page.find("messageButton"));
        QCOMPARE(me->root->store()->state().activeRoom, dmRoomId(me->id(), bob->id()));
        QCOMPARE(me->root->store()->state().viewProfileId, QString());
        // A click on the row elsewhere opens the profile.
        page.click(itemNamed(page.find(bobRow), "friendName"));
        QCOMPARE(me->root->store()->state().viewProfileId, bob->id());
        me->root->store()->setViewProfileId(QString());
        // Keys: Tab reaches the row, Enter opens the profile.
        page.find(bobRow)->forceActiveFocus();
        page.key(Qt::Key_Return);
        QCOMPARE(me->root->store()->state().viewProfileId, bob->id());
        me->root->store()->setViewProfileId(QString());

        // Requests: Carl's, accepted; the badge goes and the empty state shows.
        page.click(page.find("tab_requests"));
        QVERIFY(page.shown("requestsPage"));
        QVERIFY(!page.shown("allPage"));
        const QString carlRow = "requestRow_" + carl->id();
        QVERIFY(page.shown(carlRow));
        QCOMPARE(page.text("requestsHeading"), "Входящие запросы — 1");
        page.grab("friends-requests");
        page.click(itemNamed(page.find(carlRow), "acceptButton"));
        QTRY_VERIFY_WITH_TIMEOUT(page.shown("noRequests"), 15000);
        QVERIFY(!page.shown("tabBadge_requests"));
        page.click(page.find("tab_all"));
        QTRY_VERIFY(page.shown("friendRow_" + carl->id()));
        QCOMPARE(page.text("allHeading"), "Все друзья — 2");
        // Online first: Bob (connected) above Carl only if Carl is not; both are, so by name.
        const QQuickItem* bobItem = page.find(bobRow);
        const QQuickItem* carlItem = page.find("friendRow_" + carl->id());
        QVERIFY(bobItem->y() < carlItem->y());

        // Removing asks first; "Отмена" keeps the friend, the confirmation removes him.
        page.hover(page.find("friendRow_" + carl->id()));
        QTRY_VERIFY(itemNamed(page.find("friendRow_" + carl->id()), "removeButton")->isVisible());
        page.click(itemNamed(page.find("friendRow_" + carl->id()), "removeButton"));
        QTRY_VERIFY(page.shown("confirmRemoveText"));
        QCOMPARE(page.text("confirmRemoveText"), "Вы уверены, что хотите удалить " + carl->name() + "?");
        // The row's buttons act alone: the row's own click (the profile) does not fire with them.
        QCOMPARE(me->root->store()->state().viewProfileId, QString());
        page.grab("friends-confirm-remove");
        page.click(page.find("confirmRemoveNo"));
        QTRY_VERIFY(!page.shown("confirmRemoveText"));
        QVERIFY(page.shown("friendRow_" + carl->id()));
        page.hover(page.find("friendRow_" + carl->id()));
        QTRY_VERIFY(itemNamed(page.find("friendRow_" + carl->id()), "removeButton")->isVisible());
        page.click(itemNamed(page.find("friendRow_" + carl->id()), "removeButton"));
        QTRY_VERIFY(page.shown("confirmRemoveYes"));
        page.click(page.find("confirmRemoveYes"));
        QTRY_VERIFY_WITH_TIMEOUT(!page.find("friendRow_" + carl->id()), 15000);
        const ApiResult carlsFriends = awaitApi(carl->root->api().getFriends());
        QVERIFY(carlsFriends.ok());
        QVERIFY(carlsFriends.object().value("friends").toArray().isEmpty());

        // Adding: the own name in other case is refused; Enter submits; a request clears the input.
        page.click(page.find("tab_add"));
        QVERIFY(page.shown("addPage"));
        QVERIFY(!page.find("addButton")->isEnabled());
        page.click(page.find("addField"));
        page.type(me->name().toUpper());
        QVERIFY(page.find("addButton")->isEnabled());
        page.key(Qt::Key_Return);
        QTRY_COMPARE(page.text("addOutcome"), QStringLiteral("Нельзя добавить самого себя."));
        QCOMPARE(page.text("addField"), me->name().toUpper());
        page.find("addField")->setProperty("text", "no-such-user");
        page.click(page.find("addButton"));
        QTRY_COMPARE_WITH_TIMEOUT(page.text("addOutcome"), QStringLiteral("Пользователь не найден."), 15000);
        page.find("addField")->setProperty("text", dora->name());
        page.key(Qt::Key_Enter);
        QTRY_COMPARE_WITH_TIMEOUT(
            page.text("addOutcome"), "Запрос отправлен пользователю " + dora->name() + "!", 15000);
        QCOMPARE(page.text("addField"), QString());
        page.grab("friends-add");
        const ApiResult dorasRequests = awaitApi(dora->root->api().getFriendRequests());
        QCOMPARE(dorasRequests.object().value("requests").toArray().size(), 1);
        // The outcome line goes four seconds after the attempt.
        QVERIFY(page.shown("addOutcome"));
        QTRY_VERIFY_WITH_TIMEOUT(!page.shown("addOutcome"), 8000);
        page.find("addField")->setProperty("text", dora->name());
        page.key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(page.text("addOutcome"), "Запрос " + dora->name() + " уже отправлен ранее!", 15000);

        // In English the page speaks English.
        me->root->setLanguage("en");
        QCOMPARE(page.text("addOutcome"), "Request " + dora->name() + " was already sent earlier!");
        page.click(page.find("tab_all"));
        QCOMPARE(page.text("allHeading"), "All Friends — 1");
        me->root->setLanguage("ru");

        // Without friends: the empty state, whose button opens the add tab.
        QVERIFY(awaitDone(me->root->community()->removeFriend(bob->id())));
        QTRY_VERIFY(page.shown("noFriends"));
        QVERIFY(!page.shown("friendFilter"));
        page.grab("friends-empty");
        page.click(page.find("goToAdd"));
        QVERIFY(page.shown("addPage"));
    }

    // The refresh runs while the page is on screen and someone is signed in: lists that went
    // stale while the page was hidden are fetched again as soon as it shows, not a period later.
    void refreshFollowsThePageAndTheSession()
    {
        auto me = account("eve");
        auto fred = account("fred");
        QVERIFY(awaitApi(fred->root->api().sendFriendRequest(me->id())).ok());
        QmlWindow page(QStringLiteral("friends_view"));
        QVERIFY(page.load(me->root.get(), "FriendsView { }", QSize(800, 500)));
        QObject* model = page.item->findChild<QObject*>("friendsModel");
        QVERIFY(model);
        QVERIFY(model->property("refreshing").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(page.shown("tabBadge_requests"), 15000);

        page.item->setVisible(false);
        QVERIFY(!model->property("refreshing").toBool());
        // Refreshes already on their way (the service's friend-change news brings one) end first.
        QTest::qWait(1000);
        AppState stale = me->root->store()->state();
        stale.friendRequests = emptyList<FriendRequestEntry>();
        me->root->store()->apply(stale);
        QTest::qWait(300);
        QVERIFY(me->root->store()->state().friendRequests->empty());
        page.item->setVisible(true);
        QVERIFY(model->property("refreshing").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(page.shown("tabBadge_requests"), 15000);
        QCOMPARE(me->root->store()->state().friendRequests->size(), 1u);

        me->root->session()->signOut();
        QTRY_VERIFY(!me->root->store()->state().currentUser);
        QVERIFY(!model->property("refreshing").toBool());
    }

    void ownStatusInTheUserPanel()
    {
        auto me = account("gina");
        auto friendOfMine = account("hugo");
        befriend(*me, *friendOfMine);
        const auto seenByFriend = [&] { return friendOfMine->root->store()->state().userStatuses->value(me->id()); };

        QmlWindow panel(QStringLiteral("friends_view"));
        // The panel at the foot of a sidebar-sized window, as on the main screen.
        QVERIFY(panel.load(me->root.get(), "UserPanel { }", QSize(280, 420)));
        panel.item->setHeight(56);
        panel.item->setY(420 - 56);
        QCOMPARE(panel.text("userName"), me->name());
        QVERIFY(panel.find("signOutButton"));
        QCOMPARE(panel.text("statusLine"), QStringLiteral("в сети"));
        QObject* menu = panel.item->findChild<QObject*>("statusMenu");
        QVERIFY(menu);
        QVERIFY(!menu->property("visible").toBool());

        // The line opens the menu; typing sets the custom status key by key; Enter closes.
        panel.click(panel.find("statusLine"));
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(panel.text("statusMenuHeading"), QStringLiteral("Сменить статус"));
        QCOMPARE(panel.find("customStatusField")->property("placeholderText").toString(),
            QStringLiteral("Кастомный статус (например, в отпуске)"));
        QVERIFY(!panel.shown("clearCustomStatus"));
        QVERIFY(panel.shown("statusTick") && itemNamed(panel.find("statusChoice_online"), "statusTick")->isVisible());
        QVERIFY(!itemNamed(panel.find("statusChoice_dnd"), "statusTick")->isVisible());
        panel.type("aw");
        QCOMPARE(me->root->store()->state().myCustomStatus, QStringLiteral("aw"));
        panel.type("ay");
        QCOMPARE(me->root->store()->state().myCustomStatus, QStringLiteral("away"));
        QVERIFY(panel.shown("clearCustomStatus"));
        panel.grab("user-panel-status-menu");
        panel.key(Qt::Key_Return);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(panel.text("statusLine"), QStringLiteral("«away»"));
        QTRY_COMPARE_WITH_TIMEOUT(seenByFriend().customStatus, QStringLiteral("away"), 15000);

        // At most 60 characters reach the store.
        panel.click(panel.find("statusLine"));
        QTRY_VERIFY(menu->property("opened").toBool());
        panel.type(QString(70, QLatin1Char('x')));
        QCOMPARE(me->root->store()->state().myCustomStatus, QStringLiteral("away") + QString(56, QLatin1Char('x')));
        // "Убрать статус" clears it; the menu stays.
        panel.click(panel.find("clearCustomStatus"));
        QCOMPARE(me->root->store()->state().myCustomStatus, QString());
        QCOMPARE(panel.text("customStatusField"), QString());
        QVERIFY(menu->property("opened").toBool());
        // A press outside closes it.
        QTest::mouseClick(&panel.window, Qt::LeftButton, {}, QPoint(270, 10));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(panel.text("statusLine"), QStringLiteral("в сети"));

        // A game shows while visible; a choice sets the status, closes the menu and moves the tick.
        me->root->community()->setMyActivity("CS2");
        QCOMPARE(panel.text("statusLine"), QStringLiteral("🎮 Играет в CS2"));
        panel.click(panel.find("statusLine"));
        QTRY_VERIFY(menu->property("opened").toBool());
        panel.click(panel.find("statusChoice_dnd"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(me->root->store()->state().myStatus, QStringLiteral("dnd"));
        QCOMPARE(panel.text("statusLine"), QStringLiteral("🎮 Играет в CS2"));
        QTRY_COMPARE_WITH_TIMEOUT(seenByFriend().status, QStringLiteral("dnd"), 15000);
        panel.click(panel.find("statusLine"));
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(itemNamed(panel.find("statusChoice_dnd"), "statusTick")->isVisible());
        QVERIFY(!itemNamed(panel.find("statusChoice_online"), "statusTick")->isVisible());
        // Keys reach the choices too; invisible hides the game.
        panel.find("statusChoice_offline")->forceActiveFocus();
        panel.key(Qt::Key_Return);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(me->root->store()->state().myStatus, QStringLiteral("offline"));
        QCOMPARE(panel.text("statusLine"), QStringLiteral("не в сети"));
        QTRY_COMPARE_WITH_TIMEOUT(seenByFriend().status, QStringLiteral("offline"), 15000);

        // Escape closes; the texts follow the language.
        me->root->setLanguage("en");
        QCOMPARE(panel.text("statusLine"), QStringLiteral("Offline"));
        panel.click(panel.find("statusLine"));
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(panel.text("statusMenuHeading"), QStringLiteral("Set status"));
        panel.grab("user-panel-status-menu-en");
        panel.key(Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
    }
};

VEMRA_TEST_MAIN(TestFriendsView)
#include "tst_friends_view.moc"
