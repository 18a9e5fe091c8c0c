/*
 * Checks how NodeList keeps its list of base URLs, which of them is current, and how it tells
 * listeners about changes. The first tests work on the list alone, with made-up addresses and no
 * traffic; the later ones refresh it from a scripted server, probe health, and fail over to
 * another node. Nearly all of them watch the generation, a counter that goes up with each change
 * of list or current node, to tell a real change from a call that did nothing. A Recorder is
 * attached after the setup steps when those should not be counted.
 */
#include "test_main.h"
#include "http_test_server.h"
#include "net/node_list.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

using namespace Qt::StringLiterals;
using vemra::client::net::NodeList;
using vemra::client::net::test::HttpTestServer;
using vemra::client::net::test::Scripted;

namespace {

// Serves list handling alone; tests that expect an answer use the address of a started server.
const QString kDefault = u"https://main.example.test"_s;

// Counts notifications and remembers the generation each one saw.
struct Recorder {
    // Holds generations, not just a count, to show that the number has gone up before listeners
    // run: rotateNode() expects 1 to 5 here, not 0 to 4.
    QList<quint64> seen;
    NodeList::Unsubscribe unsubscribe;
    explicit Recorder(NodeList& nodes)
    {
        // The callback keeps this object's address, so a Recorder must stay where it was built.
        // The destructor ends the subscription before `seen` is destroyed.
        unsubscribe = nodes.onNodesChanged([this, &nodes] { seen.append(nodes.nodeGeneration()); });
    }
    ~Recorder() { unsubscribe(); }
};

} // namespace

// The network manager is the one thing the tests share. Each builds its own NodeList, so index,
// generation and listeners start afresh.
class TestNodeList : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_manager;

private Q_SLOTS:
    // QTest calls this once before the first test, so requests go straight to the test servers
    // whatever proxy the application has.
    void initTestCase() { m_manager.setProxy(QNetworkProxy::NoProxy); }

    void normalise_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"https://a.test"_s << u"https://a.test"_s;
        QTest::newRow("one slash") << u"https://a.test/"_s << u"https://a.test"_s;
        QTest::newRow("run of slashes") << u"https://a.test///"_s << u"https://a.test"_s;
        QTest::newRow("spaces around") << u"  https://a.test/ \t\n"_s << u"https://a.test"_s;
        QTest::newRow("slash then space") << u"https://a.test/  "_s << u"https://a.test"_s;
        // Just the run at the end is cut; a double slash inside the path is part of the address.
        QTest::newRow("inner slashes kept") << u"https://a.test/x//y/"_s << u"https://a.test/x//y"_s;
        // Trimming leaves "//" and cutting the slashes leaves nothing. setNodes() drops such empty
        // results.
        QTest::newRow("only slashes") << u" // "_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void normalise()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(NodeList::normaliseBaseUrl(input), expected);
    }

    // The constructor normalises the default, so the slash added here shows up nowhere. Setting up
    // the first list is not a change: the generation starts at 0.
    void startsWithDefaultAlone()
    {
        NodeList nodes(&m_manager, kDefault + u"/"_s);
        QCOMPARE(nodes.nodeList(), QStringList { kDefault });
        QCOMPARE(nodes.currentBaseUrl(), kDefault);
        QCOMPARE(nodes.nodeGeneration(), 0u);
    }

    // Candidates keep their order, the first of several equal ones wins, and the default is added
    // at the end when it is missing. Equality is judged after normalising.
    void setNodes_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("default appended")
            << QStringList { u"https://b.test"_s } << QStringList { u"https://b.test"_s, kDefault };
        QTest::newRow("duplicate with slash kept once") << QStringList { u"https://b.test"_s, u"https://b.test/"_s,
            u" https://c.test "_s } << QStringList { u"https://b.test"_s, u"https://c.test"_s, kDefault };
        // "//" is cut off first, so the default is recognised as present and is not appended a
        // second time.
        QTest::newRow("default keeps its first place")
            << QStringList { kDefault + u"//"_s, u"https://b.test"_s } << QStringList { kDefault, u"https://b.test"_s };
        QTest::newRow("empties dropped") << QStringList { QString(), u" / "_s, u"https://b.test"_s }
                                         << QStringList { u"https://b.test"_s, kDefault };
        QTest::newRow("nothing named") << QStringList {} << QStringList { kDefault };
    }
    void setNodes()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QStringList, expected);
        NodeList nodes(&m_manager, kDefault);
        Recorder recorder(nodes);
        nodes.setNodes(candidates);
        QCOMPARE(nodes.nodeList(), expected);
        // A list equal to the starting one is no change, so the "nothing named" row expects
        // generation 0 and no notification.
        const bool changed = expected != QStringList { kDefault };
        QCOMPARE(nodes.nodeGeneration(), changed ? 1u : 0u);
        QCOMPARE(recorder.seen.size(), changed ? 1 : 0);
    }

    void setNodesWithSameListIsSilent()
    {
        NodeList nodes(&m_manager, kDefault);
        nodes.setNodes({ u"https://b.test"_s });
        // Attached after the first setNodes(), so that change is not recorded.
        Recorder recorder(nodes);
        // Normalised and without the repeat this is { b, default }, the list already held. The
        // comparison is thus made on the cleaned list, not on the candidates as given.
        nodes.setNodes({ u"https://b.test/"_s, kDefault, u"https://b.test"_s });
        QCOMPARE(nodes.nodeGeneration(), 1u);
        QVERIFY(recorder.seen.isEmpty());
        // The same members in another order are a change.
        nodes.setNodes({ kDefault, u"https://b.test"_s });
        QCOMPARE(nodes.nodeGeneration(), 2u);
        QCOMPARE(recorder.seen, QList<quint64> { 2 });
    }

    void indexSurvivesReplacement()
    {
        NodeList nodes(&m_manager, kDefault);
        nodes.setNodes({ kDefault, u"https://b.test"_s, u"https://c.test"_s });
        // The current node is kept as a position, not as a URL, so replacing the list can put
        // another address under the same index.
        nodes.switchToNode(u"https://c.test/"_s);
        QCOMPARE(nodes.currentIndex(), 2);
        // Same position, other URL.
        nodes.setNodes({ kDefault, u"https://x.test"_s, u"https://y.test"_s });
        QCOMPARE(nodes.currentBaseUrl(), u"https://y.test"_s);
        // Past the end of a shorter list the default is current, and the index is kept.
        nodes.setNodes({ u"https://x.test"_s });
        // The new list is { x, default }, with 0 and 1 as its valid indices, so 2 lies past the
        // end. The gateway URL follows the same fallback to the default.
        QCOMPARE(nodes.currentIndex(), 2);
        QCOMPARE(nodes.currentBaseUrl(), kDefault);
        QCOMPARE(nodes.gatewayUrl(), u"wss://main.example.test/ws"_s);
    }

    // The target is normalised before it is looked up. One that is not listed, or is current
    // already, leaves index and generation alone and calls no listener.
    void switchToNode_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("expectedIndex");
        QTest::addColumn<bool>("changes");
        QTest::newRow("listed") << u"https://c.test"_s << 2 << true;
        QTest::newRow("listed, unnormalised") << u" https://b.test// "_s << 1 << true;
        QTest::newRow("not listed") << u"https://z.test"_s << 0 << false;
        QTest::newRow("already current") << kDefault + u"/"_s << 0 << false;
    }
    void switchToNode()
    {
        QFETCH(QString, target);
        QFETCH(int, expectedIndex);
        QFETCH(bool, changes);
        NodeList nodes(&m_manager, kDefault);
        nodes.setNodes({ kDefault, u"https://b.test"_s, u"https://c.test"_s });
        Recorder recorder(nodes);
        nodes.switchToNode(target);
        QCOMPARE(nodes.currentIndex(), expectedIndex);
        // setNodes() has already brought the generation to 1, so a switch makes it 2.
        QCOMPARE(nodes.nodeGeneration(), changes ? 2u : 1u);
        QCOMPARE(recorder.seen.size(), changes ? 1 : 0);
    }

    void rotateNode()
    {
        NodeList nodes(&m_manager, kDefault);
        Recorder recorder(nodes);
        // With one node there is nowhere to go: the call returns false and listeners hear nothing.
        QVERIFY(!nodes.rotateNode());
        QCOMPARE(nodes.nodeGeneration(), 0u);
        QVERIFY(recorder.seen.isEmpty());

        nodes.setNodes({ kDefault, u"https://b.test"_s, u"https://c.test"_s });
        QStringList visited;
        // Four steps over three nodes, so the wrap from the last one to the first is covered, and
        // the step after it.
        for (int i = 0; i < 4; ++i) {
            QVERIFY(nodes.rotateNode());
            visited << nodes.currentBaseUrl();
        }
        QCOMPARE(visited, (QStringList { u"https://b.test"_s, u"https://c.test"_s, kDefault, u"https://b.test"_s }));
        // One change from setNodes() and four from rotating.
        QCOMPARE(nodes.nodeGeneration(), 5u);
        QCOMPARE(recorder.seen, (QList<quint64> { 1, 2, 3, 4, 5 }));
    }

    void rotateFromPastTheEnd()
    {
        NodeList nodes(&m_manager, kDefault);
        nodes.setNodes({ kDefault, u"https://b.test"_s, u"https://c.test"_s });
        nodes.switchToNode(u"https://c.test"_s);
        nodes.setNodes({ u"https://b.test"_s });
        QCOMPARE(nodes.currentBaseUrl(), kDefault);
        QVERIFY(nodes.rotateNode());
        // The index was 2 in a list of two, and the step wraps by the new length: (2 + 1) % 2 = 1.
        // That is the default again, so the rotation counts as a move although the URL stays the
        // same.
        QCOMPARE(nodes.currentIndex(), 1);
        QCOMPARE(nodes.currentBaseUrl(), kDefault);
    }

    void gatewayUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // The base has lost its trailing slash by then, so joining gives "/ws" and not "//ws".
        QTest::newRow("https") << u"https://n.test/"_s << u"wss://n.test/ws"_s;
        QTest::newRow("http") << u"http://127.0.0.1:3001"_s << u"ws://127.0.0.1:3001/ws"_s;
        // "/ws" is added after the path and does not replace it; host and port are kept as well.
        QTest::newRow("with path") << u"https://n.test/svc"_s << u"wss://n.test/svc/ws"_s;
    }
    void gatewayUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        NodeList nodes(&m_manager, base);
        QCOMPARE(nodes.gatewayUrl(), expected);
    }

    void listenersInOrderAndUnsubscribe()
    {
        NodeList nodes(&m_manager, kDefault);
        QStringList calls;
        auto first = nodes.onNodesChanged([&] { calls << u"first"_s; });
        // Declared before it is assigned, so that the callback can capture it by reference and end
        // its own subscription.
        NodeList::Unsubscribe second;
        second = nodes.onNodesChanged([&] {
            calls << u"second"_s;
            // Leaving in the middle of a round must not make the list skip the next listener:
            // `third` is still called.
            second(); // leaves during its own call
        });
        auto third = nodes.onNodesChanged([&] { calls << u"third"_s; });

        nodes.setNodes({ u"https://b.test"_s });
        QCOMPARE(calls, (QStringList { u"first"_s, u"second"_s, u"third"_s }));

        calls.clear();
        first();
        first(); // twice is harmless
        // `second` removed itself in the round before and `first` was removed just now, so `third`
        // alone is left.
        nodes.rotateNode();
        QCOMPARE(calls, QStringList { u"third"_s });
        third();
    }

    void unsubscribeAfterDestruction()
    {
        // Outlives the list, as happens when a subscriber is destroyed later than the list it
        // listened to.
        NodeList::Unsubscribe later;
        {
            NodeList nodes(&m_manager, kDefault);
            later = nodes.onNodesChanged([] {});
        }
        later(); // must not touch the gone list
    }

    void refreshNodes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expectedTail"); // after the default (and before nothing)
        QTest::addColumn<bool>("changes");
        // Entries whose url is empty or missing are passed over, and "self" comes after the nodes,
        // giving b, c, d.
        QTest::newRow("nodes and self")
            << 200
            << QByteArray("{\"nodes\":[{\"url\":\"https://b.test/\"},{\"url\":\"\"},{\"name\":\"x\"},{\"url\":\"https:/"
                          "/c.test\"}],\"self\":{\"url\":\"https://d.test\"}}")
            << QStringList { u"https://b.test"_s, u"https://c.test"_s, u"https://d.test"_s } << true;
        // The two spellings normalise to the same URL, so it is listed once.
        QTest::newRow("self repeats a node")
            << 200 << QByteArray("{\"nodes\":[{\"url\":\"https://b.test\"}],\"self\":{\"url\":\"https://b.test//\"}}")
            << QStringList { u"https://b.test"_s } << true;
        // The body decides, not the status: readable JSON is used even when it comes with a 500.
        QTest::newRow("error status, JSON still read")
            << 500 << QByteArray("{\"nodes\":[{\"url\":\"https://b.test\"}]}") << QStringList { u"https://b.test"_s }
            << true;
        // A JSON object naming no node is still an answer, so keep.test drops out and the default
        // is left alone.
        QTest::newRow("names nothing") << 200 << QByteArray("{\"error\":\"x\"}") << QStringList {} << true;
        // What cannot be read as JSON changes nothing. In this row and the next `expectedTail` is
        // not used, since the list is compared with its state before the refresh.
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QStringList { u"https://keep.test"_s } << false;
        QTest::newRow("empty body") << 204 << QByteArray() << QStringList { u"https://keep.test"_s } << false;
    }
    void refreshNodes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expectedTail);
        QFETCH(bool, changes);

        HttpTestServer server;
        QVERIFY(server.start());
        server.on("/api/nodes", Scripted { status, body });
        // The local node is the default; one extra node is listed before the refresh so that a
        // refresh that names nothing visibly shrinks the list.
        NodeList nodes(&m_manager, server.baseUrl());
        nodes.setNodes({ u"https://keep.test"_s });
        // setNodes() appended the default, so the list is { keep, server } and index 0 was
        // keep.test. This makes the server current before the refresh.
        nodes.switchToNode(server.baseUrl());
        // Taken after the setup, which has already raised the generation twice, so the refresh is
        // measured by itself.
        const quint64 before = nodes.nodeGeneration();
        const QStringList listBefore = nodes.nodeList();

        QCoro::waitFor(nodes.refreshNodes());

        QCOMPARE(server.requests().size(), 1);
        const auto& request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/api/nodes"));
        QVERIFY(!request.headers.contains("authorization"));
        if (changes) {
            // The server's own address comes first here, whereas a default missing from the
            // candidates of setNodes() goes to the end. The whole refresh counts as one change.
            QCOMPARE(nodes.nodeList(), QStringList { server.baseUrl() } + expectedTail);
            QCOMPARE(nodes.nodeGeneration(), before + 1);
        } else {
            QCOMPARE(nodes.nodeList(), listBefore);
            QCOMPARE(nodes.nodeGeneration(), before);
        }
    }

    // A refresh that gets no answer ends quietly, with the list kept. The generation of 1 comes
    // from setNodes().
    void refreshNodesUnreachableKeepsList()
    {
        NodeList nodes(&m_manager, HttpTestServer::refusingBaseUrl());
        nodes.setNodes({ u"https://keep.test"_s });
        const QStringList listBefore = nodes.nodeList();
        QCoro::waitFor(nodes.refreshNodes());
        QCOMPARE(nodes.nodeList(), listBefore);
        QCOMPARE(nodes.nodeGeneration(), 1u);
    }

    void probeHealth_data()
    {
        QTest::addColumn<Scripted>("health");
        QTest::addColumn<bool>("expected");
        QTest::newRow("200") << Scripted { 200, "{}" } << true;
        // Health is read from the status, so a success without a body counts too.
        QTest::newRow("204 empty") << Scripted { 204, "" } << true;
        QTest::newRow("503") << Scripted { 503, "{\"ok\":false}" } << false;
        QTest::newRow("404") << Scripted { 404, "" } << false;
        // The third field delays the answer: 2000 against the limit of 400 passed below, so the
        // probe gives up although a 200 would have followed.
        QTest::newRow("too slow") << Scripted { 200, "{}", 2000 } << false;
        QTest::newRow("never answers") << Scripted { 200, "{}", 0, true } << false;
        QTest::newRow("connection dropped") << Scripted { 200, "{}", 0, false, true } << false;
    }
    void probeHealth()
    {
        QFETCH(Scripted, health);
        QFETCH(bool, expected);
        HttpTestServer server;
        QVERIFY(server.start());
        server.on("/api/health", health);
        NodeList nodes(&m_manager, kDefault);
        // The URL passed in is probed, not the list's own default. It is normalised first;
        // otherwise the added slash would make the target "//api/health".
        QCOMPARE(QCoro::waitFor(nodes.probeHealth(server.baseUrl() + u"/"_s, 400)), expected);
        // Qt itself resends a GET once when the connection closes before any answer.
        QVERIFY(!server.requests().isEmpty());
        QCOMPARE(server.requests().first().target, QByteArray("/api/health"));
        // The probe is a bare request, without the JSON content type that ApiClient puts on its
        // own.
        QVERIFY(!server.requests().first().headers.contains("content-type"));
    }

    // A refused connection ends as a plain false, the same as an unhealthy answer.
    void probeHealthRefused()
    {
        NodeList nodes(&m_manager, kDefault);
        QVERIFY(!QCoro::waitFor(nodes.probeHealth(HttpTestServer::refusingBaseUrl())));
    }

    void failoverHealthyCurrentProbesOnce()
    {
        HttpTestServer a, b;
        QVERIFY(a.start() && b.start());
        NodeList nodes(&m_manager, a.baseUrl());
        nodes.setNodes({ a.baseUrl(), b.baseUrl() });
        const quint64 before = nodes.nodeGeneration();
        // False means that no move was made, not that something failed: the current node is
        // healthy, so the check ends before it asks b.
        QVERIFY(!QCoro::waitFor(nodes.failoverIfDown()));
        QCOMPARE(a.requests().size(), 1);
        QCOMPARE(b.requests().size(), 0);
        QCOMPARE(nodes.nodeGeneration(), before);
    }

    void failoverWalksToFirstHealthy()
    {
        HttpTestServer current, unhealthy, healthy, later;
        QVERIFY(current.start() && unhealthy.start() && healthy.start() && later.start());
        current.on("/api/health", Scripted { 503, "" });
        unhealthy.on("/api/health", Scripted { 500, "" });
        // Sits at the top of the list, so the walk meets a node that refuses the connection before
        // it reaches those that answer.
        const QString down = HttpTestServer::refusingBaseUrl();
        NodeList nodes(&m_manager, down);
        // The current node sits in the middle: the walk starts from the top and skips it.
        nodes.setNodes({ down, current.baseUrl(), unhealthy.baseUrl(), healthy.baseUrl(), later.baseUrl() });
        nodes.switchToNode(current.baseUrl());
        Recorder recorder(nodes);

        QVERIFY(QCoro::waitFor(nodes.failoverIfDown()));
        QCOMPARE(nodes.currentBaseUrl(), healthy.baseUrl());
        // Asked by the opening check and then skipped in the walk; a second request here would
        // mean it was probed again.
        QCOMPARE(current.requests().size(), 1);
        QCOMPARE(unhealthy.requests().size(), 1);
        QCOMPARE(healthy.requests().size(), 1);
        // The walk ends at the first healthy node, so the ones behind it are left alone.
        QCOMPARE(later.requests().size(), 0);
        // Nodes are probed before any move, so listeners hear of the final one alone. A walk by
        // ApiClient differs: it notifies them at each step.
        QCOMPARE(recorder.seen.size(), 1);
    }

    void failoverNoneHealthyStays()
    {
        HttpTestServer current, other;
        QVERIFY(current.start() && other.start());
        current.on("/api/health", Scripted { 503, "" });
        other.on("/api/health", Scripted { 503, "" });
        NodeList nodes(&m_manager, current.baseUrl());
        nodes.setNodes({ current.baseUrl(), other.baseUrl() });
        const quint64 before = nodes.nodeGeneration();
        // Also false when the current node is down but no other is healthy. `other` was asked, yet
        // the client stays put and the generation does not rise.
        QVERIFY(!QCoro::waitFor(nodes.failoverIfDown()));
        QCOMPARE(nodes.currentBaseUrl(), current.baseUrl());
        QCOMPARE(nodes.nodeGeneration(), before);
        QCOMPARE(other.requests().size(), 1);
    }

    // While the check waits on b, something else acts: a move to c (the check yields to it), or a
    // request's walk that comes back round to the dead node (that moved nothing: the check goes on).
    void failoverDuringAnotherMove_data()
    {
        QTest::addColumn<bool>("walkCameBack");
        QTest::addColumn<bool>("checkMoves");
        QTest::newRow("moved to another node") << false << false;
        QTest::newRow("walk came back round") << true << true;
    }
    void failoverDuringAnotherMove()
    {
        QFETCH(bool, walkCameBack);
        QFETCH(bool, checkMoves);
        HttpTestServer current, b, c;
        QVERIFY(current.start() && b.start() && c.start());
        current.on("/api/health", Scripted { 503, "" });
        // The delay keeps the check waiting for b's answer while the handler below changes the
        // list's state.
        b.on("/api/health", Scripted { 503, "", 300 });
        NodeList nodes(&m_manager, current.baseUrl());
        nodes.setNodes({ current.baseUrl(), b.baseUrl(), c.baseUrl() });
        // Naming `nodes` as the context object ends the connection when the list is destroyed,
        // which happens before the servers go.
        connect(&b, &HttpTestServer::received, &nodes, [&] {
            if (!walkCameBack)
                nodes.switchToNode(c.baseUrl());
            else
                for (int step = 0; step < 3; ++step)
                    nodes.rotateNode();
        });
        // Three rotations over three nodes go current, b, c, current, so the generation is 3
        // higher while the node is the same as before. The check therefore has to go by where the
        // client stands: a changed generation alone must not make it give up.
        QCOMPARE(QCoro::waitFor(nodes.failoverIfDown()), checkMoves);
        // Both rows end on c, one through the handler's switch and the other through the check's
        // own move, so it takes the return value and the probe count to tell them apart.
        QCOMPARE(nodes.currentBaseUrl(), c.baseUrl());
        // Only the check's own move probes c.
        QCOMPARE(c.requests().size(), checkMoves ? 1 : 0);
    }
};

VEMRA_TEST_GUILESS_MAIN(TestNodeList)
#include "tst_node_list.moc"
