// Gateway throughput: "ChatMessage" frames through JSON parsing, the dispatch table and the store
// update (arrival cap, unread count, coalesced persisted write), with a 1000-message cache.
//
// loopbackBurst: frames pushed by a WebSocket peer on 127.0.0.1 in bursts of `range(0)`; a batch
// ends when the last frame was applied and the persisted write of the burst was made. The peer
// runs in the same thread, so its sending is part of the time.
// dispatchOnly: the same frames handed straight to the gateway's frame path, without a socket.
// presenceOnly: "UserStatusChanged" frames, a non-message type, for comparison.

#include "messages/message_actions.h"
#include "net/api.h"
#include "net/api_client.h"
#include "net/node_list.h"
#include "state/app_store.h"
#include "state/key_value_storage.h"
#include "wire/gateway.h"
#include "frame/realtime_handlers.h"
#include "ws_test_server.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vemra::client;
using namespace vemra::client::net;
using namespace vemra::client::wire;

namespace {

AppState withCache(AppState s)
{
    std::vector<MessagePtr> messages;
    for (int i = 0; i < 1000; ++i) {
        auto m = std::make_shared<MessageRecord>();
        m->id = QStringLiteral("cached-%1").arg(i);
        m->userId = QStringLiteral("u%1").arg(i % 7);
        m->name = QStringLiteral("User %1").arg(i % 7);
        m->text = QStringLiteral("cached message number %1 with a little text").arg(i);
        m->timestamp = 1700000000000 + i;
        m->channelId = QStringLiteral("c%1").arg(i % 5);
        messages.push_back(std::move(m));
    }
    s.messages = makeList(std::move(messages));
    s.activeRoom = QStringLiteral("c0");
    return s;
}

QString chatFrame(qint64 serial)
{
    const QJsonObject o { { QStringLiteral("type"), QStringLiteral("ChatMessage") },
        { QStringLiteral("id"), QStringLiteral("live-%1").arg(serial) },
        { QStringLiteral("user_id"), QStringLiteral("u2") }, { QStringLiteral("name"), QStringLiteral("User 2") },
        { QStringLiteral("avatar"), QStringLiteral("a.png") },
        { QStringLiteral("text"), QStringLiteral("a live message in the burst") },
        { QStringLiteral("timestamp"), 1800000000000 + serial }, { QStringLiteral("channel_id"), QStringLiteral("c3") },
        { QStringLiteral("ev_id"), serial } };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString presenceFrame(qint64 serial)
{
    const QJsonObject o { { QStringLiteral("type"), QStringLiteral("UserStatusChanged") },
        { QStringLiteral("user_id"), QStringLiteral("u%1").arg(serial % 200) },
        { QStringLiteral("status"), serial % 2 ? QStringLiteral("online") : QStringLiteral("dnd") },
        { QStringLiteral("activity"), QStringLiteral("Game %1").arg(serial) }, { QStringLiteral("ev_id"), serial } };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// One client with persisted storage, signed in, with the cache loaded.
struct Client {
    QTemporaryDir dir;
    SqliteKeyValueStorage storage { dir.path() };
    QNetworkAccessManager manager;
    AppStore store { &storage };
    NodeList nodes;
    ApiClient api { &manager, &nodes, [] { return QString(); } };
    Api catalogue { api };
    MessageActions messages { &store, &catalogue };
    Gateway gateway { &store, &nodes, [] { return QStringLiteral("token"); } };
    RealtimeHandlers dispatch { &store, &gateway };
    qint64 handled = 0;

    explicit Client(const QString& baseUrl)
        : nodes(&manager, baseUrl)
    {
        dispatch.setMessageActions(&messages);
        // Count frames after they were applied.
        gateway.setFrameHandler([this](const QJsonObject& frame) {
            dispatch.dispatch(frame);
            ++handled;
        });
        CurrentUser me;
        me.id = QStringLiteral("me");
        store.setCurrentUser(me);
        store.apply(withCache(store.state()));
        store.flush();
    }
    void resetCache()
    {
        store.apply(withCache(store.state()));
        store.flush();
    }
};

void loopbackBurst(benchmark::State& state)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    vemra::testing::WsTestServer server;
    Client client(server.baseUrl());
    client.gateway.run();
    while (!client.gateway.isOpen() || server.connectionCount() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    const int burst = static_cast<int>(state.range(0));
    qint64 serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        client.resetCache();
        std::vector<QString> frames;
        frames.reserve(burst);
        for (int i = 0; i < burst; ++i)
            frames.push_back(chatFrame(++serial));
        const qint64 target = client.handled + burst;
        state.ResumeTiming();

        for (const QString& f : frames)
            server.sendRaw(0, f);
        while (client.handled < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        client.store.flush();
    }
    state.SetItemsProcessed(state.iterations() * burst);
}

template <QString (*Frame)(qint64)> void directBurst(benchmark::State& state)
{
    Client client(QStringLiteral("http://127.0.0.1:9"));
    const int burst = static_cast<int>(state.range(0));
    qint64 serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        client.resetCache();
        std::vector<QString> frames;
        frames.reserve(burst);
        for (int i = 0; i < burst; ++i)
            frames.push_back(Frame(++serial));
        state.ResumeTiming();

        for (const QString& f : frames)
            client.dispatch.dispatch(QJsonDocument::fromJson(f.toUtf8()).object());
        client.store.flush();
    }
    state.SetItemsProcessed(state.iterations() * burst);
}

void dispatchOnly(benchmark::State& state)
{
    directBurst<chatFrame>(state);
}
void presenceOnly(benchmark::State& state)
{
    directBurst<presenceFrame>(state);
}

} // namespace

BENCHMARK(loopbackBurst)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dispatchOnly)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(presenceOnly)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
