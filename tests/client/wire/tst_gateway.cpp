// The gateway connection against a real WebSocket peer on loopback: one socket at a time, the
// identification sequence, the resync cursor, restarts on node and user changes, the silence
// limit, the send function's answers and the restart request.

#include "frame/realtime_handlers.h"
#include "net/node_list.h"
#include "state/app_store.h"
#include "test_main.h"
#include "wire/connection_status.h"
#include "wire/gateway.h"
#include "ws_test_server.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace vemra::client;
using namespace vemra::client::net;
using namespace vemra::client::wire;
using vemra::testing::WsTestServer;

namespace {

CurrentUser user(const QString& id)
{
    CurrentUser u;
    u.id = id;
    u.name = QStringLiteral("Me");
    return u;
}

// Without an id the "ev_id" key is left out altogether, not sent as null; such a frame must leave
// the cursor alone.
QJsonObject frame(const QString& type, std::optional<qint64> evId = std::nullopt)
{
    QJsonObject o { { QStringLiteral("type"), type } };
    if (evId)
        o.insert(QStringLiteral("ev_id"), *evId);
    return o;
}

// One client: store, node list, gateway and dispatch, pointed at `baseUrl`.
struct Client {
    // The order of the members matters: the node list needs the manager, the gateway needs store,
    // nodes and token, and the dispatch needs the gateway. Destruction runs the other way, so
    // nothing outlives what it points to.
    QNetworkAccessManager manager;
    AppStore store { nullptr };
    NodeList nodes;
    QString token = QStringLiteral("secret-token");
    Gateway gateway;
    RealtimeHandlers dispatch;
    int unreadSyncs = 0;
    int readSyncs = 0;

    // The token is read through a lambda when the gateway asks for it, so a test may still change
    // `token` between construction and `run`.
    explicit Client(const QString& baseUrl, Gateway::Timing timing = fastTiming())
        : nodes(&manager, baseUrl)
        , gateway(&store, &nodes, [this] { return token; })
        , dispatch(&store, &gateway)
    {
        gateway.setTiming(timing);
        // The first callback is for the read marks and the second for the unread counts. Both have
        // the same shape, so the compiler would not notice a swap.
        gateway.setReadSync([this] { ++readSyncs; }, [this] { ++unreadSyncs; });
    }

    // Keepalive far away so its presence announcement stays out of sequences under test.
    static Gateway::Timing fastTiming()
    {
        Gateway::Timing t;
        t.keepalive = 1h;
        t.reconnectDelay = 100ms;
        t.readSyncPause = 50ms;
        return t;
    }
    // This is no mere query: when the connection is up, a real "Typing" frame goes out and appears
    // among the server's received frames. Tests that compare exact sequences must not probe the
    // connection they compare. The marker lets a test recognise its own frame later.
    bool sendable(const QString& marker = QStringLiteral("probe"))
    {
        QJsonObject typing = frame(QStringLiteral("Typing"));
        typing.insert(QStringLiteral("channel_id"), marker);
        return store.sendWsMessage(typing);
    }
};

} // namespace

class TestGateway : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The proxy setting is process-wide, so it is made once, before the first client connects. The
    // peers listen on loopback, which a proxy might not reach.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    void staysIdleWhileSignedOut()
    {
        WsTestServer server;
        Client client(server.baseUrl());
        client.gateway.run();
        // The wait is twice the 100 ms reconnect delay, so an attempt made without a user would
        // have shown up by now.
        QTest::qWait(200);
        QCOMPARE(server.connectionCount(), 0);
        QVERIFY(!client.sendable());

        // `run` is not called again: signing in by itself must be enough to open the socket.
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        QTRY_COMPARE(server.connectionCount(), 1);
        QTRY_VERIFY(client.sendable());
    }

    void twoQuickStartsOpenOneSocket()
    {
        WsTestServer server;
        Client client(server.baseUrl());
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        // The second start comes before control returns to the event loop, so the first socket is
        // still connecting. It must neither be doubled nor identify twice.
        client.gateway.start();
        client.gateway.start();
        QTRY_COMPARE(server.connectionCount(), 1);
        QTRY_COMPARE(server.connection(0).types().value(0), QStringLiteral("Identify"));
        // This start meets a socket that has already identified, the other case in which a further
        // start must change nothing.
        client.gateway.start();
        QTest::qWait(300);
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(server.connection(0).types().count(QStringLiteral("Identify")), 1);
    }

    void identifyCarriesTokenOrNull_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QJsonValue>("sent");
        QTest::newRow("stored token") << QStringLiteral("abc") << QJsonValue(QStringLiteral("abc"));
        // A null string stands for a missing token. The frame must then carry the key with a JSON
        // null, not an empty text.
        QTest::newRow("no token") << QString() << QJsonValue(QJsonValue::Null);
    }
    void identifyCarriesTokenOrNull()
    {
        QFETCH(QString, token);
        QFETCH(QJsonValue, sent);
        WsTestServer server;
        Client client(server.baseUrl());
        client.token = token;
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        // Both conditions are in one expression because `connection(0)` may be used only once a
        // connection exists.
        QTRY_VERIFY(server.connectionCount() > 0 && !server.connection(0).received.isEmpty());
        const QJsonObject identify = server.connection(0).received.first();
        QCOMPARE(identify.value(QStringLiteral("type")).toString(), QStringLiteral("Identify"));
        QVERIFY(identify.contains(QStringLiteral("token")));
        QCOMPARE(identify.value(QStringLiteral("token")), sent);
    }

    // After a dropped connection the reconnect identifies, announces presence, sends the read
    // marks only when there are any and asks for a replay only above cursor 0.
    void reconnectSendsIdentificationInOrder_data()
    {
        QTest::addColumn<QJsonObject>("lastRead");
        QTest::addColumn<bool>("eventsWithId");
        QTest::addColumn<QStringList>("expected");
        // These four frames open each identification, in this order. The rows only append to them,
        // so "SyncReads" comes before "Resync" where both are sent.
        const QStringList base { "Identify", "SetStatus", "SetActivity", "SetCustomStatus" };
        const QJsonObject marks { { "c1", qint64(1700000000000) }, { "dm_a_b", 5 } };
        QTest::newRow("marks and cursor") << marks << true << (base + QStringList { "SyncReads", "Resync" });
        QTest::newRow("cursor only") << QJsonObject() << true << (base + QStringList { "Resync" });
        QTest::newRow("marks only") << marks << false << (base + QStringList { "SyncReads" });
        QTest::newRow("neither") << QJsonObject() << false << base;
        // A mark with timestamp 0 tells the service nothing, so a map that holds only such marks
        // must send no "SyncReads", just like an empty map.
        QTest::newRow("zero marks count as none") << QJsonObject { { "c1", 0 } } << false << base;
    }
    void reconnectSendsIdentificationInOrder()
    {
        QFETCH(QJsonObject, lastRead);
        QFETCH(bool, eventsWithId);
        QFETCH(QStringList, expected);

        WsTestServer server;
        Client client(server.baseUrl());
        // The state is seeded before the user is set and the gateway runs, so the first
        // identification already sees the marks and the presence.
        AppState seeded = client.store.state();
        QMap<QString, qint64> marks;
        for (auto it = lastRead.begin(); it != lastRead.end(); ++it)
            marks.insert(it.key(), it.value().toInteger());
        seeded.lastRead = makeMap(marks);
        seeded.myStatus = QStringLiteral("dnd");
        seeded.myActivity = QStringLiteral("Chess");
        seeded.myCustomStatus = QStringLiteral("away");
        // The flag is stored the other way round from the wire: a hidden call button must arrive
        // as "calls_disabled" true.
        seeded.showCallButton = false;
        client.store.apply(seeded);
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();

        QTRY_COMPARE(server.connectionCount(), 1);
        QTRY_COMPARE(server.connection(0).types().value(0), QStringLiteral("Identify"));
        // The cursor moves only through events that carry an id. The second frame has a type
        // without a handler, so reaching 42 rather than 41 shows that unknown types count too.
        if (eventsWithId) {
            server.send(0, frame(QStringLiteral("ResyncDone"), 41));
            server.send(0, frame(QStringLiteral("SomethingNew"), 42));
            QTRY_COMPARE(client.gateway.resyncCursor(), 42);
        }
        // In the rows with marks the unread request follows 50 ms after them. The wait gives the
        // first connection time for it, since the end of the test expects one request from each of
        // the two connections.
        QTest::qWait(50);
        server.drop(0);
        // The polling sends real frames until the first refusal. A probe that went out after the
        // reconnect would add a "Typing" to the sequence compared below.
        QTRY_VERIFY(!client.sendable());
        QTRY_COMPARE(server.connectionCount(), 2);
        QTRY_COMPARE(server.connection(1).types().size(), expected.size());
        // The expected number of frames has arrived; the extra wait gives a surplus frame time to
        // show before the exact comparison.
        QTest::qWait(100);
        QCOMPARE(server.connection(1).types(), expected);

        const auto& got = server.connection(1).received;
        // The indexes follow the base order: 0 is "Identify", 1 the status, 2 the activity and 3
        // the custom status.
        const QJsonObject status = got.at(1);
        QCOMPARE(status.value("status").toString(), QStringLiteral("dnd"));
        QCOMPARE(status.value("calls_disabled"), QJsonValue(true));
        QCOMPARE(got.at(2).value("activity").toString(), QStringLiteral("Chess"));
        QCOMPARE(got.at(3).value("custom_status").toString(), QStringLiteral("away"));
        // The loop checks contents only. That the two frames are there at all, or are absent, is
        // settled by the comparison of types above.
        for (const QJsonObject& m : got) {
            if (m.value("type") == QStringLiteral("Resync"))
                QCOMPARE(m.value("last_seq").toInteger(), 42);
            if (m.value("type") == QStringLiteral("SyncReads")) {
                const QJsonArray reads = m.value("reads").toArray();
                QCOMPARE(reads.size(), lastRead.size());
                // Entries are matched by room rather than by position, so their order in the array
                // does not matter; with equal sizes and values, "c1" must carry 1700000000000 and
                // "dm_a_b" 5.
                for (const QJsonValue& r : reads)
                    QCOMPARE(r.toObject().value("timestamp"), lastRead.value(r.toObject().value("room_id").toString()));
            }
        }
        // Each identification asks for the service's read marks and, after any "SyncReads", its
        // unread counts.
        QTRY_COMPARE(client.readSyncs, 2);
        QTRY_COMPARE(client.unreadSyncs, 2);
    }

    void unreadSyncWaitsForThePauseOnlyAfterMarks()
    {
        WsTestServer server;
        Gateway::Timing timing = Client::fastTiming();
        // A pause of 400 ms is long enough to catch the state in between, where the read marks
        // have been asked for and the unread counts have not.
        timing.readSyncPause = 400ms;
        Client client(server.baseUrl(), timing);
        AppState seeded = client.store.state();
        seeded.lastRead = makeMap(QMap<QString, qint64> { { QStringLiteral("c1"), 10 } });
        client.store.apply(seeded);
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        QTRY_COMPARE(client.readSyncs, 1);
        // A plain comparison without retries: the counts must still be outstanding at the moment
        // the first request is seen.
        QCOMPARE(client.unreadSyncs, 0);
        QTRY_COMPARE(client.unreadSyncs, 1);

        // Without marks the counts are asked for in the same turn as "Identified".
        AppState cleared = client.store.state();
        cleared.lastRead = emptyMap<qint64>();
        // The marks are cleared before the drop, so the second identification has none to send and
        // therefore nothing to wait for.
        client.store.apply(cleared);
        server.drop(0);
        QTRY_COMPARE(client.readSyncs, 2);
        // No retry here either. Had the pause applied, this would still read 1 for up to 400 ms
        // after the read sync.
        QCOMPARE(client.unreadSyncs, 2);
    }

    void cursorKeepsTheHighestEventId_data()
    {
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<qint64>("cursor");
        QTest::newRow("older after newer")
            << QStringList { R"({"type":"Pong","ev_id":20})", R"({"type":"Pong","ev_id":17})" } << qint64(20);
        QTest::newRow("without ev_id") << QStringList { R"({"type":"Pong","ev_id":3})", R"({"type":"Pong"})" }
                                       << qint64(3);
        // The cursor follows the id whether or not a handler exists for the type; the next row
        // drops the type altogether.
        QTest::newRow("unknown type counts") << QStringList { R"({"type":"NoSuchType","ev_id":9})" } << qint64(9);
        QTest::newRow("no type counts") << QStringList { R"({"ev_id":11})" } << qint64(11);
        // A number in quotes is not converted: 50 must not become the cursor.
        QTest::newRow("text ev_id ignored") << QStringList { R"({"type":"Pong","ev_id":"50"})" } << qint64(0);
        QTest::newRow("null ev_id ignored") << QStringList { R"({"type":"Pong","ev_id":null})" } << qint64(0);
        // The first text lacks its closing brace; the second is valid JSON but an array, not an
        // object. Neither may raise the cursor, although both contain an id.
        QTest::newRow("bad JSON ignored")
            << QStringList { R"({"type":"Pong","ev_id":30)", R"([{"ev_id":31}])" } << qint64(0);
    }
    void cursorKeepsTheHighestEventId()
    {
        QFETCH(QStringList, frames);
        QFETCH(qint64, cursor);
        WsTestServer server;
        Client client(server.baseUrl());
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        QTRY_COMPARE(server.connectionCount(), 1);
        QTRY_VERIFY(client.sendable());
        for (const QString& f : frames)
            server.sendRaw(0, f);
        // A last frame with a known id marks the end of the batch.
        server.sendRaw(0, R"({"type":"Pong","ev_id":1})");
        QTRY_VERIFY(client.gateway.resyncCursor() >= 1);
        // The condition above can hold after the first frame of the batch. With ids 20 and 17 it
        // is true at 20, so the wait lets the 17 arrive and try to lower the cursor.
        QTest::qWait(50);
        QCOMPARE(client.gateway.resyncCursor(), std::max<qint64>(cursor, 1));
    }

    void identifiedRaisesTheCursorBeforeItsResync()
    {
        WsTestServer server;
        // The "Identified" frame itself carries id 7. The replay request is sent in answer to that
        // frame, so the cursor must be raised before the handler runs; otherwise it would still be
        // 0 and no "Resync" would go out.
        server.identifiedExtra = QJsonObject { { QStringLiteral("ev_id"), 7 } };
        Client client(server.baseUrl());
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        QTRY_VERIFY(server.connectionCount() == 1 && server.connection(0).types().contains(QStringLiteral("Resync")));
        const auto& got = server.connection(0).received;
        // The replay request closes the identification, so it is the last frame received at this
        // point.
        QCOMPARE(got.last().value("last_seq").toInteger(), 7);
    }

    // Sign-out forgets the cursor: the next sign-in asks for no replay.
    void signOutAndInStartsAtCursorZero()
    {
        WsTestServer server;
        Client client(server.baseUrl());
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        QTRY_COMPARE(server.connectionCount(), 1);
        QTRY_VERIFY(client.sendable());
        server.send(0, frame(QStringLiteral("ResyncDone"), 30));
        QTRY_COMPARE(client.gateway.resyncCursor(), 30);

        client.store.setCurrentUser(std::nullopt);
        // The reset and the end of sending happen inside `setCurrentUser`, so they are checked
        // without retries. Only the closing seen by the peer takes time.
        QCOMPARE(client.gateway.resyncCursor(), 0);
        QVERIFY(!client.sendable());
        QTRY_VERIFY(server.connection(0).closed);

        client.store.setCurrentUser(user(QStringLiteral("u1")));
        QTRY_COMPARE(server.connectionCount(), 2);
        // The store has no marks and the cursor is 0, which leaves just the four base frames. The
        // wait after this gives a late "Resync" the chance to fail the test.
        QTRY_COMPARE(server.connection(1).types().size(), 4);
        QTest::qWait(100);
        QVERIFY(!server.connection(1).types().contains(QStringLiteral("Resync")));
    }

    // A replaced user record restarts at once and keeps the cursor.
    void userRecordReplacementReconnectsAndResyncs()
    {
        WsTestServer server;
        Gateway::Timing timing = Client::fastTiming();
        // Ten seconds is longer than the default five-second limit of the QTRY macros, so a
        // reconnect that went through the delay would fail the count of 2 below.
        timing.reconnectDelay = 10s; // a restart must not wait for it
        Client client(server.baseUrl(), timing);
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        QTRY_VERIFY(client.sendable());
        server.send(0, frame(QStringLiteral("ResyncDone"), 12));
        QTRY_COMPARE(client.gateway.resyncCursor(), 12);

        // The id stays the same and only the name differs: the change of record alone causes the
        // restart, and since it is the same user the cursor survives, unlike at sign-out.
        CurrentUser renamed = user(QStringLiteral("u1"));
        renamed.name = QStringLiteral("New name");
        client.store.setCurrentUser(renamed);
        QTRY_COMPARE(server.connectionCount(), 2);
        QTRY_VERIFY(server.connection(1).types().contains(QStringLiteral("Resync")));
        QVERIFY(server.connection(0).closed);
        QCOMPARE(client.gateway.resyncCursor(), 12);
    }

    void nodeChangeLeavesNoReconnectFromTheOldSocket()
    {
        WsTestServer first;
        WsTestServer second;
        Client client(first.baseUrl());
        client.nodes.setNodes({ first.baseUrl(), second.baseUrl() });
        // The node in use is confirmed first, so that the later switch is a real change from the
        // first server to the second.
        QTRY_COMPARE(client.nodes.currentBaseUrl(), first.baseUrl());
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        QTRY_COMPARE(first.connectionCount(), 1);
        QTRY_VERIFY(client.sendable());

        client.nodes.switchToNode(second.baseUrl());
        QTRY_COMPARE(second.connectionCount(), 1);
        QTRY_VERIFY(first.connection(0).closed);
        QTRY_VERIFY(client.sendable());
        // Well past the reconnect delay: the old socket's close scheduled nothing.
        QTest::qWait(500);
        // The delay is 100 ms, so 500 ms leaves room for several attempts. A leftover timer would
        // show as a second connection on either server.
        QCOMPARE(first.connectionCount(), 1);
        QCOMPARE(second.connectionCount(), 1);
        QVERIFY(client.sendable());
        QVERIFY(client.gateway.isOpen());
    }

    // With no "Pong" the socket is closed after the silence limit and opened again; with
    // "Pong" answers it stays.
    void silenceLimit_data()
    {
        QTest::addColumn<bool>("pongs");
        QTest::newRow("service answers") << true;
        QTest::newRow("service silent") << false;
    }
    void silenceLimit()
    {
        QFETCH(bool, pongs);
        WsTestServer server;
        server.answerPing = pongs;
        // The shared fast timing is not used here because its keepalive of one hour would never
        // send a "Ping" during the test.
        Gateway::Timing timing;
        timing.keepalive = 50ms;
        timing.silenceLimit = 300ms;
        timing.reconnectDelay = 100ms;
        Client client(server.baseUrl(), timing);
        QSignalSpy closed(&client.gateway, &Gateway::closed);
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        QTRY_COMPARE(server.connectionCount(), 1);
        if (pongs) {
            // One second is more than three silence limits of 300 ms, so the socket survives only
            // because each answer starts the limit anew.
            QTest::qWait(1000);
            QCOMPARE(server.connectionCount(), 1);
            QVERIFY(!server.connection(0).closed);
            QCOMPARE(closed.count(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(server.connection(0).closed, 3000);
            // One lost connection must be reported by exactly one signal, although the gateway
            // closed the socket itself.
            QCOMPARE(closed.count(), 1);
            QTRY_COMPARE(server.connectionCount(), 2);
        }
        // At 50 ms a ping, about six fit into the 300 ms limit. Asking for three leaves room for
        // slow timers.
        QVERIFY(server.connection(0).types().count(QStringLiteral("Ping")) >= 3);
    }

    // The first keepalive tick re-announces presence; later ones only ping until the interval passed.
    void keepaliveReannouncesPresence()
    {
        WsTestServer server;
        Gateway::Timing timing;
        timing.keepalive = 60ms;
        // With an hour between announcements, none after the first tick can be due to the
        // interval. Four pings and still just two "SetStatus" frames show that later ticks stay
        // quiet.
        timing.presenceInterval = 1h;
        Client client(server.baseUrl(), timing);
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        QTRY_COMPARE(server.connectionCount(), 1);
        QTRY_VERIFY(server.connection(0).types().count(QStringLiteral("Ping")) >= 4);
        // One announcement on "Identified", one on the first tick.
        QCOMPARE(server.connection(0).types().count(QStringLiteral("SetStatus")), 2);
        QCOMPARE(server.connection(0).types().count(QStringLiteral("SetCustomStatus")), 2);
        const QStringList types = server.connection(0).types();
        const auto firstPing = types.indexOf(QStringLiteral("Ping"));
        // Four frames from the first "Ping" on: the tick pings first and then repeats the presence
        // in the same order as the identification.
        QCOMPARE(types.mid(firstPing, 4), (QStringList { "Ping", "SetStatus", "SetActivity", "SetCustomStatus" }));
    }

    void sendAnswersFalseWhileDown()
    {
        WsTestServer server;
        Gateway::Timing timing = Client::fastTiming();
        // A longer delay than usual keeps the connection down long enough for the checks between
        // the drop and the reconnect.
        timing.reconnectDelay = 600ms;
        Client client(server.baseUrl(), timing);
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        QTRY_VERIFY(client.sendable());
        QTRY_VERIFY(server.connection(0).types().contains(QStringLiteral("Typing")));

        server.drop(0);
        // The function itself leaves the state when the socket is lost, so code that looks at the
        // state can tell that the connection is down without trying to send.
        QTRY_VERIFY(!client.store.state().sendWsMessage);
        QVERIFY(!client.sendable(QStringLiteral("lost")));
        // Still one connection, so the refusal just above came from being down and not from a new
        // socket that had yet to identify.
        QCOMPARE(server.connectionCount(), 1);
        // Offered while down, lost: nothing is queued for the next connection.
        QTRY_COMPARE(server.connectionCount(), 2);
        QTRY_VERIFY(client.sendable(QStringLiteral("after")));
        QTRY_VERIFY(server.connection(1).received.last().value("channel_id") == QStringLiteral("after"));
        // The unique marker makes the refused frame recognisable: if it had been kept and sent
        // after the reconnect, it would be in this list.
        for (const QJsonObject& m : server.connection(1).received)
            QVERIFY(m.value("channel_id") != QStringLiteral("lost"));
    }

    void refusedConnectionIsRetried()
    {
        WsTestServer server;
        // The address is read while the server is still running and used by the client after the
        // pause.
        const QString url = server.baseUrl();
        server.pause();
        Client client(url);
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        // The wait spans more than three reconnect delays. After `resume` the client must come up
        // by itself, with no further call to `run`.
        QTest::qWait(350);
        QVERIFY(!client.sendable());
        server.resume();
        QTRY_VERIFY(client.sendable());
    }

    void resyncTooOldRequestsARestart()
    {
        WsTestServer server;
        Client client(server.baseUrl());
        QSignalSpy restart(&client.gateway, &Gateway::restartRequested);
        client.store.setCurrentUser(user(QStringLiteral("u1")));
        client.gateway.run();
        QTRY_VERIFY(client.sendable());
        server.send(0, frame(QStringLiteral("ResyncDone")));
        QTest::qWait(50);
        // "ResyncDone" is the ordinary end of a replay and must not ask for a restart; only
        // "ResyncTooOld" does, and once.
        QCOMPARE(restart.count(), 0);
        server.send(0, frame(QStringLiteral("ResyncTooOld")));
        QTRY_COMPARE(restart.count(), 1);
    }

    void connectionStatusTellsWhatTheUserShouldKnow()
    {
        WsTestServer server;
        server.pause(); // the socket waits for its handshake: neither open nor closed
        Client client(server.baseUrl());
        ConnectionStatus status(&client.gateway);
        status.setTiming({ 150ms, 150ms });
        QStringList seen;
        // Each change is appended as it happens, so the comparisons below check the order and the
        // absence of extra states, not just the final one.
        connect(&status, &ConnectionStatus::stateChanged, this, [&] { seen << status.state(); });
        client.gateway.run();

        client.store.setCurrentUser(user(QStringLiteral("u1")));
        QTRY_COMPARE(seen, QStringList { "connecting" });
        server.resume();
        // The user was told of the slow connection, so its success is reported as "back" before
        // the status returns to the empty text.
        QTRY_COMPARE(seen, (QStringList { "connecting", "back", "" }));

        // Lost while open: told at once, and told again when it is back.
        server.drop(0);
        QTRY_COMPARE(seen, (QStringList { "connecting", "back", "", "offline", "back", "" }));

        // A connection that opens quickly, and a sign-out, say nothing.
        seen.clear();
        client.store.setCurrentUser(user(QStringLiteral("u2")));
        // A second sign-in replaces the record of a connected user. The restart it causes is quick
        // enough to pass without a word.
        QTRY_COMPARE(server.openCount(), 1);
        // Both waits are twice the 150 ms set above, so a message that was merely delayed would
        // have been recorded.
        QTest::qWait(300);
        client.store.setCurrentUser(std::nullopt);
        QTest::qWait(300);
        QCOMPARE(seen, QStringList {});
    }

    void destroyedGatewayLeavesNoSendFunction()
    {
        WsTestServer server;
        QNetworkAccessManager manager;
        AppStore store(nullptr);
        NodeList nodes(&manager, server.baseUrl());
        store.setCurrentUser(user(QStringLiteral("u1")));
        {
            // The inner block ends the gateway's life while the store lives on. The check for a
            // send function before that makes its later absence meaningful.
            Gateway gateway(&store, &nodes, [] { return QString(); });
            gateway.run();
            QTRY_VERIFY(store.state().sendWsMessage);
        }
        // A function left in the store would call into a destroyed gateway. With it gone, sending
        // through the store simply answers false.
        QVERIFY(!store.state().sendWsMessage);
        QVERIFY(!store.sendWsMessage(frame(QStringLiteral("Typing"))));
    }
};

// The test class is declared in this source file, so the moc output has to be included here for
// its slots to be found.
VEMRA_TEST_GUILESS_MAIN(TestGateway)
#include "tst_gateway.moc"
