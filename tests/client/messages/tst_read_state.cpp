#include "messages/notify_decision.h"
#include "messages/read_state.h"
#include "state_fixtures.h"
#include "test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;

namespace {

MessagePtr messageAt(const QString& id, const QString& room, qint64 ts, const QString& userId = QStringLiteral("u2"))
{
    auto m = std::make_shared<MessageRecord>(*message(id, room, userId));
    m->timestamp = ts;
    m->isSelf = userId == QStringLiteral("u1");
    return m;
}

QJsonValue parseValue(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + text + "}").object().value(QStringLiteral("v"));
}

template <class T> Map<T> mapOf(std::initializer_list<std::pair<const char*, T>> items)
{
    QMap<QString, T> out;
    for (const auto& [k, v] : items)
        out.insert(QString::fromUtf8(k), v);
    return makeMap(std::move(out));
}

class FakeNotifier : public Notifier {
public:
    void notify(const QString& title, const QString& body, const QString& roomId, const QString&) override
    {
        calls << (title + QLatin1Char('|') + body + QLatin1Char('|') + roomId);
    }
    QStringList calls;
};

class FakeCue : public MessageCue {
public:
    void play() override { ++plays; }
    int plays = 0;
};

class FakeView : public WindowView {
public:
    bool outOfView() const override { return out; }
    bool out = false;
};

} // namespace

class ReadStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void markRead_data();
    void markRead();
    void arrivals_data();
    void arrivals();
    void historyOfOpenRoom_data();
    void historyOfOpenRoom();

    void serverReads_data();
    void serverReads();
    void serverUnread_data();
    void serverUnread();
    void syncReadsFrame();

    void otherUsersReads();
    void hundredFirstReaderDropsOldestMark();
    void seenTicks_data();
    void seenTicks();

    void unreadRule_data();
    void unreadRule();
    void badges();
    void badgeTexts();

    void muting();
    void outOfView_data();
    void outOfView();
    void notificationDecision_data();
    void notificationDecision();
};

void ReadStateTest::markRead_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("oldMark");
    QTest::addColumn<qint64>("expected");

    // Messages of c1 at 100 and 500; c2 has one at 9000 that must not count.
    QTest::newRow("local time is later") << qint64(1000) << qint64(0) << qint64(1000);
    QTest::newRow("newest message lies in the future") << qint64(300) << qint64(0) << qint64(500);
    QTest::newRow("set even when lower than the old mark") << qint64(700) << qint64(5000) << qint64(700);
}

void ReadStateTest::markRead()
{
    QFETCH(qint64, now);
    QFETCH(qint64, oldMark);
    QFETCH(qint64, expected);

    AppState state = twoServers();
    state.messages = makeList(std::vector<MessagePtr> { messageAt(QStringLiteral("a"), QStringLiteral("c1"), 100),
        messageAt(QStringLiteral("b"), QStringLiteral("c1"), 500),
        messageAt(QStringLiteral("c"), QStringLiteral("c2"), 9000) });
    if (oldMark)
        state.lastRead = mapOf<qint64>({ { "c1", oldMark } });
    state.unreadCounts = mapOf<int>({ { "c1", 4 }, { "c2", 2 } });

    const Outcome out = vemra::client::markRead(state, QStringLiteral("c1"), now);
    QCOMPARE(out.state.lastRead->value(QStringLiteral("c1")), expected);
    QVERIFY(!out.state.unreadCounts->contains(QStringLiteral("c1")));
    QCOMPARE(out.state.unreadCounts->value(QStringLiteral("c2")), 2);
    QCOMPARE(out.frames.size(), std::size_t(1));
    QCOMPARE(out.frames[0], frames::messageRead(QStringLiteral("c1"), expected));
    QCOMPARE(out.frames[0].value(QStringLiteral("type")).toString(), QStringLiteral("MessageRead"));
}

void ReadStateTest::arrivals_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("author");
    QTest::addColumn<qint64>("ts");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<qint64>("expectedMark"); // c1's mark afterwards (starts at 300)
    QTest::addColumn<int>("expectedUnread"); // the room's unread entry afterwards (c1 starts at 2, c2 at 5)
    QTest::addColumn<bool>("sendsRead");

    QTest::newRow("open room: mark moves up") << "c1"
                                              << "u2" << qint64(900) << true << qint64(900) << 0 << true;
    QTest::newRow("open room, older message: mark stays, read still sent")
        << "c1"
        << "u2" << qint64(100) << true << qint64(300) << 0 << true;
    QTest::newRow("open room, own message") << "c1"
                                            << "u1" << qint64(900) << true << qint64(900) << 0 << true;
    QTest::newRow("open room, nobody signed in") << "c1"
                                                 << "u2" << qint64(900) << false << qint64(300) << 2 << false;
    QTest::newRow("another room: one more unread") << "c2"
                                                   << "u2" << qint64(900) << true << qint64(300) << 6 << false;
    QTest::newRow("another room, own message: no count") << "c2"
                                                         << "u1" << qint64(900) << true << qint64(300) << 5 << false;
    QTest::newRow("a room without an entry starts from 0") << "dm_u1_u3"
                                                           << "u3" << qint64(900) << true << qint64(300) << 1 << false;
}

void ReadStateTest::arrivals()
{
    QFETCH(QString, room);
    QFETCH(QString, author);
    QFETCH(qint64, ts);
    QFETCH(bool, signedIn);
    QFETCH(qint64, expectedMark);
    QFETCH(int, expectedUnread);
    QFETCH(bool, sendsRead);

    AppState state = twoServers();
    if (!signedIn)
        state.currentUser = nullptr;
    state.activeRoom = QStringLiteral("c1");
    state.lastRead = mapOf<qint64>({ { "c1", 300 } });
    state.unreadCounts = mapOf<int>({ { "c1", 2 }, { "c2", 5 } });

    const Outcome out = addMessage(state, *messageAt(QStringLiteral("new"), room, ts, author));
    QCOMPARE(out.state.messages->size(), std::size_t(1));
    QCOMPARE(out.state.lastRead->value(QStringLiteral("c1")), expectedMark);
    QCOMPARE(out.state.unreadCounts->value(room, 0), expectedUnread);
    QCOMPARE(out.frames.empty(), !sendsRead);
    if (sendsRead)
        QCOMPARE(out.frames.front(), frames::messageRead(room, expectedMark));
}

void ReadStateTest::historyOfOpenRoom_data()
{
    QTest::addColumn<QString>("activeRoom");
    QTest::addColumn<qint64>("newest"); // newest timestamp of the page; 0: empty page
    QTest::addColumn<qint64>("expectedMark"); // starts at 500
    QTest::addColumn<bool>("unreadCleared");
    QTest::addColumn<bool>("sendsRead");

    QTest::newRow("newer page moves the mark") << "c1" << qint64(800) << qint64(800) << true << true;
    QTest::newRow("older page keeps the mark, clears unread") << "c1" << qint64(400) << qint64(500) << true << false;
    QTest::newRow("empty page") << "c1" << qint64(0) << qint64(500) << true << false;
    QTest::newRow("room not open") << "c2" << qint64(800) << qint64(500) << false << false;
}

void ReadStateTest::historyOfOpenRoom()
{
    QFETCH(QString, activeRoom);
    QFETCH(qint64, newest);
    QFETCH(qint64, expectedMark);
    QFETCH(bool, unreadCleared);
    QFETCH(bool, sendsRead);

    AppState state = twoServers();
    state.activeRoom = activeRoom;
    state.lastRead = mapOf<qint64>({ { "c1", 500 } });
    state.unreadCounts = mapOf<int>({ { "c1", 7 } });
    std::vector<MessageRecord> page;
    if (newest) {
        page.push_back(*messageAt(QStringLiteral("m1"), QString(), newest - 50));
        page.push_back(*messageAt(QStringLiteral("m2"), QString(), newest));
    }
    const Outcome out = mergeHistory(state, QStringLiteral("c1"), page);
    QCOMPARE(out.state.lastRead->value(QStringLiteral("c1")), expectedMark);
    QCOMPARE(!out.state.unreadCounts->contains(QStringLiteral("c1")), unreadCleared);
    QCOMPARE(!out.frames.empty(), sendsRead);
    if (sendsRead)
        QCOMPARE(out.frames.front(), frames::messageRead(QStringLiteral("c1"), expectedMark));
}

void ReadStateTest::serverReads_data()
{
    QTest::addColumn<QByteArray>("reads");
    QTest::addColumn<qint64>("c1"); // starts at 500
    QTest::addColumn<qint64>("c2"); // absent at start: 0
    QTest::addColumn<bool>("unchanged");

    QTest::newRow("raises and adds") << QByteArray(
        R"([{"room_id":"c1","timestamp":900},{"room_id":"c2","timestamp":5}])")
                                     << qint64(900) << qint64(5) << false;
    QTest::newRow("never lowers") << QByteArray(R"([{"room_id":"c1","timestamp":100}])") << qint64(500) << qint64(0)
                                  << true;
    QTest::newRow("malformed entries skipped")
        << QByteArray(R"([{"room_id":"c1","timestamp":"900"},{"timestamp":7},{"room_id":"c2","timestamp":8},3])")
        << qint64(500) << qint64(8) << false;
    QTest::newRow("empty list") << QByteArray("[]") << qint64(500) << qint64(0) << true;
    QTest::newRow("not a list") << QByteArray(R"({"room_id":"c1","timestamp":900})") << qint64(500) << qint64(0)
                                << true;
}

void ReadStateTest::serverReads()
{
    QFETCH(QByteArray, reads);
    QFETCH(qint64, c1);
    QFETCH(qint64, c2);
    QFETCH(bool, unchanged);

    AppState state = twoServers();
    state.lastRead = mapOf<qint64>({ { "c1", 500 } });
    const AppState next = applyServerReads(state, parseValue(reads.constData()));
    QCOMPARE(next.lastRead->value(QStringLiteral("c1")), c1);
    QCOMPARE(next.lastRead->value(QStringLiteral("c2"), 0), c2);
    QCOMPARE(next.lastRead == state.lastRead, unchanged);
}

void ReadStateTest::serverUnread_data()
{
    QTest::addColumn<QByteArray>("unread");
    QTest::addColumn<QStringList>("expected"); // "room=count", sorted by room; "keep" for no change

    QTest::newRow("replaces the table") << QByteArray(R"([{"room_id":"c2","count":3}])") << QStringList { "c2=3" };
    QTest::newRow("counts of 0 or less leave no entry")
        << QByteArray(R"([{"room_id":"c1","count":0},{"room_id":"c2","count":-1},{"room_id":"p1","count":2}])")
        << QStringList { "p1=2" };
    QTest::newRow("malformed entries skipped")
        << QByteArray(R"([{"room_id":"c1","count":"4"},{"count":4},{"room_id":"c2","count":1}])")
        << QStringList { "c2=1" };
    QTest::newRow("empty list empties the table") << QByteArray("[]") << QStringList {};
    QTest::newRow("not a list changes nothing") << QByteArray("null") << QStringList { "keep" };
}

void ReadStateTest::serverUnread()
{
    QFETCH(QByteArray, unread);
    QFETCH(QStringList, expected);

    AppState state = twoServers();
    state.unreadCounts = mapOf<int>({ { "c1", 9 } });
    const AppState next = applyServerUnread(state, parseValue(unread.constData()));
    if (expected == QStringList { QStringLiteral("keep") }) {
        QCOMPARE(next.unreadCounts, state.unreadCounts);
        return;
    }
    QStringList got;
    for (auto it = next.unreadCounts->cbegin(); it != next.unreadCounts->cend(); ++it)
        got << it.key() + QLatin1Char('=') + QString::number(*it);
    QCOMPARE(got, expected);
}

void ReadStateTest::syncReadsFrame()
{
    AppState state = twoServers();
    QVERIFY(!vemra::client::syncReadsFrame(state));
    state.lastRead = mapOf<qint64>({ { "c1", 0 }, { "c2", -4 } });
    QVERIFY(!vemra::client::syncReadsFrame(state));
    state.lastRead = mapOf<qint64>({ { "c1", 0 }, { "c2", 70 }, { "dm_u1_u2", 80 } });
    const auto frame = vemra::client::syncReadsFrame(state);
    QVERIFY(frame);
    QCOMPARE(frame->value(QStringLiteral("type")).toString(), QStringLiteral("SyncReads"));
    QCOMPARE(QJsonDocument(frame->value(QStringLiteral("reads")).toArray()).toJson(QJsonDocument::Compact),
        QByteArray(R"([{"room_id":"c2","timestamp":70},{"room_id":"dm_u1_u2","timestamp":80}])"));
}

void ReadStateTest::otherUsersReads()
{
    AppState state = twoServers();
    state.lastRead = mapOf<qint64>({ { "c1", 10 } });
    state = updateRoomRead(state, QStringLiteral("c1"), QStringLiteral("u2"), 500);
    QCOMPARE(state.roomReads->value(QStringLiteral("c1")).value(QStringLiteral("u2")), qint64(500));
    QVERIFY(updateRoomRead(state, QStringLiteral("c1"), QStringLiteral("u2"), 400) == state); // never lowers
    // My own read from another device reaches roomReads but never lastRead.
    const AppState mine = updateRoomRead(state, QStringLiteral("c1"), QStringLiteral("u1"), 999);
    QCOMPARE(mine.lastRead, state.lastRead);
}

void ReadStateTest::hundredFirstReaderDropsOldestMark()
{
    AppState state = twoServers();
    for (int i = 0; i < 100; ++i)
        state = updateRoomRead(state, QStringLiteral("c1"), QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')),
            i == 42 || i == 7 ? 5 : 1000 + i); // u007 and u042 tie for the oldest mark
    QCOMPARE(state.roomReads->value(QStringLiteral("c1")).size(), 100);
    state = updateRoomRead(state, QStringLiteral("c1"), QStringLiteral("new"), 2000);
    const auto readers = state.roomReads->value(QStringLiteral("c1"));
    QCOMPARE(readers.size(), 100);
    QVERIFY(readers.contains(QStringLiteral("new")));
    QVERIFY(!readers.contains(QStringLiteral("u007"))); // the tie goes to the id that sorts first
    QVERIFY(readers.contains(QStringLiteral("u042")));
}

void ReadStateTest::seenTicks_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<qint64>("readAt");
    QTest::addColumn<bool>("seen");

    QTest::newRow("other user read after") << "u2" << qint64(600) << true;
    QTest::newRow("other user read exactly at") << "u2" << qint64(500) << true;
    QTest::newRow("other user read before") << "u2" << qint64(499) << false;
    QTest::newRow("only my own read") << "u1" << qint64(900) << false;
}

void ReadStateTest::seenTicks()
{
    QFETCH(QString, reader);
    QFETCH(qint64, readAt);
    QFETCH(bool, seen);
    AppState state = updateRoomRead(twoServers(), QStringLiteral("c1"), reader, readAt);
    QCOMPARE(
        seenByOthers(state, *messageAt(QStringLiteral("m"), QStringLiteral("c1"), 500, QStringLiteral("u1"))), seen);
}

void ReadStateTest::unreadRule_data()
{
    QTest::addColumn<qint64>("mark"); // 0: no entry
    QTest::addColumn<int>("serverCount"); // 0: no entry
    QTest::addColumn<int>("expected");

    // c1 holds messages of others at 100, 200, 300 and one of mine at 400.
    QTest::newRow("nothing read, no service count") << qint64(0) << 0 << 3;
    QTest::newRow("after the mark only") << qint64(150) << 0 << 2;
    QTest::newRow("at the mark counts as read") << qint64(300) << 0 << 0;
    QTest::newRow("service count larger (after a restart)") << qint64(250) << 3 << 3;
    QTest::newRow("local count larger") << qint64(0) << 1 << 3;
}

void ReadStateTest::unreadRule()
{
    QFETCH(qint64, mark);
    QFETCH(int, serverCount);
    QFETCH(int, expected);

    AppState state = twoServers();
    state.messages = makeList(std::vector<MessagePtr> { messageAt(QStringLiteral("a"), QStringLiteral("c1"), 100),
        messageAt(QStringLiteral("b"), QStringLiteral("c1"), 200),
        messageAt(QStringLiteral("x"), QStringLiteral("c2"), 250),
        messageAt(QStringLiteral("c"), QStringLiteral("c1"), 300),
        messageAt(QStringLiteral("d"), QStringLiteral("c1"), 400, QStringLiteral("u1")) });
    if (mark)
        state.lastRead = mapOf<qint64>({ { "c1", mark } });
    if (serverCount)
        state.unreadCounts = mapOf<int>({ { "c1", serverCount } });
    QCOMPARE(unreadCount(state, QStringLiteral("c1")), expected);
    QCOMPARE(UnreadTable(state).unread(QStringLiteral("c1")), expected);
}

void ReadStateTest::badges()
{
    // s1: text c1, voice v1, text c2, forum f1 (posts p1, p2); s2: voice v2; s3: text c3.
    AppState state = twoServers();
    std::vector<ServerPtr> servers = *state.servers;
    servers.push_back(server(QStringLiteral("s3"), { { "c3", "text" } }));
    state.servers = makeList(std::move(servers));
    state.forumPosts = forumPosts(QStringLiteral("f1"),
        { post(QStringLiteral("p1"), QStringLiteral("f1"), QStringLiteral("s1")),
            post(QStringLiteral("p2"), QStringLiteral("f1"), QStringLiteral("s1")) });
    state.recentDms
        = makeMap(QMap<QString, RecentDmEntry> { { QStringLiteral("u3"), RecentDmEntry { QStringLiteral("u3") } } });
    // Service counts: c1 2, c2 3, v1 50 (must never count), f1 itself 7, p1 4, p2 5, c3 20, DM 120.
    state.unreadCounts = mapOf<int>({ { "c1", 2 }, { "c2", 3 }, { "v1", 50 }, { "f1", 7 }, { "p1", 4 }, { "p2", 5 },
        { "c3", 20 }, { "dm_u1_u3", 120 } });
    state.activeServerId = QStringLiteral("s1");
    state.activeRoom = QStringLiteral("p2");
    // Muting changes no badge.
    state.mutedRooms = mapOf<bool>({ { "s1", true }, { "dm_u1_u3", true } });

    const UnreadTable t(state);
    QCOMPARE(t.textChannelBadge(QStringLiteral("c1")), 2);
    QCOMPARE(t.forumChannelBadge(QStringLiteral("f1")), 4); // p2 is open
    QCOMPARE(t.dmListBadge(QStringLiteral("dm_u1_u3")), 120);
    QCOMPARE(t.friendsChatBadge(QStringLiteral("dm_u1_u3")), 120);
    QCOMPARE(t.serverRailBadge(QStringLiteral("s1")), 0); // the active server shows none
    QCOMPARE(t.serverRailBadge(QStringLiteral("s3")), 20);
    QCOMPARE(t.serverRailBadge(QStringLiteral("s2")), 0); // voice only
    QCOMPARE(t.compactServerBadge(QStringLiteral("s1")), 2 + 3 + 7); // channels by their own id
    QCOMPARE(t.compactChannelBadge(QStringLiteral("f1")), 7);
    // Every non-voice channel and every recent DM once, the open room left out (p2 is not a channel).
    QCOMPARE(t.compactChannelsTabBadge(), 2 + 3 + 7 + 20 + 120);

    AppState elsewhere = state;
    elsewhere.activeServerId = QStringLiteral("s3");
    elsewhere.activeRoom = QStringLiteral("c1");
    const UnreadTable u(elsewhere);
    QCOMPARE(u.textChannelBadge(QStringLiteral("c1")), 0);
    QCOMPARE(u.serverRailBadge(QStringLiteral("s1")), 2 + 3 + (4 + 5)); // forum as the sum of its posts
    QCOMPARE(u.compactChannelsTabBadge(), 3 + 7 + 20 + 120);
}

void ReadStateTest::badgeTexts()
{
    QCOMPARE(channelBadgeText(99), QStringLiteral("99"));
    QCOMPARE(channelBadgeText(100), QStringLiteral("99+"));
    QCOMPARE(serverBadgeText(9), QStringLiteral("9"));
    QCOMPARE(serverBadgeText(10), QStringLiteral("9+"));
}

void ReadStateTest::muting()
{
    AppState state = twoServers();
    state = toggleRoomMuted(state, QStringLiteral("s1"));
    QVERIFY(isRoomMuted(state, QStringLiteral("c1")));
    QVERIFY(isRoomMuted(state, QStringLiteral("p1"))); // a post of the server's forum
    QVERIFY(!isRoomMuted(state, QStringLiteral("dm_u1_u2")));
    state = toggleRoomMuted(state, QStringLiteral("s1"));
    QVERIFY(!isRoomMuted(state, QStringLiteral("c1")));
    state = setRoomMuted(state, QStringLiteral("dm_u1_u2"), true);
    QVERIFY(isRoomMuted(state, QStringLiteral("dm_u1_u2")));
    QVERIFY(setRoomMuted(state, QStringLiteral("dm_u1_u2"), true) == state);
}

void ReadStateTest::outOfView_data()
{
    QTest::addColumn<bool>("insideHost");
    QTest::addColumn<bool>("queryFailed");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("pageHidden");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("out");

    QTest::newRow("visible and focused") << true << false << false << false << false << true << false;
    QTest::newRow("host hid the window") << true << false << true << false << false << true << true;
    QTest::newRow("page hidden") << true << false << false << true << false << true << true;
    QTest::newRow("minimised") << true << false << false << false << true << true << true;
    QTest::newRow("unfocused") << true << false << false << false << false << false << true;
    QTest::newRow("outside the host") << false << false << true << true << true << false << false;
    QTest::newRow("asking the window failed") << true << true << true << false << false << false << false;
}

void ReadStateTest::outOfView()
{
    QFETCH(bool, insideHost);
    QFETCH(bool, queryFailed);
    QFETCH(bool, hidden);
    QFETCH(bool, pageHidden);
    QFETCH(bool, minimised);
    QFETCH(bool, focused);
    QFETCH(bool, out);
    QCOMPARE(isOutOfView(WindowFacts { insideHost, queryFailed, hidden, pageHidden, minimised, focused }), out);
}

void ReadStateTest::notificationDecision_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("muted"); // a mutedRooms key, or empty
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("outOfView");
    QTest::addColumn<bool>("notified");
    QTest::addColumn<bool>("cue");

    // The open room is c1.
    QTest::newRow("own message") << "c2"
                                 << "u1"
                                 << "" << true << true << false << false;
    QTest::newRow("other room, in view: cue only") << "c2"
                                                   << "u2"
                                                   << "" << true << false << false << true;
    QTest::newRow("other room, out of view: notification, no cue") << "c2"
                                                                   << "u2"
                                                                   << "" << true << true << true << false;
    QTest::newRow("active room, in view: nothing") << "c1"
                                                   << "u2"
                                                   << "" << true << false << false << false;
    QTest::newRow("active room, out of view: still notified") << "c1"
                                                              << "u2"
                                                              << "" << true << true << true << false;
    QTest::newRow("muted room") << "c2"
                                << "u2"
                                << "c2" << true << true << false << false;
    QTest::newRow("muted server, in view") << "c2"
                                           << "u2"
                                           << "s1" << true << false << false << false;
    QTest::newRow("muted server's forum post") << "p1"
                                               << "u2"
                                               << "s1" << true << true << false << false;
    QTest::newRow("sounds off, in view") << "c2"
                                         << "u2"
                                         << "" << false << false << false << false;
    QTest::newRow("DM while dnd, out of view") << "dm_u1_u2"
                                               << "u2"
                                               << "" << true << true << true << false;
}

void ReadStateTest::notificationDecision()
{
    QFETCH(QString, room);
    QFETCH(QString, author);
    QFETCH(QString, muted);
    QFETCH(bool, sound);
    QFETCH(bool, outOfView);
    QFETCH(bool, notified);
    QFETCH(bool, cue);

    AppState state = twoServers();
    state.activeServerId = QStringLiteral("s1");
    state.activeRoom = QStringLiteral("c1");
    state.soundEnabled = sound;
    state.myStatus = QStringLiteral("dnd"); // the own status never enters the decision
    if (!muted.isEmpty())
        state = setRoomMuted(state, muted, true);
    MessageRecord m = *messageAt(QStringLiteral("m"), room, 10, author);
    m.name = QString(); // no name: the title falls back
    m.text = QStringLiteral("hello");

    FakeNotifier notifier;
    FakeCue messageCue;
    FakeView view;
    view.out = outOfView;
    deliverNotification(decideNotification(state, m), &notifier, &messageCue, &view);
    QCOMPARE(notifier.calls, notified ? QStringList { QStringLiteral("VEMRA|hello|") + room } : QStringList {});
    QCOMPARE(messageCue.plays, cue ? 1 : 0);
}

VEMRA_TEST_GUILESS_MAIN(ReadStateTest)
#include "tst_read_state.moc"
