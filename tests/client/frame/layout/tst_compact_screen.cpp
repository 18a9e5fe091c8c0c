// The compact layout in the root view against the local service: the switch across 768 pixels
// (a text channel kept or dropped by the start rule), the server list and a server's page, the room
// overlay and its way back, the tab bar's badges, the notifications page (a friend request and a
// server invitation answered from it) and the profile tab. Pictures in both languages go to the
// test artefacts.

#include "devservice_process.h"
#include "frame/client_root.h"
#include "net/token_store.h"
#include "qml_window.h"
#include "service_clients.h"
#include "service_support.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views_plugin.h"

#include <QNetworkProxy>
#include <QQuickItem>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;
using namespace vemra::client::net::test;

namespace {

void postAs(const DevServiceProcess& service, const QString& path, const ServiceAccount& as)
{
    int status = 0;
    vemra::client::test::exchange(service.baseUrl() + path, "POST", {}, as.root->tokens()->token(), &status);
    QCOMPARE(status, 200);
}

void makeFriends(const DevServiceProcess& service, const ServiceAccount& a, const ServiceAccount& b)
{
    postAs(service, "/api/users/" + b.id() + "/friend-request", a);
    postAs(service, "/api/users/" + a.id() + "/friend-request/accept", b);
}

void resizeView(QmlWindow& view, QSize size)
{
    view.window.resize(size);
    view.item->setSize(size);
}

} // namespace

class TestCompactScreen : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    SignedInAccounts account { m_service };

private Q_SLOTS:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    // A window made narrow while a text channel is open starts the compact screen on the server
    // list with nothing selected; made wide again, the wide screen comes back.
    void switchAcross768()
    {
        auto me = account("width");
        AppStore* store = me->root->store();
        QmlWindow view(QStringLiteral("compact"));
        QVERIFY(view.load(me->root.get(), "Main { }", QSize(1280, 760)));
        QTRY_VERIFY(!store->state().activeRoom.isEmpty());
        QTRY_VERIFY(view.shown(QStringLiteral("mainScreen")));
        const QString serverId = store->state().activeServerId;

        resizeView(view, QSize(700, 760));
        QTRY_VERIFY(view.shown(QStringLiteral("compactScreen")));
        QVERIFY(!view.find(QStringLiteral("mainScreen")));
        QCOMPARE(store->state().activeRoom, QString());
        QCOMPARE(store->state().activeServerId, QString());
        QVERIFY(store->compactLayout());
        QTRY_VERIFY(view.shown(QStringLiteral("compactServer_") + serverId));
        QVERIFY(!view.find(QStringLiteral("roomOverlay"))->isVisible());

        resizeView(view, QSize(1280, 760));
        QTRY_VERIFY(view.shown(QStringLiteral("mainScreen")));
        QVERIFY(!view.find(QStringLiteral("compactScreen")));
        QTRY_VERIFY(!store->compactLayout()); // the compact screen goes at the end of the turn
    }

    // The server list, a server's page, a channel sliding in and back out; the member sheet.
    void serverPagesAndRoomOverlay_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << "ru";
        QTest::newRow("en") << "en";
    }
    void serverPagesAndRoomOverlay()
    {
        QFETCH(QString, language);
        auto me = account("pages");
        me->root->setLanguage(language);
        AppStore* store = me->root->store();
        QmlWindow view(QStringLiteral("compact"));
        QVERIFY(view.load(me->root.get(), "Main { }", QSize(420, 760)));
        QTRY_COMPARE(store->state().servers->size(), 1u);
        const ServerPtr server = store->state().servers->front();
        // A new account's first server opens at its first channel when it is made after the
        // compact screen started; then back to the list.
        if (!store->state().activeRoom.isEmpty()) {
            QTRY_VERIFY(view.find(QStringLiteral("roomOverlay"))->isVisible());
            QMetaObject::invokeMethod(view.item->findChild<QObject*>(QStringLiteral("compactModel")), "closeRoom");
        }
        QTRY_VERIFY(!view.find(QStringLiteral("roomOverlay"))->isVisible());
        const QString entry = QStringLiteral("compactServer_") + server->id;
        QTRY_VERIFY(view.shown(entry));
        QCOMPARE(view.texts(entry).last(),
            QStringLiteral("2 ")
                + (language == QLatin1String("en") ? QStringLiteral("channels") : QStringLiteral("каналов")));
        QVERIFY(view.shown(QStringLiteral("compactTab_channels")));
        view.grab(QStringLiteral("compact_server_list_") + language);

        // A tap opens the page; the active server stays what it was.
        const QString activeBefore = store->state().activeServerId;
        view.click(entry);
        QTRY_VERIFY(view.shown(QStringLiteral("compactServerPage")));
        QCOMPARE(store->state().activeServerId, activeBefore);
        QCOMPARE(view.text(QStringLiteral("pageSubtitle")),
            language == "en" ? QStringLiteral("1 text · 1 voice") : QStringLiteral("1 текстовых · 1 голосовых"));
        QVERIFY(view.shown(QStringLiteral("compactServerSettings"))); // the owner
        view.grab(QStringLiteral("compact_server_page_") + language);

        // A text channel opens at once over everything; back returns to the page.
        const ChannelRecord* text = nullptr;
        for (const ChannelRecord& c : *server->channels)
            if (c.type == QLatin1String("text"))
                text = &c;
        QVERIFY(text);
        view.click(QStringLiteral("compactChannel_") + text->id);
        QTRY_COMPARE(store->state().activeRoom, text->id);
        QTRY_VERIFY(view.shown(QStringLiteral("roomOverlay")));
        QTRY_COMPARE(view.find(QStringLiteral("roomOverlay"))->x(), 0.0);
        QTRY_VERIFY(view.find(QStringLiteral("roomView"))->property("item").value<QObject*>());
        view.grab(QStringLiteral("compact_room_") + language);
        QMetaObject::invokeMethod(
            view.find(QStringLiteral("roomView"))->property("item").value<QObject*>(), "backRequested");
        QTRY_COMPARE(store->state().activeRoom, QString());
        QTRY_VERIFY(!view.find(QStringLiteral("roomOverlay"))->isVisible());
        QVERIFY(view.shown(QStringLiteral("compactServerPage")));

        // The member sheet opens over the page and closes.
        view.click(QStringLiteral("compactMembers"));
        QTRY_VERIFY(view.shown(QStringLiteral("memberSheetBox")));
        view.click(QStringLiteral("memberSheetClose"));
        QTRY_VERIFY(!view.shown(QStringLiteral("memberSheetBox")));

        view.click(QStringLiteral("pageBack"));
        QTRY_VERIFY(view.shown(QStringLiteral("compactServerList")));

        // The profile tab: its language row switches the language.
        view.click(QStringLiteral("compactTab_profile"));
        QTRY_VERIFY(view.shown(QStringLiteral("compactProfilePage")));
        view.grab(QStringLiteral("compact_profile_") + language);
        view.click(QStringLiteral("languageRow"));
        QTRY_COMPARE(store->state().language, language == "en" ? QStringLiteral("ru") : QStringLiteral("en"));
    }

    // The notifications page: a friend request and a server invitation counted on the tabs,
    // listed, filtered; accepting the request, then entering the server from its invitation, which
    // opens the server's page on the channels tab.
    void notifications()
    {
        auto me = account("bell");
        auto owner = account("host");
        auto stranger = account("knock");
        makeFriends(m_service, *owner, *me);
        const ServerPtr club = await(owner->root->servers()->createServer(QStringLiteral("Club")));
        QVERIFY(club);
        const vemra::client::net::ApiResult invited
            = awaitApi(owner->root->api().inviteToServer(me->id(), QJsonObject { { QStringLiteral("id"), club->id } }));
        QVERIFY2(invited, qPrintable(describe(invited)));
        postAs(m_service, "/api/users/" + me->id() + "/friend-request", *stranger);

        AppStore* store = me->root->store();
        QmlWindow view(QStringLiteral("compact"));
        QVERIFY(view.load(me->root.get(), "Main { }", QSize(420, 760)));
        QTRY_VERIFY(view.shown(QStringLiteral("compactTabBar")));
        QTRY_COMPARE(store->state().friendRequests->size(), 1u);
        QTRY_COMPARE(store->state().serverInvites->size(), 1u);
        QTRY_COMPARE(view.text(QStringLiteral("tabBadge_notifications")), QStringLiteral("2"));
        QCOMPARE(view.text(QStringLiteral("tabBadge_friends")), QStringLiteral("1"));

        view.click(QStringLiteral("compactTab_notifications"));
        QTRY_VERIFY(view.shown(QStringLiteral("notificationsPage")));
        QTRY_VERIFY(view.shown(QStringLiteral("request_") + stranger->id()));
        QVERIFY(view.shown(QStringLiteral("invitationsSection")));
        QVERIFY(view.shown(QStringLiteral("serversDot")));
        QVERIFY(!view.shown(QStringLiteral("allDot")));
        QCOMPARE(view.text(QStringLiteral("pageSubtitle")), QStringLiteral("2 новых"));
        view.grab(QStringLiteral("compact_notifications_ru"));

        // "Серверы" leaves the requests out.
        view.click(QStringLiteral("filterServers"));
        QTRY_VERIFY(!view.shown(QStringLiteral("requestsSection")));
        QVERIFY(view.shown(QStringLiteral("invitationsSection")));
        view.click(QStringLiteral("filterAll"));
        QTRY_VERIFY(view.shown(QStringLiteral("requestsSection")));

        view.click(view.find(QStringLiteral("request_") + stranger->id())
                       ->findChild<QQuickItem*>(QStringLiteral("acceptRequest")));
        QTRY_VERIFY(store->state().friendRequests->empty());
        QTRY_VERIFY(!view.shown(QStringLiteral("requestsSection")));

        const QString invitationId = store->state().serverInvites->front().value("id").toString();
        view.click(view.find(QStringLiteral("invitation_") + invitationId)
                       ->findChild<QQuickItem*>(QStringLiteral("acceptInvitation")));
        QTRY_COMPARE(store->state().activeServerId, club->id);
        QTRY_VERIFY(view.shown(QStringLiteral("compactServerPage")));
        QVERIFY(view.find(QStringLiteral("compactTab_channels")));
        QCOMPARE(view.find(QStringLiteral("compactScreen"))->property("tab").toString(), QStringLiteral("channels"));

        // The joined server opens at its first channel, whose room slides over the screen (tab bar
        // included); back from it, then nothing is left: the quiet state.
        QTRY_VERIFY(!store->state().activeRoom.isEmpty());
        QTRY_VERIFY(view.find(QStringLiteral("roomOverlay"))->isVisible());
        QMetaObject::invokeMethod(view.item->findChild<QObject*>(QStringLiteral("compactModel")), "closeRoom");
        QTRY_VERIFY(!view.find(QStringLiteral("roomOverlay"))->isVisible());
        view.click(QStringLiteral("compactTab_notifications"));
        QTRY_VERIFY(view.shown(QStringLiteral("allQuiet")));
        QCOMPARE(view.text(QStringLiteral("tabBadge_notifications")), QString());
    }
};

VEMRA_TEST_MAIN(TestCompactScreen)
#include "tst_compact_screen.moc"
