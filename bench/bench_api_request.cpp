// Round trips of the REST request function on loopback, against the same request made with a
// bare QNetworkAccessManager in the same run: the difference is the client's own overhead.
#include "http_test_server.h"
#include "net/api_client.h"
#include "net/node_list.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <benchmark/benchmark.h>

using namespace vemra::client::net;

namespace {

struct Loopback {
    test::HttpTestServer server;
    QNetworkAccessManager manager;
    Loopback()
    {
        if (!server.start())
            qFatal("no loopback port");
        server.setFallback({ 200, QByteArrayLiteral("{\"user\":{\"id\":\"1\",\"nickname\":\"bench\"}}") });
    }
};

void apiRequestRoundTrip(benchmark::State& state)
{
    Loopback loop;
    NodeList nodes(&loop.manager, loop.server.baseUrl());
    ApiClient client(&loop.manager, &nodes, [] { return QStringLiteral("token"); });
    for (auto _ : state) {
        const ApiResult result = QCoro::waitFor(client.apiRequest(QStringLiteral("/api/me")));
        if (!result.ok())
            state.SkipWithError("request failed");
        benchmark::DoNotOptimize(result.value());
        loop.server.clear();
    }
    state.SetItemsProcessed(state.iterations());
}

void rawRoundTrip(benchmark::State& state)
{
    Loopback loop;
    const QUrl url(loop.server.baseUrl() + QStringLiteral("/api/me"));
    for (auto _ : state) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer token");
        QNetworkReply* reply = loop.manager.get(request);
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec();
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
        loop.server.clear();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(rawRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(apiRequestRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
