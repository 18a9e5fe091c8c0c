/*
 * Runs ApiClient against scripted HTTP servers and checks what it sends, how an answer becomes an
 * ApiResult, and when a failed request is repeated on another node. A test starts its servers,
 * scripts their answers by path, and hands their base URLs to a Rig, which ties a network manager,
 * a NodeList and the client together. The request then goes through the client, and the checks
 * read both the result and the requests each server recorded. Those per-server counts matter most:
 * they show whether a request was repeated, and where. Slots ending in `_data` supply the rows for
 * the slot of the same name.
 */
#include "test_main.h"
#include "http_test_server.h"
#include "net/api_client.h"
#include "net/node_list.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <list>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vemra::client::net::ApiClient;
using vemra::client::net::ApiResult;
using vemra::client::net::HttpMethod;
using vemra::client::net::NodeList;
using vemra::client::net::test::HttpTestServer;
using vemra::client::net::test::Scripted;

// Makes HttpMethod known to Qt's metatype system, so data rows can store it and QFETCH can read it
// back by type. The macro specialises a template, so it stays at global scope, outside the
// namespace below.
Q_DECLARE_METATYPE(HttpMethod)

namespace {

// A client over a node list, with a token that tests can change.
struct Rig {
    // The node list and the client are both given this object's address. Members are destroyed in
    // reverse order, so the manager has to be declared before them to outlive them.
    QNetworkAccessManager manager;
    std::unique_ptr<NodeList> nodes;
    std::unique_ptr<ApiClient> client;
    // Read through the lambda given to the client, so a test may set it after the Rig is built.
    // That lambda holds the Rig's address; a Rig cannot be copied or moved anyway, because of its
    // manager member.
    QString token;

    // Without a list, setNodes() is not called: the default stays the lone node and the generation
    // stays 0, which singleNodeRefused() relies on.
    Rig(const QString& defaultBase, const QStringList& list = {})
    {
        // Overrides any proxy set for the application, so that a refused connection reaches the
        // client as a refusal and not as some proxy's answer.
        manager.setProxy(QNetworkProxy::NoProxy);
        nodes = std::make_unique<NodeList>(&manager, defaultBase);
        // A list that differs from the default alone raises the generation to 1. Tests that check
        // an exact generation have to count this step.
        if (!list.isEmpty())
            nodes->setNodes(list);
        client = std::make_unique<ApiClient>(&manager, nodes.get(), [this] { return token; });
    }
    // waitFor() runs an event loop until the coroutine has finished, so tests read as sequential
    // code while network events are still handled. Leaving out the body passes an empty optional,
    // which is not the same as an empty JSON object.
    ApiResult run(const QString& path, HttpMethod method = HttpMethod::Get, std::optional<QJsonObject> body = {})
    {
        return QCoro::waitFor(client->apiRequest(path, method, std::move(body)));
    }
};

} // namespace

// The class has no data members, and each test builds its own servers and Rig, so tests pass
// nothing on to each other.
class TestApiClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headers_data()
    {
        QTest::addColumn<HttpMethod>("method");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("authorization"); // empty: header must be absent
        QTest::newRow("GET, no token") << HttpMethod::Get << QString() << QByteArray();
        QTest::newRow("DELETE, no token") << HttpMethod::Delete << QString() << QByteArray();
        QTest::newRow("GET, token") << HttpMethod::Get << u"tok-1"_s << QByteArray("Bearer tok-1");
        QTest::newRow("POST, token") << HttpMethod::Post << u"tok-2"_s << QByteArray("Bearer tok-2");
    }
    void headers()
    {
        QFETCH(HttpMethod, method);
        QFETCH(QString, token);
        QFETCH(QByteArray, authorization);
        HttpTestServer server;
        QVERIFY(server.start());
        Rig rig(server.baseUrl());
        rig.token = token;
        // Nothing is scripted for this path; the test leans on the server's default reply being a
        // success.
        QVERIFY(rig.run(u"/api/me"_s, method).ok());
        QCOMPARE(server.requests().size(), 1);
        const auto& request = server.requests().first();
        // Expected for GET and DELETE as well, though no row here sends a body.
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // value() returns an empty array for an absent header too, so the comparison after this
        // one could not tell a missing header from an empty one.
        QCOMPARE(request.headers.contains("authorization"), !authorization.isEmpty());
        QCOMPARE(request.headers.value("authorization"), authorization);
    }

    // A QCoro task starts running when it is called, up to its first suspension, and the token is
    // taken in that stretch. Changing it between the call and the await must therefore leave the
    // header at "Bearer old".
    void tokenReadWhenRequestStarts()
    {
        HttpTestServer server;
        QVERIFY(server.start());
        Rig rig(server.baseUrl());
        rig.token = u"old"_s;
        auto task = rig.client->apiRequest(u"/api/me"_s);
        rig.token = u"new"_s;
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        QCOMPARE(server.requests().first().headers.value("authorization"), QByteArray("Bearer old"));
    }

    // Rows that succeed leave `message` and `status` at placeholders, and rows that fail do so
    // with `value`; answers() compares just the columns that apply.
    void answers_data()
    {
        QTest::addColumn<Scripted>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("value"); // compact JSON of the success value
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::newRow("object") << Scripted { 200, "{\"user\":{\"id\":\"u1\"}}" } << true
                                << QByteArray("{\"user\":{\"id\":\"u1\"}}") << QString() << 0;
        // A success without a JSON object still yields an object: an empty body, a 204 and the
        // plain text "ok" each give {}.
        QTest::newRow("empty body") << Scripted { 200, "" } << true << QByteArray("{}") << QString() << 0;
        QTest::newRow("204") << Scripted { 204, "" } << true << QByteArray("{}") << QString() << 0;
        QTest::newRow("not JSON") << Scripted { 201, "ok" } << true << QByteArray("{}") << QString() << 0;
        // A non-empty string under "error" becomes the message unchanged.
        QTest::newRow("service text") << Scripted { 400, "{\"error\":\"Неверная капча\"}" } << false << QByteArray()
                                      << u"Неверная капча"_s << 400;
        // Without such a string the message is built from the status, so an empty body with 500
        // gives "Ошибка 500". A blank string, HTML and an object under "error" take the same path.
        QTest::newRow("500 empty") << Scripted { 500, "" } << false << QByteArray() << u"Ошибка 500"_s << 500;
        QTest::newRow("502 blank error") << Scripted { 502, "{\"error\":\"\"}" } << false << QByteArray()
                                         << u"Ошибка 502"_s << 502;
        QTest::newRow("404 html") << Scripted { 404, "<h1>nope</h1>" } << false << QByteArray() << u"Ошибка 404"_s
                                  << 404;
        QTest::newRow("error not text") << Scripted { 403, "{\"error\":{\"code\":1}}" } << false << QByteArray()
                                        << u"Ошибка 403"_s << 403;
    }
    void answers()
    {
        QFETCH(Scripted, answer);
        QFETCH(bool, ok);
        QFETCH(QByteArray, value);
        QFETCH(QString, message);
        QFETCH(int, status);
        HttpTestServer server;
        QVERIFY(server.start());
        server.on("/api/x", answer);
        Rig rig(server.baseUrl());
        const ApiResult result = rig.run(u"/api/x"_s);
        QCOMPARE(result.ok(), ok);
        if (ok) {
            // The compact form has no whitespace, so a row can state the expected object as one
            // literal.
            QCOMPARE(QJsonDocument(result.object()).toJson(QJsonDocument::Compact), value);
        } else {
            QCOMPARE(result.error().message, message);
            // The error's status is optional, so the expected number is wrapped to match. Any HTTP
            // answer fills it and leaves `transport` false, which separates these errors from
            // failed connections.
            QCOMPARE(result.error().status, std::optional<int>(status));
            QVERIFY(!result.error().transport);
        }
        // With a single node there is nowhere to repeat the request, so the failing rows also
        // leave exactly one.
        QCOMPARE(server.requests().size(), 1);
    }

    // The recorded body is parsed before comparing, so key order and spacing do not matter, while
    // the Cyrillic text shows that the encoding survives. A POST given no body must send zero
    // bytes, not "{}".
    void bodySentAsJson()
    {
        HttpTestServer server;
        QVERIFY(server.start());
        Rig rig(server.baseUrl());
        QVERIFY(rig.run(u"/api/x"_s, HttpMethod::Patch, QJsonObject { { u"text"_s, u"привет"_s } }).ok());
        QVERIFY(rig.run(u"/api/y"_s, HttpMethod::Post).ok());
        QCOMPARE(server.requests().at(0).method, QByteArray("PATCH"));
        QCOMPARE(
            QJsonDocument::fromJson(server.requests().at(0).body).object().value(u"text"_s).toString(), u"привет"_s);
        QVERIFY(server.requests().at(1).body.isEmpty());
    }

    // Current node unreachable, the next unhealthy, the third healthy: the request runs once
    // more, on the third, and the client stays there.
    void threeNodeWalk()
    {
        HttpTestServer unhealthy, healthy;
        QVERIFY(unhealthy.start() && healthy.start());
        // Fails the health probe, so the walk has to pass this node by without sending it the
        // request.
        unhealthy.on("/api/health", Scripted { 503, "" });
        healthy.on("/api/me", Scripted { 200, "{\"user\":{\"id\":\"u1\"}}" });
        const QString down = HttpTestServer::refusingBaseUrl();
        Rig rig(down, { down, unhealthy.baseUrl(), healthy.baseUrl() });
        rig.token = u"t"_s;
        // Keeps the node reached at each change, so the order of the steps is checked and not just
        // where they end.
        QList<QString> seen;
        auto unsubscribe = rig.nodes->onNodesChanged([&] { seen << rig.nodes->currentBaseUrl(); });

        const ApiResult result = rig.run(u"/api/me"_s);
        // The listener writes to `seen`, which is destroyed before the Rig, so it is removed once
        // the request is done.
        unsubscribe();

        QVERIFY(result.ok());
        QCOMPARE(result.object().value(u"user"_s).toObject().value(u"id"_s).toString(), u"u1"_s);
        QCOMPARE(rig.nodes->currentBaseUrl(), healthy.baseUrl());
        // Listeners see the step onto the unhealthy node as well, although the request itself is
        // not sent there.
        QCOMPARE(seen, (QList<QString> { unhealthy.baseUrl(), healthy.baseUrl() }));
        QCOMPARE(unhealthy.requestsTo("/api/me").size(), 0);
        QCOMPARE(unhealthy.requestsTo("/api/health").size(), 1);
        QCOMPARE(healthy.requestsTo("/api/health").size(), 1);
        QCOMPARE(healthy.requestsTo("/api/me").size(), 1);
        QCOMPARE(healthy.requestsTo("/api/me").first().headers.value("authorization"), QByteArray("Bearer t"));
        // The health probe carries none of the client's headers.
        QVERIFY(!healthy.requestsTo("/api/health").first().headers.contains("authorization"));
    }

    // Requests failing together walk once: the first moves the client on, the others run again
    // where it now is. Each step makes the node listeners ask the service anew, and those
    // requests failing on a node in the walk must not start walks of their own; otherwise a node
    // going down kept the client busy without end.
    void failuresTogetherWalkOnce()
    {
        HttpTestServer healthy;
        QVERIFY(healthy.start());
        healthy.on("/api/me", Scripted { 200, "{\"user\":{\"id\":\"u1\"}}" });
        const QString down = HttpTestServer::refusingBaseUrl();
        const QString alsoDown = HttpTestServer::refusingBaseUrl();
        Rig rig(down, { down, alsoDown, healthy.baseUrl() });
        // A list because appending leaves its existing elements in place; a vector could move a
        // task while it is being awaited.
        std::list<QCoro::Task<ApiResult>> listenerCalls; // grows while the others are awaited
        int changes = 0;
        auto unsubscribe = rig.nodes->onNodesChanged([&] {
            ++changes;
            // Started but not awaited: waiting here would nest an event loop inside the walk's own
            // step.
            listenerCalls.push_back(rig.client->apiRequest(u"/api/friends"_s, HttpMethod::Get, std::nullopt));
        });

        std::vector<QCoro::Task<ApiResult>> calls;
        // All three are started before the first is awaited, so they set out for the same dead
        // node and fail together.
        for (int i = 0; i < 3; ++i)
            calls.push_back(rig.client->apiRequest(u"/api/me"_s, HttpMethod::Get, std::nullopt));
        std::vector<ApiResult> results;
        for (auto& call : calls)
            results.push_back(QCoro::waitFor(std::move(call)));
        // The end iterator of a list stays valid when elements are appended, so calls added during
        // this loop are awaited too. Their results are ignored, since those sent to a node in the
        // walk may fail.
        for (auto& call : listenerCalls)
            QCoro::waitFor(std::move(call));
        unsubscribe();

        for (const ApiResult& result : results)
            QVERIFY(result.ok());
        QCOMPARE(rig.nodes->currentBaseUrl(), healthy.baseUrl());
        QCOMPARE(changes, 2); // down → alsoDown → healthy, by one walk
        // Three repeats but a single probe: two of the requests ran again without checking the
        // node's health themselves.
        QCOMPARE(healthy.requestsTo("/api/me").size(), 3);
        QCOMPARE(healthy.requestsTo("/api/health").size(), 1);
    }

    // With no other node there is no walk at all: the generation stays 0, so the client did not
    // even step away and back. A refused connection brings no status, but the caller still gets a
    // message to show.
    void singleNodeRefused()
    {
        Rig rig(HttpTestServer::refusingBaseUrl());
        const ApiResult result = rig.run(u"/api/me"_s);
        QVERIFY(!result.ok());
        QVERIFY(result.error().transport);
        QVERIFY(!result.error().status.has_value());
        QVERIFY(!result.error().message.isEmpty());
        QCOMPARE(rig.nodes->nodeGeneration(), 0u);
    }

    // Nobody serves the request: the caller gets the first error and the client is back where
    // it started, after one step per other node.
    void fullCircleRaisesFirstError()
    {
        HttpTestServer failing;
        QVERIFY(failing.start());
        // This error would carry a status and text of its own, so the missing status checked below
        // proves that the first failure is the one returned.
        failing.on("/api/me", Scripted { 500, "{\"error\":\"second node broke\"}" });
        const QString down = HttpTestServer::refusingBaseUrl();
        const QString alsoDown = HttpTestServer::refusingBaseUrl();
        Rig rig(down, { down, failing.baseUrl(), alsoDown });
        const ApiResult result = rig.run(u"/api/me"_s);
        QVERIFY(!result.ok());
        QVERIFY(result.error().transport);
        QVERIFY(!result.error().status.has_value());
        QCOMPARE(rig.nodes->currentBaseUrl(), down);
        // One change from setNodes() in the Rig, then three steps: to `failing`, to `alsoDown`,
        // and back to `down`.
        QCOMPARE(rig.nodes->nodeGeneration(), 1u + 3u);
        QCOMPARE(failing.requestsTo("/api/me").size(), 1);
    }

    void serviceErrorIsNotWalked_data()
    {
        QTest::addColumn<Scripted>("answer");
        QTest::addColumn<bool>("walks");
        QTest::newRow("401") << Scripted { 401, "{\"error\":\"Не авторизован\"}" } << false;
        QTest::newRow("500") << Scripted { 500, "" } << false;
        // The walk test reads the message of any error, the service's own included.
        QTest::newRow("text names the network") << Scripted { 502, "{\"error\":\"Upstream network down\"}" } << true;
        // The capitals show that the match does not depend on lower case.
        QTest::newRow("text names a timeout") << Scripted { 504, "{\"error\":\"Gateway TIMEOUT\"}" } << true;
    }
    // The second server answers with a success by default, so `walks` is also the expected ok(): a
    // walked error turns into a success, any other goes back to the caller.
    void serviceErrorIsNotWalked()
    {
        QFETCH(Scripted, answer);
        QFETCH(bool, walks);
        HttpTestServer first, second;
        QVERIFY(first.start() && second.start());
        first.on("/api/x", answer);
        Rig rig(first.baseUrl(), { first.baseUrl(), second.baseUrl() });
        const ApiResult result = rig.run(u"/api/x"_s);
        QCOMPARE(result.ok(), walks);
        QCOMPARE(second.requestsTo("/api/x").size(), walks ? 1 : 0);
        QCOMPARE(rig.nodes->currentBaseUrl(), walks ? second.baseUrl() : first.baseUrl());
    }

    // A state-changing request that may have reached the service is never sent to another
    // node; one that provably never arrived is.
    void stateChangingRequestsAcrossNodes_data()
    {
        QTest::addColumn<HttpMethod>("method");
        QTest::addColumn<bool>("firstHangs"); // false: the first node refuses the connection
        QTest::addColumn<bool>("repeated");
        QTest::newRow("POST timed out") << HttpMethod::Post << true << false;
        QTest::newRow("PATCH timed out") << HttpMethod::Patch << true << false;
        QTest::newRow("DELETE timed out") << HttpMethod::Delete << true << false;
        // A GET changes nothing on the service, so a timeout does not bar repeating it.
        QTest::newRow("GET timed out") << HttpMethod::Get << true << true;
        QTest::newRow("POST refused") << HttpMethod::Post << false << true;
    }
    void stateChangingRequestsAcrossNodes()
    {
        QFETCH(HttpMethod, method);
        QFETCH(bool, firstHangs);
        QFETCH(bool, repeated);
        HttpTestServer hanging, backup;
        QVERIFY(hanging.start() && backup.start());
        // The last field makes the server take the request and never answer it.
        hanging.on("/api/x", Scripted { 200, "{}", 0, true });
        const QString first = firstHangs ? hanging.baseUrl() : HttpTestServer::refusingBaseUrl();
        Rig rig(first, { first, backup.baseUrl() });
        // Short limits keep the hanging rows quick; they must be in place before the request
        // starts.
        rig.client->setTimeouts({ 300ms, 2500ms });

        const ApiResult result = rig.run(u"/api/x"_s, method, QJsonObject { { u"n"_s, 1 } });

        QCOMPARE(backup.requestsTo("/api/x").size(), repeated ? 1 : 0);
        QCOMPARE(result.ok(), repeated);
        QCOMPARE(rig.nodes->currentBaseUrl(), repeated ? backup.baseUrl() : first);
        // Just the hanging rows get here, as the refused one is repeated. A timeout counts as a
        // transport failure too, so both flags are set.
        if (!repeated) {
            QVERIFY(result.error().timedOut);
            QVERIFY(result.error().transport);
            QCOMPARE(hanging.requestsTo("/api/x").size(), 1);
        }
    }

    // A connection broken off after the request went out: the POST may have been applied, so
    // it goes to no other node. (Qt's HTTP layer itself resends once on a connection closed
    // before any answer, whatever the verb; that is outside this client's reach.)
    void droppedPostNotRepeated()
    {
        HttpTestServer dropping, backup;
        QVERIFY(dropping.start() && backup.start());
        // The fifth field closes the connection without an answer.
        dropping.on("/api/x", Scripted { 200, "{}", 0, false, true });
        Rig rig(dropping.baseUrl(), { dropping.baseUrl(), backup.baseUrl() });
        const ApiResult result = rig.run(u"/api/x"_s, HttpMethod::Post, QJsonObject { { u"n"_s, 1 } });
        QVERIFY(!result.ok());
        QVERIFY(result.error().transport);
        // Not compared with 1, because of the resend described above.
        QVERIFY(!dropping.requestsTo("/api/x").isEmpty());
        // Counts requests to any path: not even a health probe went out, so no walk was begun.
        QCOMPARE(backup.requests().size(), 0);
        QCOMPARE(rig.nodes->currentBaseUrl(), dropping.baseUrl());
    }

    // During the walk, a POST that reaches a node and fails there is not carried on to the next;
    // the caller gets the first failure (its own node's), not the second node's answer.
    void postStopsAtFirstNodeThatAnswered()
    {
        HttpTestServer answering, last;
        QVERIFY(answering.start() && last.start());
        answering.on("/api/x", Scripted { 500, "" });
        const QString down = HttpTestServer::refusingBaseUrl();
        Rig rig(down, { down, answering.baseUrl(), last.baseUrl() });
        const ApiResult result = rig.run(u"/api/x"_s, HttpMethod::Post, QJsonObject {});
        QVERIFY(!result.ok());
        // These two checks identify the refusal by `down`; the 500 from the second node would have
        // brought a status and left `transport` false.
        QVERIFY(result.error().transport);
        QVERIFY(!result.error().status.has_value());
        QCOMPARE(answering.requestsTo("/api/x").size(), 1);
        QCOMPARE(last.requests().size(), 0);
    }
};

VEMRA_TEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
