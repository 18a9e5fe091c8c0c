/*
 * Checks the functions that turn one AppState into the next: opening servers, channels and DMs,
 * signing in and out, keeping bounded lists, and cleaning up after a server list arrives or a
 * server or channel is removed. A test typically starts from twoServers(), sets the fields it
 * cares about, calls a transition and compares the returned state with the input, which stays
 * unmodified. Lists, maps and records are held through shared pointers, so comparing such a field
 * directly checks that the slice was kept, while dereferencing it first compares the contents.
 */
#include "test_main.h"
#include "state_fixtures.h"
#include "state/transitions.h"

#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;

class TransitionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a test with its rows by name: dmRoomIds_data fills the table, then dmRoomIds
    // runs once per row. Renaming one slot of a pair without the other leaves the test without
    // data for its QFETCH calls.
    void dmRoomIds_data();
    void dmRoomIds();

    void setActiveServer_data();
    void setActiveServer();

    void setActiveRoom_data();
    void setActiveRoom();

    void openChannel_data();
    void openChannel();
    void openChannelOnUnknownOrEmptyIdKeepsState_data();
    void openChannelOnUnknownOrEmptyIdKeepsState();

    void openDmRemembersPartner_data();
    void openDmRemembersPartner();
    void recentDmsKeepFiftyNewest();

    void signOutClearsSessionButKeepsCache();
    void signInWithSameUserChangesNothing();

    void knownRoomIdsKeepNewestFourHundred();
    void knownRoomIdAlreadyPresentChangesNothing();

    void fifthToastPushesOutOldest();
    void dismissToast();

    void reconciliationChoosesWhatIsShown_data();
    void reconciliationChoosesWhatIsShown();
    void reconciliationPrunesUnknownRooms();
    void reconciliationKeepsUnchangedSlicesAndRecords();
    void reconciliationPrunesFolders();

    void removeServerCleansUp();
    void removeChannelCleansUp();
};

void TransitionsTest::dmRoomIds_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("room");
    QTest::newRow("sorted") << "a3"
                            << "b7"
                            << "dm_a3_b7";
    // Swapping the two ids must give the same room, so both partners arrive at one id without
    // agreeing on who comes first.
    QTest::newRow("reversed") << "b7"
                              << "a3"
                              << "dm_a3_b7";
    // Plain text order, not numeric: "10" sorts before "9".
    QTest::newRow("text order") << "9"
                                << "10"
                                << "dm_10_9";
}

void TransitionsTest::dmRoomIds()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, room);
    QCOMPARE(dmRoomId(a, b), room);
    QVERIFY(isDmRoomId(room));
    // The partner is whichever id is not the one passed in: for dm_10_9, asking as "9" gives "10"
    // and asking as "10" gives "9".
    QCOMPARE(dmPartnerId(room, a), b);
    QCOMPARE(dmPartnerId(room, b), a);
}

void TransitionsTest::setActiveServer_data()
{
    QTest::addColumn<QString>("serverId");
    QTest::addColumn<QString>("remembered"); // lastRoomByServer entry for the server
    QTest::addColumn<QString>("expectedRoom");

    QTest::newRow("remembered text channel") << "s1"
                                             << "c2"
                                             << "c2";
    QTest::newRow("remembered voice channel") << "s1"
                                              << "v1"
                                              << "v1";
    // A remembered id that matches no channel falls back to the first text channel of the server,
    // here c1.
    QTest::newRow("remembered room was deleted") << "s1"
                                                 << "gone"
                                                 << "c1";
    // Post p1 does exist, held by a forum of s1, but switching servers restores channels and not
    // posts, so this row also lands on c1.
    QTest::newRow("remembered forum post is not restored") << "s1"
                                                           << "p1"
                                                           << "c1";
    QTest::newRow("nothing remembered") << "s1"
                                        << ""
                                        << "c1";
    // s2 has a voice channel but no text channel. Voice is not used as a fallback, so the room
    // ends up empty.
    QTest::newRow("server without text channels") << "s2"
                                                  << ""
                                                  << "";
    // An empty server id stands for home, which has no default room.
    QTest::newRow("home") << ""
                          << ""
                          << "";
}

void TransitionsTest::setActiveServer()
{
    QFETCH(QString, serverId);
    QFETCH(QString, remembered);
    QFETCH(QString, expectedRoom);

    AppState state = twoServers();
    // Neither starting id exists in the fixture, so every row, home included, has to replace both
    // values to pass.
    state.activeServerId = QStringLiteral("elsewhere");
    state.activeRoom = QStringLiteral("old-room");
    if (!remembered.isEmpty())
        state.lastRoomByServer = makeMap(QMap<QString, QString> { { serverId, remembered } });

    // The test method has the same name and would hide the free function inside this class, hence
    // the full qualification.
    const AppState next = vemra::client::setActiveServer(state, serverId);
    QCOMPARE(next.activeServerId, serverId);
    QCOMPARE(next.activeRoom, expectedRoom);
    // Switching reads the remembered room but does not write it. In the "gone" row the map still
    // says "gone" although c1 is shown.
    QCOMPARE(next.lastRoomByServer, state.lastRoomByServer);
    // Landing on a voice channel shows it without joining, so the connection stays as it was.
    QCOMPARE(next.voiceConnection, state.voiceConnection);
}

void TransitionsTest::setActiveRoom_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("rememberedFor"); // server whose lastRoomByServer entry becomes the room
    QTest::addColumn<bool>("becomesKnown");

    QTest::newRow("text channel") << "c2"
                                  << "s1" << false;
    // v2 is on s2 while s1 is active, so the room is remembered under the server that owns it and
    // not under the active one.
    QTest::newRow("voice channel only shows it") << "v2"
                                                 << "s2" << false;
    // A DM belongs to no server, so there is no entry to write; it is not added to the known rooms
    // either.
    QTest::newRow("DM room") << "dm_u1_u2"
                             << "" << false;
    // The post's server is found through the held forum posts, so p1 is remembered for s1 and also
    // becomes a known room.
    QTest::newRow("forum post held") << "p1"
                                     << "s1" << true;
    // p9 is neither a channel, a DM nor a held post. It is still shown and recorded as known, but
    // without an owner nothing is remembered for a server.
    QTest::newRow("post not loaded yet") << "p9"
                                         << "" << true;
}

void TransitionsTest::setActiveRoom()
{
    QFETCH(QString, room);
    QFETCH(QString, rememberedFor);
    QFETCH(bool, becomesKnown);

    AppState state = twoServers();
    state.activeServerId = QStringLiteral("s1");
    // Set beforehand so that the test can see it being cleared: choosing a room closes the viewed
    // profile.
    state.viewProfileId = QStringLiteral("u5");

    const AppState next = vemra::client::setActiveRoom(state, room);
    QCOMPARE(next.activeRoom, room);
    // The active server does not follow the room, not even for v2 on s2 or for a DM; openChannel
    // is the call that moves both.
    QCOMPARE(next.activeServerId, QStringLiteral("s1"));
    QVERIFY(next.viewProfileId.isEmpty());
    QVERIFY(!next.voiceConnection);
    // The fixture starts with no known rooms, so the list holds either this room alone or nothing.
    QCOMPARE(toStringList(next.knownRoomIds), becomesKnown ? QStringList { room } : QStringList {});
    // Without an owner the map must be the very same one. Otherwise it must hold exactly one
    // entry, the room under its server.
    if (rememberedFor.isEmpty())
        QCOMPARE(next.lastRoomByServer, state.lastRoomByServer);
    else
        QCOMPARE(*next.lastRoomByServer, (QMap<QString, QString> { { rememberedFor, room } }));
}

void TransitionsTest::openChannel_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("expectedServer");
    QTest::addColumn<bool>("joinsVoice");
    QTest::addColumn<bool>("becomesKnown");

    QTest::newRow("text channel") << "c2"
                                  << "s1" << false << false;
    // Here the same v2 that setActiveRoom merely shows is joined as well, and the active server
    // moves to s2.
    QTest::newRow("voice channel joins it") << "v2"
                                            << "s2" << true << false;
    QTest::newRow("forum post") << "p1"
                                << "s1" << false << true;
    // Opening a DM leaves s1 for home, whereas setActiveRoom would have stayed on s1.
    QTest::newRow("DM room goes home") << "dm_u1_u2"
                                       << "" << false << false;
}

void TransitionsTest::openChannel()
{
    QFETCH(QString, room);
    QFETCH(QString, expectedServer);
    QFETCH(bool, joinsVoice);
    QFETCH(bool, becomesKnown);

    AppState state = twoServers();
    state.activeServerId = QStringLiteral("s1");
    state.activeRoom = QStringLiteral("c1");
    state.viewProfileId = QStringLiteral("u5");

    const AppState next = vemra::client::openChannel(state, room);
    QCOMPARE(next.activeServerId, expectedServer);
    QCOMPARE(next.activeRoom, room);
    QVERIFY(next.viewProfileId.isEmpty());
    // Unlike setActiveRoom, openChannel does not record the room as the last one of its server.
    QCOMPARE(next.lastRoomByServer, state.lastRoomByServer);
    QCOMPARE(toStringList(next.knownRoomIds), becomesKnown ? QStringList { room } : QStringList {});
    if (joinsVoice) {
        // QVERIFY returns from the test on failure, so the dereference on the next line is not
        // reached with a null connection.
        QVERIFY(next.voiceConnection);
        QCOMPARE(*next.voiceConnection, (VoiceConnection { expectedServer, room }));
        // Opening the joined voice channel again keeps the connection record as it is.
        QCOMPARE(vemra::client::openChannel(next, room).voiceConnection, next.voiceConnection);
    } else {
        QVERIFY(!next.voiceConnection);
    }
}

void TransitionsTest::openChannelOnUnknownOrEmptyIdKeepsState_data()
{
    QTest::addColumn<QString>("room");
    QTest::newRow("empty") << "";
    QTest::newRow("found nowhere") << "nope";
}

void TransitionsTest::openChannelOnUnknownOrEmptyIdKeepsState()
{
    QFETCH(QString, room);
    AppState state = twoServers();
    // A profile is open so that a partial change would show: a failed open must not even close it.
    state.viewProfileId = QStringLiteral("u5");
    QVERIFY(vemra::client::openChannel(state, room) == state);
}

void TransitionsTest::openDmRemembersPartner_data()
{
    // The three flags say where a name for u2 can come from; the last two columns give the name
    // that is recorded and whether the caller is asked to fetch the profile.
    QTest::addColumn<bool>("isFriend");
    QTest::addColumn<bool>("hasMessage");
    QTest::addColumn<bool>("hasEntry");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<bool>("fetchesProfile");

    QTest::newRow("friend") << true << false << false << "Friend Two" << false;
    // Without a friend profile, the name is taken from a message held for the DM room.
    QTest::newRow("named in a held message") << false << true << false << "Name of u2" << false;
    // Nothing held names u2, so a placeholder is recorded and the profile is requested.
    QTest::newRow("unknown partner") << false << false << false << "Пользователь" << true;
    // The existing entry is enough: its name stays and no fetch is asked for, although neither a
    // friend nor a message is there.
    QTest::newRow("entry already there") << false << false << true << "Old Name" << false;
}

void TransitionsTest::openDmRemembersPartner()
{
    QFETCH(bool, isFriend);
    QFETCH(bool, hasMessage);
    QFETCH(bool, hasEntry);
    QFETCH(QString, expectedName);
    QFETCH(bool, fetchesProfile);

    AppState state = twoServers();
    state.activeServerId = QStringLiteral("s1");
    state.activeRoom = QStringLiteral("c1");
    const QString room = dmRoomId(QStringLiteral("u1"), QStringLiteral("u2"));
    if (isFriend) {
        FriendProfile f;
        f.id = QStringLiteral("u2");
        f.name = QStringLiteral("Friend Two");
        f.avatar = QStringLiteral("https://img/2");
        state.friendProfiles = makeList(std::vector<FriendProfile> { f });
    }
    if (hasMessage)
        state.messages = makeList(std::vector<MessagePtr> { message(QStringLiteral("m1"), room) });
    if (hasEntry)
        state.recentDms = makeMap(QMap<QString, RecentDmEntry> { { QStringLiteral("u2"),
            RecentDmEntry { QStringLiteral("u2"), QStringLiteral("Old Name"), {}, {}, {}, 5 } } });

    // The transition does not fetch anything itself. It returns the next state together with the
    // id of the profile to fetch, empty when none is needed; 1000 is the time recorded for a new
    // entry.
    const DmTouch result = openDM(state, room, 1000);
    // The test starts on s1, so an empty server id here shows that opening a DM goes home.
    QCOMPARE(result.state.activeServerId, QString());
    QCOMPARE(result.state.activeRoom, room);
    QCOMPARE(result.fetchProfileOf, fetchesProfile ? QStringLiteral("u2") : QString());
    const RecentDmEntry entry = result.state.recentDms->value(QStringLiteral("u2"));
    QCOMPARE(entry.name, expectedName);
    // An existing entry is not touched by opening the DM.
    QCOMPARE(entry.lastTs, hasEntry ? 5 : 1000);
    // Compares the map itself, which must be passed on as it is and not rebuilt with equal
    // contents.
    if (hasEntry)
        QCOMPARE(result.state.recentDms, state.recentDms);
    if (isFriend)
        QCOMPARE(entry.avatar, QStringLiteral("https://img/2"));
}

void TransitionsTest::recentDmsKeepFiftyNewest()
{
    AppState state = twoServers();
    // Runs from 0 to 50, which makes 51 partners, one more than are kept.
    for (int i = 0; i < 51; ++i) {
        const QString partner = QStringLiteral("p%1").arg(i);
        // Out of order in time, so the oldest is neither the first nor the last touched.
        const qint64 ts = i == 30 ? 1 : 100 + i;
        state = touchDm(state, dmRoomId(QStringLiteral("u1"), partner), QStringLiteral("N"), {}, {}, ts).state;
    }
    // The lowest timestamp loses, not the earliest insertion: p30 has 1 and is dropped when the
    // 51st partner comes in, while p0 with 100 stays although it was touched first.
    QCOMPARE(state.recentDms->size(), 50);
    QVERIFY(!state.recentDms->contains(QStringLiteral("p30")));
    QVERIFY(state.recentDms->contains(QStringLiteral("p0")));
    QVERIFY(state.recentDms->contains(QStringLiteral("p50")));

    // Not a DM room, or a DM room with oneself: nothing happens.
    QVERIFY(touchDm(state, QStringLiteral("c1"), QStringLiteral("N"), {}, {}, 9).state == state);
    // The fixture's user is u1, so this room has the user on both sides and no partner to record.
    QVERIFY(touchDm(state, QStringLiteral("dm_u1_u1"), QStringLiteral("N"), {}, {}, 9).state == state);
}

void TransitionsTest::signOutClearsSessionButKeepsCache()
{
    AppState state = twoServers();
    // Every slice checked below gets a value first, so that clearing and keeping can be told apart
    // from a field that was empty anyway.
    state.voiceConnection
        = std::make_shared<const VoiceConnection>(VoiceConnection { QStringLiteral("s2"), QStringLiteral("v2") });
    state.deafened = true;
    state.usersInRoom = makeList(std::vector<VoiceUser> { VoiceUser { QStringLiteral("u3") } });
    state.unreadCounts = makeMap(QMap<QString, int> { { QStringLiteral("c1"), 4 } });
    state.lastRead = makeMap(QMap<QString, qint64> { { QStringLiteral("c1"), 42 } });
    state.messages = makeList(std::vector<MessagePtr> { message(QStringLiteral("m1"), QStringLiteral("c1")) });

    // A null user means signing out.
    const AppState next = vemra::client::setCurrentUser(state, nullptr);
    QVERIFY(!next.currentUser);
    QVERIFY(!next.voiceConnection);
    QVERIFY(!next.deafened);
    // Cleared slices become empty lists and maps, not null pointers, so readers can dereference
    // them without a check.
    QVERIFY(next.usersInRoom->empty());
    QVERIFY(next.unreadCounts->isEmpty());
    // Read marks, messages and servers are compared as whole slices: signing out hands them on
    // untouched, while the unread counts above are dropped.
    QCOMPARE(next.lastRead, state.lastRead);
    QCOMPARE(next.messages, state.messages);
    QCOMPARE(next.servers, state.servers);
}

void TransitionsTest::signInWithSameUserChangesNothing()
{
    const AppState state = twoServers();
    // user() builds a new record with the same id. The state must still compare equal, so signing
    // in again does not count as a change.
    QVERIFY(vemra::client::setCurrentUser(state, user(QStringLiteral("u1"))) == state);
    // The record already in the state is kept in preference to the new one that equals it.
    QVERIFY(vemra::client::setCurrentUser(state, user(QStringLiteral("u1"))).currentUser == state.currentUser);
    QVERIFY(vemra::client::setCurrentUser(state, user(QStringLiteral("u9"))).currentUser->id == QStringLiteral("u9"));
}

void TransitionsTest::knownRoomIdsKeepNewestFourHundred()
{
    AppState state = twoServers();
    // Opens post0 to post400, 401 posts in all, to go one over the limit of 400.
    for (int i = 0; i < 401; ++i) {
        // Each round replaces the held posts with the one about to be opened. openChannel can then
        // find it, while the earlier ids must stay known although their posts are no longer held.
        state.forumPosts = forumPosts(QStringLiteral("f1"),
            { post(QStringLiteral("post%1").arg(i), QStringLiteral("f1"), QStringLiteral("s1")) });
        state = vemra::client::openChannel(state, QStringLiteral("post%1").arg(i));
    }
    QCOMPARE(state.knownRoomIds->size(), std::size_t(400));
    // The list runs from oldest to newest: post0 fell off the front when post400 was added at the
    // back.
    QCOMPARE(state.knownRoomIds->front(), QStringLiteral("post1"));
    QCOMPARE(state.knownRoomIds->back(), QStringLiteral("post400"));
}

void TransitionsTest::knownRoomIdAlreadyPresentChangesNothing()
{
    AppState state = twoServers();
    // p1 stands first on purpose. If reopening moved an id to the back, this order would change,
    // and with it which id is dropped next at the limit.
    state.knownRoomIds = ids({ QStringLiteral("p1"), QStringLiteral("x"), QStringLiteral("y") });
    QVERIFY(addKnownRoomId(state, QStringLiteral("p1")) == state);
    // Opening the post again shows it without reordering the list.
    const AppState opened = vemra::client::openChannel(state, QStringLiteral("p1"));
    QCOMPARE(opened.knownRoomIds, state.knownRoomIds);
    QCOMPARE(opened.activeRoom, QStringLiteral("p1"));
}

void TransitionsTest::fifthToastPushesOutOldest()
{
    AppState state;
    // Ids run from 1 to 5 and four toasts are kept, so the fifth push drops id 1 and id 2 becomes
    // the front.
    for (int i = 1; i <= 5; ++i)
        state = vemra::client::pushToast(state, ToastRecord { double(i), QStringLiteral("t%1").arg(i), {} });
    QCOMPARE(state.toasts->size(), std::size_t(4));
    QCOMPARE(state.toasts->front().id, 2.0);
    QCOMPARE(state.toasts->back().text, QStringLiteral("t5"));
    // The records were pushed with an empty type, which is filled in as "info".
    QCOMPARE(state.toasts->back().type, QStringLiteral("info"));
}

void TransitionsTest::dismissToast()
{
    AppState state;
    // Fractional ids would expose any rounding to whole numbers on the way to the comparison.
    state = vemra::client::pushToast(state, ToastRecord { 1.5, QStringLiteral("a"), QStringLiteral("error") });
    state = vemra::client::pushToast(state, ToastRecord { 2.5, QStringLiteral("b"), QStringLiteral("success") });
    // No toast has id 7, so the state comes back equal to the input.
    QVERIFY(vemra::client::dismissToast(state, 7) == state);
    const AppState next = vemra::client::dismissToast(state, 1.5);
    QCOMPARE(next.toasts->size(), std::size_t(1));
    QCOMPARE(next.toasts->front().text, QStringLiteral("b"));
}

void TransitionsTest::reconciliationChoosesWhatIsShown_data()
{
    // The flag decides what happens when nothing valid is open: the full layout moves to a server
    // if there is one, while the compact layout accepts home.
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QString>("activeServer");
    QTest::addColumn<QString>("activeRoom");
    QTest::addColumn<QStringList>("newServers"); // ids among s1, s2, s3
    QTest::addColumn<QString>("expectedServer");
    QTest::addColumn<QString>("expectedRoom");

    // s1: text c1, text c2; s2: voice only; s3: text c3 and a forum f3 holding post p3.
    QTest::newRow("full: active server gone opens first server") << false << "s1"
                                                                 << "c2" << QStringList { "s3", "s2" } << "s3"
                                                                 << "c3";
    // Same input as the row above, but the compact layout goes home instead of opening s3.
    QTest::newRow("compact: active server gone goes home") << true << "s1"
                                                           << "c2" << QStringList { "s3", "s2" } << ""
                                                           << "";
    // s2 now comes first, yet s1 stays open: a new order alone does not move the view.
    QTest::newRow("full: active server and room stay") << false << "s1"
                                                       << "c2" << QStringList { "s2", "s1" } << "s1"
                                                       << "c2";
    // c9 belongs to no server, so the full layout replaces it with c1.
    QTest::newRow("full: room gone falls back to first text") << false << "s1"
                                                              << "c9" << QStringList { "s1" } << "s1"
                                                              << "c1";
    // p3 is not a channel; it counts as part of s3 because a forum of that server holds it.
    QTest::newRow("full: forum post of the server stays") << false << "s3"
                                                          << "p3" << QStringList { "s3" } << "s3"
                                                          << "p3";
    // An open DM is a valid view without a server, so the full layout does not replace it with s1.
    QTest::newRow("full: open DM stays") << false << ""
                                         << "dm_u1_u2" << QStringList { "s1" } << ""
                                         << "dm_u1_u2";
    // s2 is first in the new list and gets opened, but it has only a voice channel, so no room is
    // chosen.
    QTest::newRow("full: home gives way to first server") << false << ""
                                                          << "" << QStringList { "s2", "s1" } << "s2"
                                                          << "";
    QTest::newRow("compact: home stays") << true << ""
                                         << "" << QStringList { "s1" } << ""
                                         << "";
    // The compact layout leaves the room alone while the server is still there, even though c9
    // matches nothing.
    QTest::newRow("compact: active server kept") << true << "s1"
                                                 << "c9" << QStringList { "s1" } << "s1"
                                                 << "c9";
    // With no server left to fall back to, the full layout ends at home as well.
    QTest::newRow("full: empty list") << false << "s1"
                                      << "c1" << QStringList {} << ""
                                      << "";
}

void TransitionsTest::reconciliationChoosesWhatIsShown()
{
    QFETCH(bool, compact);
    QFETCH(QString, activeServer);
    QFETCH(QString, activeRoom);
    QFETCH(QStringList, newServers);
    QFETCH(QString, expectedServer);
    QFETCH(QString, expectedRoom);

    const QMap<QString, ServerPtr> all {
        { QStringLiteral("s1"), server(QStringLiteral("s1"), { { "c1", "text" }, { "c2", "text" } }) },
        { QStringLiteral("s2"), server(QStringLiteral("s2"), { { "v2", "voice" } }) },
        { QStringLiteral("s3"),
            server(QStringLiteral("s3"), { { "v3", "voice" }, { "c3", "text" }, { "f3", "forum" } }) },
    };
    AppState state;
    // The old state holds the three servers in a fixed order, while newServers sets both the
    // content and the order of the new list. "First server" in the rows means first in that new
    // list.
    state.servers = servers({ all[QStringLiteral("s1")], all[QStringLiteral("s2")], all[QStringLiteral("s3")] });
    state.forumPosts
        = forumPosts(QStringLiteral("f3"), { post(QStringLiteral("p3"), QStringLiteral("f3"), QStringLiteral("s3")) });
    state.activeServerId = activeServer;
    state.activeRoom = activeRoom;

    std::vector<ServerPtr> fresh;
    // Follows the order of the row's ids; iterating over the map would sort them and lose the case
    // where s3 comes before s2.
    for (const QString& id : newServers)
        fresh.push_back(all[id]);
    const AppState next = applyServerList(state, makeList(std::move(fresh)), compact);
    QCOMPARE(next.activeServerId, expectedServer);
    QCOMPARE(next.activeRoom, expectedRoom);
    QCOMPARE(next.servers->size(), std::size_t(newServers.size()));
}

void TransitionsTest::reconciliationPrunesUnknownRooms()
{
    AppState state = twoServers();
    const QString dm = QStringLiteral("dm_u1_u2");
    // This id is neither a channel nor a held post. Being known is the one thing that can keep its
    // message.
    state.knownRoomIds = ids({ QStringLiteral("kept-post") });
    state.messages = makeList(std::vector<MessagePtr> { message(QStringLiteral("m1"), QStringLiteral("c1")),
        message(QStringLiteral("m2"), QStringLiteral("c2")), message(QStringLiteral("m3"), dm),
        message(QStringLiteral("m4"), QStringLiteral("p1")), message(QStringLiteral("m5"), QStringLiteral("kept-post")),
        message(QStringLiteral("m6"), QString()) });
    state.lastRead
        = makeMap(QMap<QString, qint64> { { QStringLiteral("c1"), 1 }, { QStringLiteral("c2"), 2 }, { dm, 3 } });
    state.roomReads
        = makeMap(QMap<QString, QMap<QString, qint64>> { { QStringLiteral("c2"), { { QStringLiteral("u2"), 1 } } },
            { QStringLiteral("p1"), { { QStringLiteral("u2"), 1 } } } });

    // s1 comes back without c2.
    const AppState next = applyServerList(
        state, servers({ server(QStringLiteral("s1"), { { "c1", "text" }, { "f1", "forum" } }) }), false);
    QStringList kept;
    for (const MessagePtr& m : *next.messages)
        kept << m->id;
    // m2 goes with c2, and m6 goes because its room id is empty. m1 stays by its channel, m3 as a
    // DM, m4 as a post of f1, which is still in the new list, and m5 through the known rooms.
    QCOMPARE(
        kept, (QStringList { QStringLiteral("m1"), QStringLiteral("m3"), QStringLiteral("m4"), QStringLiteral("m5") }));
    // Surviving records keep their identity.
    QCOMPARE(next.messages->front(), state.messages->front());
    // QMap returns its keys sorted, so the expected order is c1 before dm_u1_u2 whatever the order
    // of insertion.
    QCOMPARE(next.lastRead->keys(), (QStringList { QStringLiteral("c1"), dm }));
    // The same rule covers the read marks of others: those of c2 go, those of the held post p1
    // stay.
    QCOMPARE(next.roomReads->keys(), QStringList { QStringLiteral("p1") });
}

void TransitionsTest::reconciliationKeepsUnchangedSlicesAndRecords()
{
    AppState state = twoServers();
    state.activeServerId = QStringLiteral("s1");
    state.activeRoom = QStringLiteral("c1");
    state.messages = makeList(std::vector<MessagePtr> { message(QStringLiteral("m1"), QStringLiteral("c1")) });
    state.lastRead = makeMap(QMap<QString, qint64> { { QStringLiteral("c1"), 1 } });

    // A fresh copy of the same list: nothing changes, down to the list's identity.
    std::vector<ServerPtr> copy;
    // Copies each record into a new object, so the pointers differ while the contents are equal.
    // Reconciliation has to compare contents to notice that nothing changed.
    for (const ServerPtr& s : *state.servers)
        copy.push_back(std::make_shared<const ServerRecord>(*s));
    QVERIFY(applyServerList(state, makeList(copy), false) == state);

    // One server renamed: only its record is new.
    auto renamed = std::make_shared<ServerRecord>(*copy[1]);
    renamed->name = QStringLiteral("Renamed");
    copy[1] = renamed;
    const AppState next = applyServerList(state, makeList(copy), false);
    QVERIFY(next.servers != state.servers);
    // copy[0] is a separate object equal to the old record, so this passes only if the old record
    // is put back into the new list.
    QCOMPARE((*next.servers)[0], (*state.servers)[0]);
    QCOMPARE((*next.servers)[1]->name, QStringLiteral("Renamed"));
    // No room disappeared, so pruning must return these slices as they were, without building
    // equal copies.
    QCOMPARE(next.messages, state.messages);
    QCOMPARE(next.lastRead, state.lastRead);
}

void TransitionsTest::reconciliationPrunesFolders()
{
    AppState state = twoServers();
    // folder_1 keeps one of its two servers and folder_2 loses its only one, which covers both a
    // partly and a fully emptied folder.
    state.serverFolders
        = makeList(std::vector<ServerFolder> { ServerFolder { QStringLiteral("folder_1"), QStringLiteral("A"), false,
                                                   { QStringLiteral("s1"), QStringLiteral("s2") } },
            ServerFolder { QStringLiteral("folder_2"), QStringLiteral("B"), true, { QStringLiteral("s2") } } });

    const AppState next = applyServerList(state, servers({ (*state.servers)[0] }), false);
    QCOMPARE(next.serverFolders->size(), std::size_t(2));
    QCOMPARE((*next.serverFolders)[0].serverIds, QStringList { QStringLiteral("s1") });
    QVERIFY((*next.serverFolders)[1].serverIds.isEmpty()); // empty folders stay
    // Pruning a second time finds nothing to remove and must return an equal state.
    QVERIFY(pruneFolders(next) == next);
}

void TransitionsTest::removeServerCleansUp()
{
    AppState state = twoServers();
    state.activeServerId = QStringLiteral("s1");
    // The open room is a post, so it belongs to s1 only by way of forum f1; cleaning up has to
    // follow that link.
    state.activeRoom = QStringLiteral("p1");
    state.voiceConnection
        = std::make_shared<const VoiceConnection>(VoiceConnection { QStringLiteral("s1"), QStringLiteral("v1") });
    state.deafened = true;
    state.forumTags
        = makeMap(QMap<QString, List<ForumTagRecord>> { { QStringLiteral("f1"), emptyList<ForumTagRecord>() } });
    // One message each for a channel of s1, a post of s1 and a channel of s2, to tell apart what
    // goes and what stays.
    state.messages = makeList(std::vector<MessagePtr> { message(QStringLiteral("m1"), QStringLiteral("c1")),
        message(QStringLiteral("m2"), QStringLiteral("p1")), message(QStringLiteral("m3"), QStringLiteral("v2")) });
    state.lastRead = makeMap(QMap<QString, qint64> { { QStringLiteral("c1"), 1 }, { QStringLiteral("v2"), 2 } });
    state.unreadCounts = makeMap(QMap<QString, int> { { QStringLiteral("c2"), 1 } });
    state.roomReads
        = makeMap(QMap<QString, QMap<QString, qint64>> { { QStringLiteral("c1"), { { QStringLiteral("u2"), 1 } } } });
    state.serverFolders = makeList(std::vector<ServerFolder> {
        ServerFolder { QStringLiteral("folder_1"), QStringLiteral("A"), false, { QStringLiteral("s1") } } });

    const AppState next = removeServer(state, QStringLiteral("s1"));
    QCOMPARE(next.servers->size(), std::size_t(1));
    QCOMPARE(next.servers->front()->id, QStringLiteral("s2"));
    // The view goes home although s2 is left; picking another server is left to reconciliation in
    // the full layout.
    QVERIFY(next.activeServerId.isEmpty());
    QVERIFY(next.activeRoom.isEmpty());
    // Voice was joined on s1, so the connection ends with the server, and the deafened flag is
    // reset along with it.
    QVERIFY(!next.voiceConnection);
    QVERIFY(!next.deafened);
    QVERIFY(next.forumPosts->isEmpty());
    QVERIFY(next.forumTags->isEmpty());
    // Read marks are dropped by channel: c1 was on s1, while v2 on s2 keeps its entry.
    QCOMPARE(next.lastRead->keys(), QStringList { QStringLiteral("v2") });
    QVERIFY(next.unreadCounts->isEmpty());
    QVERIFY(next.roomReads->isEmpty());
    // Post messages go now; the channels' own messages wait for the next reconciliation.
    QStringList kept;
    for (const MessagePtr& m : *next.messages)
        kept << m->id;
    QCOMPARE(kept, (QStringList { QStringLiteral("m1"), QStringLiteral("m3") }));
    // The folder itself stays, now without servers, just as after reconciliation.
    QVERIFY(next.serverFolders->front().serverIds.isEmpty());

    // Another server's removal leaves the active view and voice alone.
    const AppState other = removeServer(state, QStringLiteral("s2"));
    QCOMPARE(other.activeServerId, QStringLiteral("s1"));
    QCOMPARE(other.activeRoom, QStringLiteral("p1"));
    QCOMPARE(other.voiceConnection, state.voiceConnection);
    // Removing a server that is not in the list returns a state equal to the input.
    QVERIFY(removeServer(state, QStringLiteral("unknown")) == state);
}

void TransitionsTest::removeChannelCleansUp()
{
    AppState state = twoServers();
    state.activeServerId = QStringLiteral("s1");
    // p1 is a post in f1, so deleting the forum also removes the room that is open.
    state.activeRoom = QStringLiteral("p1");
    state.lastRoomByServer = makeMap(QMap<QString, QString> {
        { QStringLiteral("s1"), QStringLiteral("p1") }, { QStringLiteral("s2"), QStringLiteral("v2") } });
    state.messages = makeList(std::vector<MessagePtr> {
        message(QStringLiteral("m1"), QStringLiteral("f1")), message(QStringLiteral("m2"), QStringLiteral("p1")) });
    // p1 and c1 both have unread messages, so the test can tell a count inside the forum from one
    // in another channel of the same server.
    state.unreadCounts = makeMap(QMap<QString, int> { { QStringLiteral("p1"), 3 }, { QStringLiteral("c1"), 1 } });
    state.lastRead = makeMap(QMap<QString, qint64> { { QStringLiteral("f1"), 1 } });
    PinnedMessageRecord pin;
    pin.id = QStringLiteral("m1");
    state.pinnedMessages
        = makeMap(QMap<QString, List<PinnedMessageRecord>> { { QStringLiteral("f1"), makeList(std::vector { pin }) } });

    const AppState next = removeChannel(state, QStringLiteral("s1"), QStringLiteral("f1"));
    const ServerPtr s1 = findServer(next, QStringLiteral("s1"));
    QVERIFY(!s1->findChannel(QStringLiteral("f1")));
    // s1 starts with c1, c2, v1 and f1, so three channels are left.
    QCOMPARE(s1->channels->size(), std::size_t(3));
    // s2 is not involved, so its record must be the same object as before.
    QCOMPARE((*next.servers)[1], (*state.servers)[1]);
    // The room is cleared without falling back to c1, while the view stays on s1.
    QVERIFY(next.activeRoom.isEmpty());
    QCOMPARE(next.activeServerId, QStringLiteral("s1"));
    // The last room of s1 was the deleted post, so its entry goes; the entry for s2 stays.
    QCOMPARE(next.lastRoomByServer->keys(), QStringList { QStringLiteral("s2") });
    QCOMPARE(next.unreadCounts->keys(), QStringList { QStringLiteral("c1") });
    QVERIFY(next.lastRead->isEmpty());
    QVERIFY(next.forumPosts->isEmpty());
    QCOMPARE(next.messages->size(), std::size_t(1));
    // m2 was written in the post and goes at once. m1 belongs to the room f1 itself and is still
    // held, in line with what removeServer does with channel messages.
    QCOMPARE(next.messages->front()->id, QStringLiteral("m1"));
    // The pins of f1 are emptied even though the pinned message m1 is still held.
    QVERIFY(next.pinnedMessages->value(QStringLiteral("f1"))->empty());

    // Deleting the joined voice channel leaves voice.
    AppState inVoice = state;
    inVoice.voiceConnection
        = std::make_shared<const VoiceConnection>(VoiceConnection { QStringLiteral("s1"), QStringLiteral("v1") });
    inVoice.deafened = true;
    const AppState left = removeChannel(inVoice, QStringLiteral("s1"), QStringLiteral("v1"));
    QVERIFY(!left.voiceConnection);
    QVERIFY(!left.deafened);
    // The open post has nothing to do with v1, so leaving voice does not change the room shown.
    QCOMPARE(left.activeRoom, QStringLiteral("p1"));
}

// As in the store tests, the class with Q_OBJECT lives in a source file, so the moc output is
// included after it.
VEMRA_TEST_GUILESS_MAIN(TransitionsTest)
#include "tst_transitions.moc"
