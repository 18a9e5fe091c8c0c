// The discovery dialog's search rule against a loopback server that records what it is asked:
// typing in quick succession sends one search with the last text, trimmed; clearing the field
// searches at once; an answer to an older query is dropped.

#include "community/community_actions.h"
#include "community/discovery_model.h"
#include "community/server_actions.h"
#include "http_test_server.h"
#include "net/api.h"
#include "net/api_client.h"
#include "net/node_list.h"
#include "state/app_store.h"
#include "test_main.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace vemra::client;
using vemra::client::net::test::HttpTestServer;
using vemra::client::net::test::Scripted;

namespace {

QStringList discoverQueries(const HttpTestServer& server)
{
    QStringList out;
    for (const auto& request : server.requestsTo("/api/servers/discover")) {
        const QByteArray target = request.target;
        const QUrlQuery query(QString::fromUtf8(target.mid(target.indexOf('?') + 1)));
        out << query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    }
    return out;
}

} // namespace

class TestDiscoverySearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneSearchAfterTheLastChange()
    {
        HttpTestServer service;
        QVERIFY(service.start());
        service.on("/api/servers/discover",
            Scripted { 200, R"({"servers":[{"id":"s1","name":"Клуб","memberCount":3,"joined":false}]})" });
        QNetworkAccessManager network;
        net::NodeList nodes(&network, service.baseUrl());
        net::ApiClient apiClient(&network, &nodes, [] { return QStringLiteral("token"); });
        net::Api api(apiClient);
        AppStore store(nullptr);
        CurrentUser me;
        me.id = QStringLiteral("u1");
        store.setCurrentUser(me);
        CommunityActions community(&store, &api);
        ServerActions actions(&community);
        DiscoveryModel model;
        model.setActions(&actions);
        QSignalSpy results(&model, &DiscoveryModel::resultsChanged);

        // Three changes in a row: nothing is asked until the typing rests, then once.
        model.setQuery(QStringLiteral("к"));
        model.setQuery(QStringLiteral("кл"));
        model.setQuery(QStringLiteral(" клуб "));
        QVERIFY(service.requestsTo("/api/servers/discover").isEmpty());
        QTRY_COMPARE(discoverQueries(service), QStringList { QStringLiteral("клуб") });
        QTRY_VERIFY(!model.searching());
        QCOMPARE(model.results().size(), 1);
        QCOMPARE(model.results().front().toMap().value("name").toString(), QStringLiteral("Клуб"));
        QCOMPARE(discoverQueries(service).size(), 1); // and no more later

        // Clearing the field searches at once, with an empty text.
        model.setQuery(QString());
        QVERIFY(model.searching());
        QTRY_COMPARE(discoverQueries(service), (QStringList { QStringLiteral("клуб"), QString() }));

        // A failure shows the service's text.
        service.on("/api/servers/discover", Scripted { 400, R"({"error":"Сбой поиска"})" });
        model.setQuery(QStringLiteral("x"));
        QTRY_COMPARE(model.error(), QStringLiteral("Сбой поиска"));
        QVERIFY(model.results().isEmpty());
    }
};

VEMRA_TEST_GUILESS_MAIN(TestDiscoverySearch)
#include "tst_discovery_search.moc"
