// The unread rule over every room with a full message cache, and one arrival into a full cache.
//
// The store holds at most 1000 records after a history merge; each change redraws every badge,
// so the whole-table computation is what a view model pays per change.

#include "messages/read_state.h"

#include <benchmark/benchmark.h>

using namespace vemra::client;

namespace {

constexpr int kServers = 20;
constexpr int kChannelsPerServer = 10; // 8 text, 1 voice, 1 forum
constexpr int kDms = 50;

AppState fullState(std::size_t messageCount)
{
    AppState state;
    auto me = std::make_shared<CurrentUser>();
    me->id = QStringLiteral("me");
    state.currentUser = me;

    std::vector<ServerPtr> servers;
    std::vector<QString> rooms;
    QMap<QString, List<ForumPostPtr>> posts;
    for (int s = 0; s < kServers; ++s) {
        auto server = std::make_shared<ServerRecord>();
        server->id = QStringLiteral("s%1").arg(s);
        std::vector<ChannelRecord> channels;
        for (int c = 0; c < kChannelsPerServer; ++c) {
            ChannelRecord channel;
            channel.id = QStringLiteral("s%1c%2").arg(s).arg(c);
            channel.type = c == 8 ? QStringLiteral("voice") : c == 9 ? QStringLiteral("forum") : QStringLiteral("text");
            if (c < 8)
                rooms.push_back(channel.id);
            if (c == 9) {
                std::vector<ForumPostPtr> list;
                for (int p = 0; p < 5; ++p) {
                    auto post = std::make_shared<ForumPostRecord>();
                    post->id = channel.id + QStringLiteral("p%1").arg(p);
                    post->channelId = channel.id;
                    post->serverId = server->id;
                    rooms.push_back(post->id);
                    list.push_back(post);
                }
                posts.insert(channel.id, makeList(std::move(list)));
            }
            channels.push_back(channel);
        }
        server->channels = makeList(std::move(channels));
        servers.push_back(server);
    }
    QMap<QString, RecentDmEntry> dms;
    for (int d = 0; d < kDms; ++d) {
        const QString partner = QStringLiteral("u%1").arg(d);
        dms.insert(partner, RecentDmEntry { partner, partner, {}, {}, {}, d });
        rooms.push_back(dmRoomId(QStringLiteral("me"), partner));
    }
    state.servers = makeList(std::move(servers));
    state.forumPosts = makeMap(std::move(posts));
    state.recentDms = makeMap(std::move(dms));

    std::vector<MessagePtr> messages;
    QMap<QString, qint64> marks;
    QMap<QString, int> counts;
    for (std::size_t i = 0; i < messageCount; ++i) {
        auto m = std::make_shared<MessageRecord>();
        const QString& room = rooms[(i * 7) % rooms.size()];
        m->id = QStringLiteral("m%1").arg(i);
        m->channelId = room;
        m->userId = i % 5 == 0 ? QStringLiteral("me") : QStringLiteral("u%1").arg(i % kDms);
        m->isSelf = i % 5 == 0;
        m->timestamp = 1700000000000 + static_cast<qint64>(i) * 1000;
        m->text = QStringLiteral("message text %1").arg(i);
        messages.push_back(m);
    }
    for (std::size_t r = 0; r < rooms.size(); r += 2) {
        marks.insert(rooms[r], 1700000000000 + static_cast<qint64>(r) * 4000);
        counts.insert(rooms[r], static_cast<int>(r % 13));
    }
    state.messages = makeList(std::move(messages));
    state.lastRead = makeMap(std::move(marks));
    state.unreadCounts = makeMap(std::move(counts));
    state.activeServerId = QStringLiteral("s0");
    state.activeRoom = QStringLiteral("s0c0");
    return state;
}

// Every badge of a full screen: channel list, forum sums, server rail, DM list and the compact tab.
int allBadges(const AppState& state)
{
    const UnreadTable table(state);
    int sum = 0;
    for (const ServerPtr& server : *state.servers) {
        sum += table.serverRailBadge(server->id) + table.compactServerBadge(server->id);
        for (const ChannelRecord& channel : *server->channels) {
            if (channel.type == QLatin1String("text"))
                sum += table.textChannelBadge(channel.id);
            else if (channel.type == QLatin1String("forum"))
                sum += table.forumChannelBadge(channel.id);
        }
    }
    for (auto it = state.recentDms->cbegin(); it != state.recentDms->cend(); ++it)
        sum += table.dmListBadge(dmRoomId(state.currentUser->id, it.key()));
    return sum + table.compactChannelsTabBadge();
}

void BM_AllBadgesFullCache(benchmark::State& bench)
{
    const AppState state = fullState(static_cast<std::size_t>(bench.range(0)));
    for (auto _ : bench)
        benchmark::DoNotOptimize(allBadges(state));
}
BENCHMARK(BM_AllBadgesFullCache)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The one-room form of the rule scans the list per room: the cost the table avoids.
void BM_UnreadPerRoomScan(benchmark::State& bench)
{
    const AppState state = fullState(1000);
    std::vector<QString> rooms;
    for (const ServerPtr& server : *state.servers)
        for (const ChannelRecord& channel : *server->channels)
            rooms.push_back(channel.id);
    for (auto _ : bench) {
        int sum = 0;
        for (const QString& room : rooms)
            sum += unreadCount(state, room);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_UnreadPerRoomScan)->Unit(benchmark::kMicrosecond);

// One arrival: the duplicate check, the copy of the list and, past 800, the trim of other rooms.
void BM_AddMessage(benchmark::State& bench)
{
    const AppState state = fullState(static_cast<std::size_t>(bench.range(0)));
    MessageRecord arriving;
    arriving.id = QStringLiteral("arriving");
    arriving.userId = QStringLiteral("u3");
    arriving.channelId = bench.range(1) ? state.activeRoom : QStringLiteral("s1c1");
    arriving.timestamp = 1800000000000;
    for (auto _ : bench)
        benchmark::DoNotOptimize(addMessage(state, arriving));
}
BENCHMARK(BM_AddMessage)
    ->Args({ 1000, 1 })
    ->Args({ 1000, 0 })
    ->Args({ 700, 0 })
    ->ArgNames({ "cache", "activeRoom" })
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
