// The DM view model and the message search against the real local service: the partner named by
// the service, a late answer for an earlier room dropped, DMs and server messages found in their
// scopes with their places, a chosen result opening its room, and what a third user cannot see.

#include "devservice_process.h"
#include "messages/message_actions.h"
#include "service_clients.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views/dms/dm_view_model.h"
#include "views/dms/search_model.h"

#include <QJsonArray>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::net::test;

namespace {

QString idOf(ClientRoot& root)
{
    return root.store()->state().currentUser->id;
}

QStringList column(const dms::SearchModel& model, int role)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), role).toString();
    return out;
}

} // namespace

class DmServiceTest : public QObject {
    Q_OBJECT

    DevServiceProcess m_service;

private Q_SLOTS:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }
    void init() { m_service.post("/__test__/reset", {}); }

    void partnerOfTheRoomOnly()
    {
        QTemporaryDir dirA, dirB;
        auto anna = makeServiceRoot(m_service, dirA);
        auto bogdan = makeServiceRoot(m_service, dirB);
        registerUser(m_service, *anna, "Анна", "anna@example.org");
        registerUser(m_service, *bogdan, "Богдан", "bogdan@example.org");
        if (QTest::currentTestFailed())
            return;
        const QString room = dmRoomId(idOf(*anna), idOf(*bogdan));

        dms::DmViewModel model;
        model.setClient(bogdan.get());
        model.setRoomId(room);
        QCOMPARE(model.partnerId(), idOf(*anna));
        QVERIFY(model.loading());
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading(), 15000);
        QVERIFY(model.hasPartner());
        QCOMPARE(model.name(), QStringLiteral("Анна"));

        // The answer for a room left before it came is dropped: the header shows the new room's
        // partner (here: nobody the service knows) and never the old one's.
        model.setRoomId(dmRoomId(idOf(*bogdan), QStringLiteral("nobody")));
        model.setRoomId(room);
        model.setRoomId(dmRoomId(idOf(*bogdan), QStringLiteral("nobody")));
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading(), 15000);
        QTest::qWait(200); // the earlier answers have come back by now
        QVERIFY(!model.hasPartner());
        QCOMPARE(model.name(), QString());

        // Mute belongs to the room.
        model.setRoomId(room);
        QVERIFY(!model.muted());
        model.toggleMuted();
        QVERIFY(model.muted());
        QVERIFY(bogdan->store()->state().mutedRooms->value(room));
    }

    void searchScopesPlacesAndChoosing()
    {
        QTemporaryDir dirA, dirB, dirC;
        auto anna = makeServiceRoot(m_service, dirA);
        auto bogdan = makeServiceRoot(m_service, dirB);
        auto eve = makeServiceRoot(m_service, dirC);
        registerUser(m_service, *anna, "Алла", "anna.search@example.org");
        registerUser(m_service, *bogdan, "Борис", "bogdan.search@example.org");
        registerUser(m_service, *eve, "Ева", "eve@example.org");
        if (QTest::currentTestFailed())
            return;
        const SharedServer shared = shareServer(*anna, *bogdan, "Читальня");
        if (QTest::currentTestFailed())
            return;
        const QString room = dmRoomId(idOf(*anna), idOf(*bogdan));
        QVERIFY(await(anna->messages()->sendMessage(room, "секретный план\nна завтра")));
        const net::ApiResult posted
            = awaitApi(anna->api().sendChannelMessage(shared.textChannelId, QStringLiteral("секретный канал")));
        QVERIFY2(posted.ok(), qPrintable(describe(posted)));

        // A third user reads neither the DM nor finds it.
        const net::ApiResult peek = awaitApi(eve->api().getMessages(room));
        QVERIFY(!peek.ok());
        const net::ApiResult eveFinds = awaitApi(eve->api().searchMessages(QStringLiteral("секрет")));
        QVERIFY(eveFinds.ok());
        QVERIFY(eveFinds.object().value("results").toArray().isEmpty());

        // Bogdan at home: without a server id the service searches his DMs and his servers.
        bogdan->store()->setActiveServer({});
        int asked = 0;
        net::Api* api = &bogdan->api();
        dms::SearchModel search;
        search.attach(bogdan->store(), [&asked, api](QString query, QString serverId) {
            ++asked;
            return api->searchMessages(query, serverId);
        });
        QCOMPARE(search.scope(), QStringLiteral("dm"));
        search.setQuery(QStringLiteral(" с "));
        QCOMPARE(search.phase(), QStringLiteral("short"));
        search.setQuery(QStringLiteral("  СЕКРЕТ "));
        QCOMPARE(search.phase(), QStringLiteral("searching"));
        QTRY_COMPARE_WITH_TIMEOUT(search.phase(), QStringLiteral("done"), 15000);
        QCOMPARE(asked, 1);
        QCOMPARE(column(search, dms::SearchModel::TextRole),
            (QStringList { "секретный канал", "секретный план на завтра" }));
        QCOMPARE(
            column(search, dms::SearchModel::PlaceRole), (QStringList { "Читальня / #общий", "Личные сообщения" }));
        QCOMPARE(column(search, dms::SearchModel::NameRole), (QStringList { "Алла", "Алла" }));

        // The server scope without an active server asks without one; with it, the channel.
        bogdan->store()->setActiveServer(shared.serverId);
        search.setScope(QStringLiteral("server"));
        QTRY_COMPARE_WITH_TIMEOUT(search.phase(), QStringLiteral("done"), 15000);
        QCOMPARE(asked, 2);
        QCOMPARE(column(search, dms::SearchModel::TextRole), QStringList { "секретный канал" });
        QCOMPARE(column(search, dms::SearchModel::PlaceRole), QStringList { "Читальня / #общий" });

        // Choosing the DM result: home, the conversation, the message to scroll to.
        search.setScope(QStringLiteral("dm"));
        QTRY_COMPARE_WITH_TIMEOUT(search.phase(), QStringLiteral("done"), 15000);
        const QString messageId = search.data(search.index(1), dms::SearchModel::IdRole).toString();
        QVERIFY(search.choose(1));
        QCOMPARE(bogdan->store()->state().activeServerId, QString());
        QCOMPARE(bogdan->store()->state().activeRoom, room);
        QCOMPARE(bogdan->store()->state().pendingScrollTo, messageId);

        // After leaving the server its messages are found no more.
        const net::ApiResult left = awaitApi(bogdan->api().leaveServer(shared.serverId));
        QVERIFY2(left.ok(), qPrintable(describe(left)));
        search.setQuery(QStringLiteral("секретный"));
        QTRY_COMPARE_WITH_TIMEOUT(search.phase(), QStringLiteral("done"), 15000);
        QCOMPARE(column(search, dms::SearchModel::TextRole), QStringList { "секретный план на завтра" });
    }
};

VEMRA_TEST_MAIN(DmServiceTest)
#include "tst_dm_service.moc"
