// The store's two hot paths: writing the persisted subset with full caches, and running actions
// (including ones that change nothing) with a watcher attached.
#include "state/app_store.h"
#include "state/key_value_storage.h"
#include "state/persisted_state.h"
#include "state/persisted_writer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vemra::client;

namespace {

QString channelId(int i)
{
    return QStringLiteral("channel-%1").arg(i);
}

// 1000 cached messages over 10 channels, 50 recent DMs and 50 pins in each channel.
// One server with ten text channels, so that navigation has somewhere to go.
AppState withServer(AppState state)
{
    ServerRecord server;
    server.id = QStringLiteral("server-1");
    server.name = QStringLiteral("Bench");
    auto channels = std::make_shared<std::vector<ChannelRecord>>();
    for (int i = 0; i < 10; ++i) {
        ChannelRecord channel;
        channel.id = channelId(i);
        channel.name = QStringLiteral("channel %1").arg(i);
        channel.type = QStringLiteral("text");
        channels->push_back(channel);
    }
    server.channels = channels;
    state.servers = std::make_shared<const std::vector<ServerPtr>>(
        std::vector<ServerPtr> { std::make_shared<const ServerRecord>(std::move(server)) });
    return state;
}

AppState fullState()
{
    AppState state = withServer({});
    auto messages = std::make_shared<std::vector<MessagePtr>>();
    for (int i = 0; i < 1000; ++i) {
        MessageRecord m;
        m.id = QStringLiteral("m%1").arg(i);
        m.userId = QStringLiteral("u%1").arg(i % 20);
        m.name = QStringLiteral("User %1").arg(i % 20);
        m.avatar = QStringLiteral("http://127.0.0.1:3001/avatars/%1.png").arg(i % 20);
        m.text = QStringLiteral("Сообщение номер %1, достаточно длинное, чтобы быть похожим на настоящее.").arg(i);
        m.timestamp = 1700000000000 + i * 1000;
        m.channelId = channelId(i % 10);
        messages->push_back(std::make_shared<const MessageRecord>(std::move(m)));
    }
    state.messages = messages;

    auto dms = std::make_shared<QMap<QString, RecentDmEntry>>();
    for (int i = 0; i < 50; ++i) {
        RecentDmEntry dm;
        dm.id = QStringLiteral("u%1").arg(i);
        dm.name = QStringLiteral("Friend %1").arg(i);
        dm.lastTs = 1700000000000 + i;
        dms->insert(dm.id, dm);
    }
    state.recentDms = dms;

    auto pins = std::make_shared<QMap<QString, List<PinnedMessageRecord>>>();
    for (int c = 0; c < 10; ++c) {
        auto list = std::make_shared<std::vector<PinnedMessageRecord>>();
        for (int i = 0; i < 50; ++i) {
            PinnedMessageRecord pin;
            pin.id = QStringLiteral("p%1-%2").arg(c).arg(i);
            pin.userId = QStringLiteral("u1");
            pin.name = QStringLiteral("User 1");
            pin.text = QStringLiteral("Закреплённое сообщение %1").arg(i);
            pin.channelId = channelId(c);
            pin.timestamp = pin.pinnedAt = 1700000000000 + i;
            list->push_back(pin);
        }
        pins->insert(channelId(c), list);
    }
    state.pinnedMessages = pins;
    return state;
}

void persistedEncode(benchmark::State& bench)
{
    const AppState state = fullState();
    std::size_t bytes = 0;
    for (auto _ : bench) {
        const QByteArray entry = encodeStoredEntry(state);
        bytes = std::size_t(entry.size());
        benchmark::DoNotOptimize(entry.constData());
    }
    bench.counters["bytes"] = double(bytes);
}

// The next state as a typical change makes it: one message replaced by an edited copy (a new
// record), so the message list is new and one record has no stored text yet.
AppState withOneEdit(const AppState& state, int i)
{
    auto messages = *state.messages;
    const std::size_t at = std::size_t(i) % messages.size();
    auto edited = std::make_shared<MessageRecord>(*messages[at]);
    edited->text = QStringLiteral("Правка %1").arg(i);
    messages[at] = edited;
    AppState next = state;
    next.messages = makeList(std::move(messages));
    return next;
}

// What the store does per write: the cached writer after one edit, then the UTF-8 write.
void persistedWrite(benchmark::State& bench)
{
    QTemporaryDir dir;
    SqliteKeyValueStorage storage(dir.path());
    PersistedWriter writer;
    AppState state = fullState();
    writer.encode(state);
    std::size_t bytes = 0;
    int i = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        state = withOneEdit(state, i++);
        bench.ResumeTiming();
        const QByteArray entry = writer.encode(state);
        bytes = std::size_t(entry.size());
        if (!storage.setUtf8(QString(storedStateKey), entry))
            bench.SkipWithError("storage refused the write");
    }
    bench.counters["bytes"] = double(bytes);
}

// The cached writer after one edit, without the storage.
void persistedWriterEncode(benchmark::State& bench)
{
    PersistedWriter writer;
    AppState state = fullState();
    writer.encode(state);
    int i = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        state = withOneEdit(state, i++);
        bench.ResumeTiming();
        const QByteArray entry = writer.encode(state);
        benchmark::DoNotOptimize(entry.constData());
    }
}

// The first write after start: nothing cached yet.
void persistedWriteCold(benchmark::State& bench)
{
    QTemporaryDir dir;
    SqliteKeyValueStorage storage(dir.path());
    const AppState state = fullState();
    for (auto _ : bench) {
        PersistedWriter writer;
        if (!storage.setUtf8(QString(storedStateKey), writer.encode(state)))
            bench.SkipWithError("storage refused the write");
    }
}

void actionThatChangesNothing(benchmark::State& bench)
{
    AppStore store(nullptr);
    store.apply(withServer(store.state()));
    store.openChannel(channelId(1));
    if (store.state().activeRoom != channelId(1))
        bench.SkipWithError("the channel did not open");
    int changes = 0;
    QObject::connect(&store, &AppStore::changed, [&] { ++changes; });
    for (auto _ : bench)
        store.openChannel(channelId(1));
    if (changes != 0)
        bench.SkipWithError("an unchanged state was announced");
}

void navigationActions(benchmark::State& bench)
{
    AppStore store(nullptr);
    store.apply(withServer(store.state()));
    std::int64_t changes = 0;
    QObject::connect(&store, &AppStore::changed, [&] { ++changes; });
    int i = 0;
    for (auto _ : bench)
        store.openChannel(channelId(i++ % 10));
    if (changes != bench.iterations())
        bench.SkipWithError("an opened channel was not announced");
    bench.SetItemsProcessed(bench.iterations());
}

} // namespace

BENCHMARK(persistedEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(persistedWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(persistedWriterEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(persistedWriteCold)->Unit(benchmark::kMillisecond);
BENCHMARK(actionThatChangesNothing)->Unit(benchmark::kNanosecond);
BENCHMARK(navigationActions)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
