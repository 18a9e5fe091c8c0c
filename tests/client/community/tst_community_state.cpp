/*
 * Checks the functions that compute the next AppState from a current one and newly arrived data,
 * with no service, store or network involved. A test builds a state by hand, passes it through a
 * function and compares the returned state with the input, which stays usable as the "before"
 * side. Besides the right values, the tests ask that data saying nothing new gives back an equal
 * state, since a changed slice would be announced. The current time is an argument, so the age
 * limits can be tested to the millisecond.
 */
#include "test_main.h"
#include "community/community_state.h"

#include <QJsonArray>
#include <QTest>

using namespace vemra::client;

namespace {

// Replaces the whole status map, so the returned copy holds this one entry and nothing else.
AppState withStatus(AppState state, const QString& userId, UserStatusEntry entry)
{
    state.userStatuses = makeMap(QMap<QString, UserStatusEntry> { { userId, entry } });
    return state;
}

// The last two arguments share a type and are easy to swap: lastSeen is the user's last-seen time,
// while ts is when the entry was written and decides its age.
UserStatusEntry entry(const QString& status, const QString& activity, qint64 lastSeen, qint64 ts)
{
    UserStatusEntry e;
    e.status = status;
    e.activity = activity;
    e.lastSeen = lastSeen;
    e.ts = ts;
    return e;
}

// A fixed clock in milliseconds, large enough for the stamps below to be counted back from it.
constexpr qint64 now = 1'000'000'000;

} // namespace

// Lets Qt Test carry the optional in the data columns and hand it back through QFETCH.
Q_DECLARE_METATYPE(std::optional<UserStatusEntry>)

class TestCommunityState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void restPresence_data()
    {
        QTest::addColumn<QJsonObject>("friendObject");
        QTest::addColumn<std::optional<UserStatusEntry>>("held");
        QTest::addColumn<std::optional<UserStatusEntry>>("expected"); // nullopt: no entry at all

        // Its last-seen time is 500 while most held entries below use 7, so the expected value
        // shows which side won.
        const QJsonObject online { { "id", "u" }, { "online", true }, { "status", "online" }, { "activity", "Dota" },
            { "lastSeen", 500 } };
        QTest::newRow("no entry: written, stamped now")
            << online << std::optional<UserStatusEntry>() << std::optional(entry("online", "Dota", 500, now));
        QTest::newRow("dnd while online")
            << QJsonObject { { "id", "u" }, { "online", true }, { "status", "dnd" } }
            << std::optional<UserStatusEntry>() << std::optional(entry("dnd", "", 0, now));
        QTest::newRow("not online is offline whatever the status")
            << QJsonObject { { "id", "u" }, { "online", false }, { "status", "dnd" } }
            << std::optional<UserStatusEntry>() << std::optional(entry("offline", "", 0, now));
        // Age is now minus ts. At 59'999 the held entry is still under a minute old and stays,
        // although the REST answer says online.
        QTest::newRow("realtime news younger than a minute wins")
            << online << std::optional(entry("offline", "", 7, now - 59'999))
            << std::optional(entry("offline", "", 7, now - 59'999));
        // One millisecond more, an age of 60'000, is no longer young, so the REST answer replaces
        // the entry and stamps it now.
        QTest::newRow("older entry that differs is replaced")
            << online << std::optional(entry("offline", "", 7, now - 60'000))
            << std::optional(entry("online", "Dota", 500, now));
        // Only status and activity count as saying the same: last-seen differs, 7 against 500, and
        // the held 7 stays along with the ten-minute-old stamp.
        QTest::newRow("older entry that says the same keeps its stamp")
            << online << std::optional(entry("online", "Dota", 7, now - 600'000))
            << std::optional(entry("online", "Dota", 7, now - 600'000));
        // The stamp 0 makes the entry old enough to be replaced. The new one is offline and
        // stamped now, but takes over 42 because the answer brought no last-seen time.
        QTest::newRow("no last-seen time keeps the entry's")
            << QJsonObject { { "id", "u" }, { "online", false } } << std::optional(entry("online", "", 42, 0))
            << std::optional(entry("offline", "", 42, now));
        QTest::newRow("the signed-in user is never held")
            << QJsonObject { { "id", "me" }, { "online", true } } << std::optional<UserStatusEntry>()
            << std::optional<UserStatusEntry>();
        QTest::newRow("no id, nothing") << QJsonObject { { "online", true } } << std::optional<UserStatusEntry>()
                                        << std::optional<UserStatusEntry>();
    }
    void restPresence()
    {
        QFETCH(QJsonObject, friendObject);
        QFETCH(std::optional<UserStatusEntry>, held);
        QFETCH(std::optional<UserStatusEntry>, expected);

        AppState state;
        // The id "me" is what the row about the signed-in user must match.
        state.currentUser = std::make_shared<const CurrentUser>(CurrentUser { QStringLiteral("me") });
        const QString userId = friendObject.value("id").toString();
        if (held)
            state = withStatus(state, userId, *held);
        // Two steps: the JSON array is first read into presences, then these are merged into the
        // state at the given time.
        const AppState next = mergeRestStatuses(state, restPresenceOf(QJsonArray { friendObject }), now);
        const auto it = next.userStatuses->constFind(userId.isEmpty() ? QStringLiteral("u") : userId);
        QCOMPARE(it != next.userStatuses->constEnd(), expected.has_value());
        if (expected)
            QCOMPARE(*it, *expected);
        // Holds for the rows that keep their entry and for those with no entry before or after.
        if (expected == held)
            QCOMPARE(next.userStatuses, state.userStatuses); // same slice: nothing announced
    }

    void friendListsKeepIdentityWhenUnchanged()
    {
        AppState state;
        FriendProfile ann;
        ann.id = QStringLiteral("a");
        ann.name = QStringLiteral("Ann");
        state = setFriendLists(state, makeList(std::vector { ann }), makeList(std::vector<FriendRequestEntry> {}));
        QCOMPARE(state.friendProfiles->size(), 1u);
        QCOMPARE(state.friendRequests, emptyList<FriendRequestEntry>());
        // New lists with the same content are passed in; the state must keep the slice it already
        // has.
        const AppState again
            = setFriendLists(state, makeList(std::vector { ann }), makeList(std::vector<FriendRequestEntry> {}));
        QCOMPARE(again.friendProfiles, state.friendProfiles);
        QVERIFY(again == state);
    }

    void membersReplaceOnlyTheirServer()
    {
        MemberRecord m;
        m.id = QStringLiteral("u1");
        AppState state = setServerMembers(AppState {}, QStringLiteral("s1"), makeList(std::vector { m }));
        // The same member twice gives s2 a size of 2, so a mix-up with the single-member list of
        // s1 would show.
        state = setServerMembers(state, QStringLiteral("s2"), makeList(std::vector { m, m }));
        const auto s1 = state.serverMembers->value(QStringLiteral("s1"));
        QCOMPARE(s1->size(), 1u);
        QCOMPARE(state.serverMembers->value(QStringLiteral("s2"))->size(), 2u);
        const AppState same = setServerMembers(state, QStringLiteral("s1"), makeList(std::vector { m }));
        QVERIFY(same == state);
    }

    void firstServerBecomesTheWholeListAndOpens()
    {
        AppState state;
        ServerRecord stale;
        stale.id = QStringLiteral("old");
        // A leftover server that must vanish: the adopted one replaces the list and is not
        // appended to it.
        state.servers = makeList(std::vector<ServerPtr> { std::make_shared<const ServerRecord>(stale) });
        ServerRecord mine;
        mine.id = QStringLiteral("new");
        ChannelRecord voice { QStringLiteral("v"), QStringLiteral("Voice"), QStringLiteral("voice") };
        ChannelRecord text { QStringLiteral("t"), QStringLiteral("general"), QStringLiteral("text") };
        // Voice comes first, so opening at "t" requires looking at the type and not taking the
        // first channel.
        mine.channels = makeList(std::vector { voice, text });
        const AppState next = adoptFirstServer(state, std::make_shared<const ServerRecord>(mine));
        QCOMPARE(next.servers->size(), 1u);
        QCOMPARE(next.servers->front()->id, QStringLiteral("new"));
        QCOMPARE(next.activeServerId, QStringLiteral("new"));
        QCOMPARE(next.activeRoom, QStringLiteral("t"));
    }

    // A joined server opens at its first text channel: the listed record when the refresh brought
    // it (the listed one wins over the join answer), else the answer appended; none without a text
    // channel. An open profile closes.
    void joinedServerOpens()
    {
        ChannelRecord voice { QStringLiteral("v"), QStringLiteral("Voice"), QStringLiteral("voice") };
        ChannelRecord text { QStringLiteral("t"), QStringLiteral("general"), QStringLiteral("text") };
        ChannelRecord later { QStringLiteral("t2"), QStringLiteral("news"), QStringLiteral("text") };
        auto server = [](const char* id, std::vector<ChannelRecord> channels) {
            ServerRecord s;
            s.id = QString::fromLatin1(id);
            s.channels = makeList(std::move(channels));
            return std::make_shared<const ServerRecord>(std::move(s));
        };
        AppState state;
        // The listed "club" has the text channel "t2", while the join answer for it below has "t".
        // The room that opens therefore tells which record was used.
        state.servers = makeList(std::vector<ServerPtr> { server("home", { text }), server("club", { voice, later }) });
        state.activeServerId = QStringLiteral("home");
        state.activeRoom = QStringLiteral("t");
        state.viewProfileId = QStringLiteral("u9");

        struct Case {
            ServerPtr joined;
            qsizetype servers;
            QString room;
        };
        // Two servers are listed at the start. "club" is among them, so the count stays 2 and "t2"
        // opens; "fresh" is appended, giving 3, and opens "t", the first of its two text channels.
        // "quiet" is appended too, but its room is empty: the old room "t" belongs to "home" and
        // must not stay open.
        const Case cases[] = {
            { server("club", { voice, text }), 2, QStringLiteral("t2") }, // listed: the list's record
            { server("fresh", { voice, text, later }), 3, QStringLiteral("t") }, // not listed: appended
            { server("quiet", { voice }), 3, QString() }, // no text channel
        };
        for (const Case& c : cases) {
            // Each case starts from the same untouched state, so the counts do not add up from one
            // case to the next.
            const AppState next = openJoinedServer(state, c.joined);
            QCOMPARE(next.servers->size(), std::size_t(c.servers));
            QCOMPARE(next.activeServerId, c.joined->id);
            QCOMPARE(next.activeRoom, c.room);
            QVERIFY(next.viewProfileId.isEmpty());
        }
        // Without a server nothing changes at all; even the open profile "u9" stays.
        QVERIFY(openJoinedServer(state, ServerPtr()) == state);
    }
};

VEMRA_TEST_GUILESS_MAIN(TestCommunityState)
#include "tst_community_state.moc"
