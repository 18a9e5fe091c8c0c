#include "devservice_process.h"
#include "messages/message_actions.h"
#include "service_clients.h"
#include "state/app_store.h"
#include "test_main.h"
#include "wire/gateway.h"

#include <QJsonArray>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::net;
using namespace vemra::client::wire;
using namespace vemra::client::net::test;

namespace {

// What the service saw from one user's gateway sockets, oldest socket first.
struct SocketLog {
    bool open = false;
    QList<QJsonObject> frames;
    QStringList types() const
    {
        QStringList out;
        for (const QJsonObject& f : frames)
            out << f.value("type").toString();
        return out;
    }
};

QList<SocketLog> socketsOf(const DevServiceProcess& service, const QString& userId)
{
    QList<SocketLog> out;
    const QJsonObject answer = service.get("/__test__/gateway/frames?user_id=" + userId);
    for (const QJsonValue& c : answer.value("connections").toArray()) {
        SocketLog log;
        log.open = c.toObject().value("open").toBool();
        for (const QJsonValue& f : c.toObject().value("frames").toArray())
            log.frames << f.toObject();
        out << log;
    }
    return out;
}

// Keepalive pings may fall anywhere between the frames under test.
QStringList withoutPings(QStringList types)
{
    types.removeAll("Ping");
    return types;
}

} // namespace

// The realtime connection against the real local service over a real WebSocket: what the
// service receives, in which order, and that the client catches up with what it missed.
class TestGatewayService : public QObject {
    Q_OBJECT

    DevServiceProcess m_service;

    int m_pairs = 0;

    QString userId(ClientRoot& root) const { return root.store()->state().currentUser->id; }

    // Two users of one server, both connected, A with the given reconnect pause and a cursor above
    // zero (B's first message reached A with its event id). Fails the current test on any error.
    struct ConnectedPair {
        QTemporaryDir dirA, dirB;
        std::unique_ptr<ClientRoot> a, b;
        SharedServer shared;
    };
    void connectPair(ConnectedPair& pair, const QString& nameA, const QString& nameB, const QString& server,
        std::chrono::milliseconds reconnectDelay)
    {
        pair.a = makeServiceRoot(m_service, pair.dirA);
        pair.b = makeServiceRoot(m_service, pair.dirB);
        const QString n = QString::number(++m_pairs);
        registerUser(m_service, *pair.a, nameA, "pair" + n + "a@example.org");
        registerUser(m_service, *pair.b, nameB, "pair" + n + "b@example.org");
        if (QTest::currentTestFailed())
            return;
        Gateway::Timing timing = pair.a->gateway()->timing();
        timing.reconnectDelay = reconnectDelay;
        pair.a->gateway()->setTiming(timing);
        pair.shared = shareServer(*pair.a, *pair.b, server);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(pair.a->gateway()->isOpen() && pair.b->gateway()->isOpen(), 15000);
        QVERIFY(await(pair.b->messages()->sendMessage(pair.shared.textChannelId, "первое")));
        QTRY_VERIFY_WITH_TIMEOUT(pair.a->gateway()->resyncCursor() > 0, 15000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }
    void init() { m_service.post("/__test__/reset", {}); }

    void quickRestartsKeepOneSocket()
    {
        QTemporaryDir dir;
        auto root = makeServiceRoot(m_service, dir);
        registerUser(m_service, *root, "Вера", "vera@example.org");
        if (QTest::currentTestFailed())
            return;
        // Signing in started the connection; two more starts before it opened change nothing.
        root->gateway()->start();
        root->gateway()->start();
        QTRY_VERIFY_WITH_TIMEOUT(root->gateway()->isOpen(), 15000);
        QTest::qWait(300);
        const QList<SocketLog> sockets = socketsOf(m_service, userId(*root));
        QCOMPARE(sockets.size(), 1);
        QVERIFY(sockets.first().open);
        QCOMPARE(sockets.first().types().value(0), QStringLiteral("Identify"));
    }

    // A socket cut by the network: the client comes back on a new socket, identifies in the fixed
    // order with its read marks and its cursor, and receives what was said while it was away.
    void cutSocketReconnectsInOrderAndCatchesUp()
    {
        ConnectedPair pair;
        connectPair(pair, "Анна", "Богдан", "Читальня", std::chrono::milliseconds(300));
        if (QTest::currentTestFailed())
            return;
        auto& a = pair.a;
        auto& b = pair.b;
        const SharedServer& shared = pair.shared;
        Gateway::Timing fast = a->gateway()->timing();
        a->store()->setActiveServer(shared.serverId);
        a->messages()->markRead(shared.textChannelId);
        QVERIFY(!a->store()->state().lastRead->isEmpty());
        const qint64 cursorBefore = a->gateway()->resyncCursor();

        // Cut A's socket and, before A is back, let B speak; the resync must bring it.
        a->gateway()->setTiming([&] {
            Gateway::Timing slow = fast;
            slow.reconnectDelay = std::chrono::milliseconds(1500);
            return slow;
        }());
        QCOMPARE(m_service.post("/__test__/gateway/drop", { { "user_id", userId(*a) }, { "mode", "cut" } })
                     .value("dropped")
                     .toInt(),
            1);
        QTRY_VERIFY_WITH_TIMEOUT(!a->gateway()->isOpen(), 15000);
        QVERIFY(await(b->messages()->sendMessage(shared.textChannelId, "пока тебя не было")));

        QTRY_COMPARE_WITH_TIMEOUT(socketsOf(m_service, userId(*a)).size(), 2, 15000);
        const QStringList expected { "Identify", "SetStatus", "SetActivity", "SetCustomStatus", "SyncReads", "Resync" };
        QTRY_VERIFY_WITH_TIMEOUT(
            withoutPings(socketsOf(m_service, userId(*a)).at(1).types()).size() >= expected.size(), 15000);
        // What follows the identification (read marks for the caught-up message, for one) is not
        // part of it.
        const SocketLog second = socketsOf(m_service, userId(*a)).at(1);
        QCOMPARE(withoutPings(second.types()).mid(0, expected.size()), expected);
        for (const QJsonObject& f : second.frames) {
            if (f.value("type") == "Resync")
                QVERIFY2(f.value("last_seq").toInteger() >= cursorBefore, "the cursor went backwards");
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const MessagePtr& m : *a->store()->state().messages) {
                    if (m->text == "пока тебя не было")
                        return true;
                }
                return false;
            }(),
            15000);
    }

    // "Ping" goes unanswered: after the silence limit the client gives the socket up and opens a
    // new one.
    void silentServiceIsLeftForANewSocket()
    {
        QTemporaryDir dir;
        auto root = makeServiceRoot(m_service, dir);
        registerUser(m_service, *root, "Глеб", "gleb@example.org");
        if (QTest::currentTestFailed())
            return;
        Gateway::Timing fast = root->gateway()->timing();
        fast.keepalive = std::chrono::milliseconds(200);
        fast.silenceLimit = std::chrono::milliseconds(1200);
        fast.reconnectDelay = std::chrono::milliseconds(200);
        root->gateway()->setTiming(fast);
        QTRY_VERIFY_WITH_TIMEOUT(root->gateway()->isOpen(), 15000);
        // With answers the connection stays: several pings, one socket.
        QTest::qWait(1800);
        QCOMPARE(socketsOf(m_service, userId(*root)).size(), 1);
        QVERIFY(socketsOf(m_service, userId(*root)).first().types().count("Ping") >= 2);

        m_service.post("/__test__/gateway/pong", { { "on", false } });
        QTRY_VERIFY_WITH_TIMEOUT(socketsOf(m_service, userId(*root)).size() >= 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!socketsOf(m_service, userId(*root)).first().open, 15000);
    }

    // While the socket is down a channel message goes over REST and still reaches the other side.
    void channelMessageFallsBackToRestWhileDown()
    {
        QTemporaryDir dirA, dirB;
        auto a = makeServiceRoot(m_service, dirA);
        auto b = makeServiceRoot(m_service, dirB);
        registerUser(m_service, *a, "Дарья", "darya@example.org");
        registerUser(m_service, *b, "Егор", "egor@example.org");
        if (QTest::currentTestFailed())
            return;
        const SharedServer shared = shareServer(*a, *b, "Запасной путь");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(a->gateway()->isOpen() && b->gateway()->isOpen(), 15000);
        Gateway::Timing slow = a->gateway()->timing();
        slow.reconnectDelay = std::chrono::milliseconds(60000);
        a->gateway()->setTiming(slow);
        m_service.post("/__test__/gateway/drop", { { "user_id", userId(*a) }, { "mode", "cut" } });
        QTRY_VERIFY_WITH_TIMEOUT(!a->store()->state().sendWsMessage, 15000);

        QVERIFY(await(a->messages()->sendMessage(shared.textChannelId, "через REST")));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const MessagePtr& m : *b->store()->state().messages) {
                    if (m->text == "через REST" && m->channelId == shared.textChannelId)
                        return true;
                }
                return false;
            }(),
            15000);
        // Nothing reached the service over a socket after the cut.
        for (const SocketLog& s : socketsOf(m_service, userId(*a)))
            QVERIFY(!s.types().contains("ChatMessage"));
    }

    // A node answering the upgrade with an HTTP error (503 while it restarts, say) is tried again
    // after the usual pause, for as long as it takes, and the client is back once it answers.
    void refusedUpgradeIsTriedAgain()
    {
        QTemporaryDir dir;
        auto root = makeServiceRoot(m_service, dir);
        registerUser(m_service, *root, "Жанна", "zhanna@example.org");
        if (QTest::currentTestFailed())
            return;
        Gateway::Timing fast = root->gateway()->timing();
        fast.reconnectDelay = std::chrono::milliseconds(300);
        root->gateway()->setTiming(fast);
        QTRY_VERIFY_WITH_TIMEOUT(root->gateway()->isOpen(), 15000);

        QSignalSpy closes(root->gateway(), &Gateway::closed);
        m_service.post("/__test__/gateway/refuse", { { "status", 503 }, { "ms", 2500 } });
        m_service.post("/__test__/gateway/drop", { { "user_id", userId(*root) }, { "mode", "cut" } });
        // Several refused openings while the node restarts, then a socket that stays.
        QTRY_VERIFY_WITH_TIMEOUT(closes.size() >= 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(root->gateway()->isOpen(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(socketsOf(m_service, userId(*root)).size() == 2, 15000);
        QCOMPARE(socketsOf(m_service, userId(*root)).at(1).types().value(0), QStringLiteral("Identify"));
    }

    // The service cannot replay what the client missed: the client starts over from its stored
    // state, identifies afresh on a new socket and fetches the unread counts again, so what was said
    // while it was away shows as unread.
    void resyncTooOldRestartsTheClient()
    {
        ConnectedPair pair;
        connectPair(pair, "Зоя", "Иван", "Архив", std::chrono::milliseconds(1500));
        if (QTest::currentTestFailed())
            return;
        auto& a = pair.a;
        auto& b = pair.b;
        const SharedServer& shared = pair.shared;
        a->store()->setActiveServer(QString());

        m_service.post("/__test__/gateway/resync", { { "too_old", true } });
        m_service.post("/__test__/gateway/drop", { { "user_id", userId(*a) }, { "mode", "cut" } });
        QTRY_VERIFY_WITH_TIMEOUT(!a->gateway()->isOpen(), 15000);
        QVERIFY(await(b->messages()->sendMessage(shared.textChannelId, "пока тебя не было")));
        // Wipe A's unread counts (the wipe is stored too) so that only a new fetch can bring them back.
        AppState wiped = a->store()->state();
        wiped.unreadCounts = emptyMap<int>();
        a->store()->apply(wiped);

        // Second socket: asks for the replay and is told it is too old; third: the fresh start.
        QTRY_VERIFY_WITH_TIMEOUT(socketsOf(m_service, userId(*a)).size() >= 3, 20000);
        m_service.post("/__test__/gateway/resync", { { "too_old", false } });
        QVERIFY(withoutPings(socketsOf(m_service, userId(*a)).at(1).types()).contains("Resync"));
        QTRY_VERIFY_WITH_TIMEOUT(withoutPings(socketsOf(m_service, userId(*a)).at(2).types()).size() >= 4, 15000);
        QCOMPARE(socketsOf(m_service, userId(*a)).at(2).types().value(0), QStringLiteral("Identify"));
        QTRY_VERIFY_WITH_TIMEOUT(a->gateway()->isOpen(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(a->store()->state().unreadCounts->value(shared.textChannelId, 0) >= 1, 15000);
    }
};

VEMRA_TEST_GUILESS_MAIN(TestGatewayService)
#include "tst_gateway_service.moc"
