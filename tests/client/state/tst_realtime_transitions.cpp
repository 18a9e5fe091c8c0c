// Transitions the realtime connection applies: presence, profiles and badges, voice state,
// joining and leaving voice, calls, server badges, member appearance and forum posts.

#include "calls/calls.h"
#include "community/community_transitions.h"
#include "community/presence.h"
#include "forums/forum_posts.h"
#include "state_fixtures.h"
#include "test_main.h"
#include "voice/voice_state.h"

#include <QJsonArray>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;

namespace {

// A fixed clock handed to the transitions as their "now". Whatever they stamp can then be compared
// exactly, and it differs from the small times (1, 9, 40, 1000) the fixtures use.
constexpr qint64 kNow = 1700000100000;

// Builds a state whose signed-in user is "me" and which holds the given presence entries. The name
// matters to presenceSnapshot, which also puts "me" among the entries.
AppState withStatuses(QMap<QString, UserStatusEntry> statuses)
{
    AppState s;
    s.currentUser = user(QStringLiteral("me"));
    s.userStatuses = makeMap(std::move(statuses));
    return s;
}

// The entry's ts is set to 1, far from kNow, so a test can tell an entry that was rewritten from
// one that was left alone.
UserStatusEntry status(const char* value, const char* activity = "", const char* custom = "", qint64 lastSeen = 0)
{
    UserStatusEntry e;
    e.status = QString::fromLatin1(value);
    e.activity = QString::fromLatin1(activity);
    e.customStatus = QString::fromLatin1(custom);
    e.lastSeen = lastSeen;
    e.ts = 1;
    return e;
}

// The user "u2" as friend, request, voice state, recent DM, voice-room user and member of s1.
AppState everywhere()
{
    // "u3" is the control: a second friend and the author of m2, whose records must survive
    // whatever is done to "u2". Apart from friends and messages, the collections filled here hold
    // "u2" alone, and u2Everywhere relies on that.
    AppState s = twoServers();
    s.friendProfiles
        = makeList(std::vector<FriendProfile> { { "u2", "Old", "old.png", "f0", "", true, "online", "", "", 0 },
            { "u3", "Other", "o.png", "", "", true, "online", "", "", 0 } });
    s.friendRequests = makeList(std::vector<FriendRequestEntry> { { "u2", "Old", "old.png", "f0", "" } });
    s.globalVoiceStates = makeMap(QMap<QString, VoiceStateEntry> { { "u2", { "v1", "Old", "old.png", "f0", "" } } });
    s.recentDms = makeMap(QMap<QString, RecentDmEntry> { { "u2", { "u2", "Old", "old.png", "f0", "", 5 } } });
    s.usersInRoom = makeList(std::vector<VoiceUser> { { "u2", "Old", "old.png", "f0", "" } });
    MemberRecord member;
    member.id = QStringLiteral("u2");
    member.name = QStringLiteral("Old");
    member.avatar = QStringLiteral("old.png");
    member.avatarFrame = QStringLiteral("f0");
    s.serverMembers
        = makeMap(QMap<QString, List<MemberRecord>> { { "s1", makeList(std::vector<MemberRecord> { member }) } });
    s.messages = makeList(std::vector<MessagePtr> { message("m1", "c1", "u2"), message("m2", "c1", "u3") });
    return s;
}

// Every place "u2" is shown, as name|avatar|frame|badge.
QStringList u2Everywhere(const AppState& s)
{
    // Only the friend list is filtered by id. The other loops take each entry they find, so adding
    // another user to those collections in everywhere() would put that user into this result too.
    // Messages are not looked at.
    QStringList out;
    const auto add = [&](const QString& n, const QString& a, const QString& f, const QString& b) {
        out << n + QLatin1Char('|') + a + QLatin1Char('|') + f + QLatin1Char('|') + b;
    };
    for (const auto& x : *s.friendProfiles)
        if (x.id == QLatin1String("u2"))
            add(x.name, x.avatar, x.avatarFrame, x.badge);
    for (const auto& x : *s.friendRequests)
        add(x.name, x.avatar, x.avatarFrame, x.badge);
    for (const auto& x : *s.globalVoiceStates)
        add(x.name, x.avatar, x.frame, x.badge);
    for (const auto& x : *s.recentDms)
        add(x.name, x.avatar, x.avatarFrame, x.badge);
    for (const auto& x : *s.usersInRoom)
        add(x.name, x.avatar, x.avatarFrame, x.badge);
    for (const auto& x : *s.serverMembers->value(QStringLiteral("s1")))
        add(x.name, x.avatar, x.avatarFrame, x.badge);
    return out;
}

// Copies the fixture's record to set its times, then returns the copy. Last activity starts equal
// to creation, so a post made at 1000 counts as active at 1000 until something bumps it.
ForumPostPtr postAt(const char* id, const char* forum, qint64 createdAt, int replies = 0)
{
    auto p = std::make_shared<ForumPostRecord>(*post(QString::fromLatin1(id), QString::fromLatin1(forum), "s1"));
    p->createdAt = createdAt;
    p->lastActivityAt = createdAt;
    p->replyCount = replies;
    return p;
}

} // namespace

// Qt Test runs each private slot as a test and pairs it by name with the slot ending in _data,
// calling the test once per row. The class has no members, so each test builds its own state and
// the order of tests does not matter. Since Q_OBJECT stands in a .cpp file, the .moc include at
// the end is required.
class TestRealtimeTransitions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows separate a field that was not given from one given as empty. The first keeps the
    // held value, the second overwrites it. "changes" says whether the update may touch the
    // presence map at all.
    void userStatusChange_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("statusIn");
        QTest::addColumn<QVariant>("customIn"); // invalid: not given
        QTest::addColumn<QVariant>("lastSeenIn");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<qint64>("lastSeen");
        // Held entry: dnd, activity "Go", custom "brb", last seen 40.
        QTest::newRow("new user") << false << "dnd" << QVariant("hi") << QVariant(7) << true << "dnd"
                                  << "hi" << qint64(7);
        // With no held entry there is nothing to keep, so an empty status becomes "online", the
        // custom text is empty and last seen is 0.
        QTest::newRow("new user, nothing given") << false << "" << QVariant() << QVariant() << true << "online"
                                                 << "" << qint64(0);
        // Each value equals the held one, so the map must come back unchanged, and ts with it.
        QTest::newRow("same values") << true << "dnd" << QVariant("brb") << QVariant(40) << false << "dnd"
                                     << "brb" << qint64(40);
        // Only the status differs (dnd to online). The entry is rewritten, yet "brb" and 40 carry
        // over from the held one.
        QTest::newRow("missing custom and last seen keep")
            << true << "online" << QVariant() << QVariant() << true << "online"
            << "brb" << qint64(40);
        QTest::newRow("missing fields, same status") << true << "dnd" << QVariant() << QVariant() << false << "dnd"
                                                     << "brb" << qint64(40);
        // An empty custom text is a real value and erases "brb", while the missing last seen still
        // keeps 40.
        QTest::newRow("custom cleared") << true << "dnd" << QVariant("") << QVariant() << true << "dnd"
                                        << "" << qint64(40);
    }
    void userStatusChange()
    {
        QFETCH(bool, held);
        QFETCH(QString, statusIn);
        QFETCH(QVariant, customIn);
        QFETCH(QVariant, lastSeenIn);
        QFETCH(bool, changes);
        QFETCH(QString, status);
        QFETCH(QString, custom);
        QFETCH(qint64, lastSeen);
        // The leading :: is needed because the fetched column named status hides the helper
        // function of the same name.
        const AppState before = held ? withStatuses({ { "u2", ::status("dnd", "Go", "brb", 40) } }) : withStatuses({});
        // For a held entry the activity passed in is the "Go" it already has, so activity can't be
        // the cause of a change and the row's own columns decide.
        const AppState after
            = applyUserStatusChange(before, QStringLiteral("u2"), statusIn, held ? QStringLiteral("Go") : QString(),
                customIn.isValid() ? std::optional(customIn.toString()) : std::nullopt,
                lastSeenIn.isValid() ? std::optional(lastSeenIn.toLongLong()) : std::nullopt, kNow);
        QCOMPARE(after.userStatuses != before.userStatuses, changes);
        const UserStatusEntry entry = after.userStatuses->value(QStringLiteral("u2"));
        QCOMPARE(entry.status, status);
        QCOMPARE(entry.customStatus, custom);
        QCOMPARE(entry.lastSeen, lastSeen);
        // ts moves to kNow only with a real change. For the "same values" row it must still be the
        // 1 set by the helper.
        QCOMPARE(entry.ts, changes ? kNow : 1);
    }

    // A snapshot lists who is present. Users it names are updated or added, and a held user it
    // leaves out goes offline. The exceptions are the signed-in user and those already offline,
    // whose entries must stay exactly as they were.
    void presenceSnapshot()
    {
        const AppState before = withStatuses({ { "me", ::status("online") },
            { "named", ::status("offline", "", "", 3) }, { "wasOnline", ::status("dnd", "Chess", "busy", 9) },
            { "wasOffline", ::status("offline", "", "", 11) } });
        // The snapshot claims "dnd" for "me" on purpose: it contradicts the held "online" and must
        // lose, because one's own status is not taken from here.
        const AppState after = applyPresenceSnapshot(before,
            { { "named", "online", "Go", "" }, { "me", "dnd", "", "" }, { "newcomer", "online", "", "" } }, kNow);
        const auto& s = *after.userStatuses;
        QCOMPARE(s.value("me"), before.userStatuses->value("me"));
        QCOMPARE(s.value("named").status, QStringLiteral("online"));
        QCOMPARE(s.value("named").activity, QStringLiteral("Go"));
        QCOMPARE(s.value("newcomer").status, QStringLiteral("online"));
        // Left out of the snapshot, so dnd turns to offline. The activity and custom text stay,
        // and last seen moves from 9 to kNow, the moment the absence was noticed.
        QCOMPARE(s.value("wasOnline").status, QStringLiteral("offline"));
        QCOMPARE(s.value("wasOnline").activity, QStringLiteral("Chess"));
        QCOMPARE(s.value("wasOnline").customStatus, QStringLiteral("busy"));
        QCOMPARE(s.value("wasOnline").lastSeen, kNow);
        // This user was offline before, so last seen must stay 11. Stamping it again would make
        // each snapshot look like a fresh departure.
        QCOMPARE(s.value("wasOffline"), before.userStatuses->value("wasOffline"));
    }

    // An empty name or avatar means "keep what is shown", but an empty frame means "remove it". A
    // frame is kept only when it is not given at all. The expected text ends in a bar because the
    // fixture sets no badge.
    void profileChangeReachesEveryPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QVariant>("frame");
        QTest::addColumn<QString>("shown");
        QTest::newRow("all given") << "New"
                                   << "new.png" << QVariant("f1") << "New|new.png|f1|";
        QTest::newRow("empty name and avatar keep") << ""
                                                    << "" << QVariant("f1") << "Old|old.png|f1|";
        QTest::newRow("empty frame clears") << "New"
                                            << "" << QVariant("") << "New|old.png||";
        QTest::newRow("no frame keeps") << "New"
                                        << "" << QVariant() << "New|old.png|f0|";
    }
    void profileChangeReachesEveryPlace()
    {
        QFETCH(QString, name);
        QFETCH(QString, avatar);
        QFETCH(QVariant, frame);
        QFETCH(QString, shown);
        const AppState before = everywhere();
        // An invalid QVariant becomes nullopt (no frame given), while a valid empty one becomes an
        // optional holding an empty string (clear the frame).
        const AppState after = applyUserProfileChange(before, QStringLiteral("u2"),
            { name, avatar, frame.isValid() ? std::optional(frame.toString()) : std::nullopt });
        const QStringList places = u2Everywhere(after);
        // Six places: friend, request, voice state, recent DM, room user and server member.
        // Without this count the loop below would also pass if the transition had dropped one of
        // them.
        QCOMPARE(places.size(), 6);
        for (const QString& place : places)
            QCOMPARE(place, shown);
        // The other friend keeps its very record.
        QCOMPARE((*after.friendProfiles)[1], (*before.friendProfiles)[1]);
    }

    // An id found nowhere must give back a state equal to the input, even though the profile
    // change carries values for name, avatar and frame.
    void profileAndBadgeOfAnUnknownUserChangeNothing()
    {
        const AppState before = everywhere();
        QVERIFY(applyUserProfileChange(before, QStringLiteral("nobody"), { "X", "x.png", QString() }) == before);
        QVERIFY(applyUserBadgeChange(before, QStringLiteral("nobody"), QStringLiteral("gold")) == before);
        QVERIFY(removeUserLocally(before, QStringLiteral("nobody")) == before);
    }

    // Goes through both targets of a badge change: the places that show another user, and the
    // signed-in user's own record, which is "u1" in this fixture. Applying the same badge a second
    // time must leave the state equal.
    void badgeChangeReachesMeAndOthers()
    {
        AppState before = everywhere();
        AppState after = applyUserBadgeChange(before, QStringLiteral("u2"), QStringLiteral("gold"));
        for (const QString& place : u2Everywhere(after))
            QVERIFY2(place.endsWith(QLatin1String("|gold")), qPrintable(place));
        after = applyUserBadgeChange(after, QStringLiteral("u1"), QStringLiteral("star"));
        QCOMPARE(after.currentUser->badge, QStringLiteral("star"));
        QVERIFY(applyUserBadgeChange(after, QStringLiteral("u1"), QStringLiteral("star")) == after);
    }

    // Removal also takes away what the user wrote: m1 by "u2" goes and m2 by "u3" stays. One
    // friend, "u3", is left.
    void removeUserForgetsEverything()
    {
        const AppState after = removeUserLocally(everywhere(), QStringLiteral("u2"));
        QVERIFY(u2Everywhere(after).isEmpty());
        QCOMPARE(after.friendProfiles->size(), std::size_t(1));
        QCOMPARE(after.messages->size(), std::size_t(1));
        QCOMPARE(after.messages->front()->userId, QStringLiteral("u3"));
    }

    // An empty room removes the entry. With a room, the name decides: if it is given, name and
    // avatar are both replaced, and if it is empty, the update only moves a held user. The frame
    // is separate and is kept unless given.
    void voiceStateUpdateRule_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QVariant>("frame");
        QTest::addColumn<QString>("entry"); // room|name|avatar|frame, empty: no entry
        // Held: v1|Old|old.png|f0
        QTest::newRow("full, new user") << false << "v2"
                                        << "A"
                                        << "a.png" << QVariant("f") << "v2|A|a.png|f";
        QTest::newRow("full, no frame keeps") << true << "v2"
                                              << "A"
                                              << "a.png" << QVariant() << "v2|A|a.png|f0";
        QTest::newRow("full, empty frame clears") << true << "v2"
                                                  << "A"
                                                  << "a.png" << QVariant("") << "v2|A|a.png|";
        // No name, so this is a bare move: v1 becomes v2, and the held name, avatar and frame
        // stay.
        QTest::newRow("room only moves") << true << "v2"
                                         << ""
                                         << "" << QVariant() << "v2|Old|old.png|f0";
        // A name came with the update, so the empty avatar is taken as it is and "old.png" goes,
        // unlike in the bare move above. The frame was not given and stays f0.
        QTest::newRow("no picture, held") << true << "v2"
                                          << "A"
                                          << "" << QVariant() << "v2|A||f0";
        QTest::newRow("no picture, new user") << false << "v2"
                                              << "A"
                                              << "" << QVariant() << "v2|A||";
        // A move for a user who is not held has no name to show, so no entry may be created.
        QTest::newRow("room only, unknown user") << false << "v2"
                                                 << ""
                                                 << "" << QVariant() << "";
        QTest::newRow("no room removes") << true << ""
                                         << "A"
                                         << "a.png" << QVariant() << "";
    }
    void voiceStateUpdateRule()
    {
        QFETCH(bool, held);
        QFETCH(QString, room);
        QFETCH(QString, name);
        QFETCH(QString, avatar);
        QFETCH(QVariant, frame);
        QFETCH(QString, entry);
        AppState before;
        if (held)
            before.globalVoiceStates
                = makeMap(QMap<QString, VoiceStateEntry> { { "u2", { "v1", "Old", "old.png", "f0", "" } } });
        const AppState after = updateGlobalVoiceState(before, QStringLiteral("u2"), room, name, avatar,
            frame.isValid() ? std::optional(frame.toString()) : std::nullopt);
        const auto it = after.globalVoiceStates->constFind(QStringLiteral("u2"));
        // Looks the entry up with constFind instead of value(), so that a missing entry differs
        // from a blank one: missing gives an empty string, while an entry with four empty fields
        // would give "|||".
        const QString got = it == after.globalVoiceStates->constEnd()
            ? QString()
            : QStringList { it->roomId, it->name, it->avatar, it->frame }.join(QLatin1Char('|'));
        QCOMPARE(got, entry);
    }

    // callDm is the call that is active while in the room, callEnd the channel the caller must
    // then send a call end for, and cue whether the leave sound is due.
    void joinAndLeaveVoice_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("callDm");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QString>("callEnd");
        QTest::addColumn<bool>("cue");
        QTest::newRow("server voice") << "s1"
                                      << "v1"
                                      << "" << true << "" << true;
        // A call has no server, so the active server becomes empty on joining. On leaving, the id
        // of the call comes back as the one to end.
        QTest::newRow("call") << ""
                              << "dm_me_u2"
                              << "dm_me_u2" << true << "dm_me_u2" << true;
        // Turning sounds off may only silence the cue. The state must be cleaned up as in the
        // first row.
        QTest::newRow("sounds off") << "s1"
                                    << "v1"
                                    << "" << false << "" << false;
    }
    void joinAndLeaveVoice()
    {
        QFETCH(QString, server);
        QFETCH(QString, room);
        QFETCH(QString, callDm);
        QFETCH(bool, sound);
        QFETCH(QString, callEnd);
        QFETCH(bool, cue);
        AppState s = twoServers();
        // The values set from here on are there to be reset: joining must close the open profile,
        // and leaving must clear deafened and the list of room users.
        s.viewProfileId = QStringLiteral("u9");
        s.soundEnabled = sound;
        s.deafened = true;
        s.usersInRoom = makeList(std::vector<VoiceUser> { { "u2", "A", "", "", "" } });
        // The call is set on top of the joined state. For server voice callDm is empty, so no call
        // is active and leaving asks for no call end.
        s = setActiveCallDm(joinVoice(s, room, server), callDm);
        QCOMPARE(s.voiceConnection->roomId, room);
        QCOMPARE(s.voiceConnection->serverId, server);
        QCOMPARE(s.activeServerId, server);
        QCOMPARE(s.activeRoom, room);
        QVERIFY(s.viewProfileId.isEmpty());

        // leaveVoice sends and plays nothing itself. It returns the next state together with what
        // the caller has to do, which is why both can be checked here as plain values.
        const VoiceLeave leave = leaveVoice(s);
        QCOMPARE(leave.sendCallEndFor, callEnd);
        QCOMPARE(leave.playLeaveCue, cue);
        QVERIFY(!leave.state.voiceConnection);
        QVERIFY(!leave.state.deafened);
        QVERIFY(leave.state.usersInRoom->empty());
        QVERIFY(leave.state.activeCallDm.isEmpty());
        QVERIFY(leave.state.activeRoom.isEmpty());
    }

    // Without a voice connection, leaving does nothing: no cue, no call end and an equal state.
    // The open text room c1 must stay open, whereas leaving a joined room clears activeRoom.
    void leavingWhenNotInVoice()
    {
        AppState s = twoServers();
        s.activeRoom = QStringLiteral("c1");
        const VoiceLeave leave = leaveVoice(s);
        QVERIFY(!leave.wasInRoom);
        QVERIFY(!leave.playLeaveCue);
        QVERIFY(leave.sendCallEndFor.isEmpty());
        QVERIFY(leave.state == s);
    }

    // Setting the call that is already set must give an equal state, for incoming and outgoing
    // calls alike. Passing nullopt clears the incoming call.
    void callSettersKeepIdentity()
    {
        AppState s;
        const IncomingCallRecord call { QStringLiteral("dm_a_b"), { "a", "A", "", "" } };
        const AppState ringing = setIncomingCall(s, call);
        QVERIFY(ringing.incomingCall);
        QVERIFY(setIncomingCall(ringing, call) == ringing);
        QVERIFY(!setIncomingCall(ringing, std::nullopt).incomingCall);
        const AppState out = setOutgoingCall(s, OutgoingCallRecord { QStringLiteral("dm_a_b") });
        QCOMPARE(out.outgoingCall->channelId, QStringLiteral("dm_a_b"));
        QVERIFY(setOutgoingCall(out, OutgoingCallRecord { QStringLiteral("dm_a_b") }) == out);
    }

    // Only the server with the given id may get a new record. The neighbour s1 must stay as it
    // was, and both a repeated badge and an unknown id must leave the state equal.
    void serverBadge()
    {
        const AppState before = twoServers();
        const AppState after = applyServerBadgeChange(before, QStringLiteral("s2"), QStringLiteral("verified"));
        QCOMPARE((*after.servers)[1]->badge, QStringLiteral("verified"));
        QCOMPARE((*after.servers)[0], (*before.servers)[0]);
        QVERIFY(applyServerBadgeChange(after, QStringLiteral("s2"), QStringLiteral("verified")) == after);
        QVERIFY(applyServerBadgeChange(before, QStringLiteral("nope"), QStringLiteral("x")) == before);
    }

    // As with presence, an invalid value means "not given" and keeps the held one, while an empty
    // nickname is a value and clears it.
    void memberAppearance_data()
    {
        QTest::addColumn<QVariant>("color");
        QTest::addColumn<QVariant>("nick");
        QTest::addColumn<QString>("nickColor");
        QTest::addColumn<QString>("serverNick");
        // Held: color #111, nick "Old".
        QTest::newRow("both") << QVariant("#fff") << QVariant("New") << "#fff"
                              << "New";
        QTest::newRow("color only") << QVariant("#fff") << QVariant() << "#fff"
                                    << "Old";
        QTest::newRow("nick cleared") << QVariant() << QVariant("") << "#111"
                                      << "";
        QTest::newRow("nothing") << QVariant() << QVariant() << "#111"
                                 << "Old";
    }
    void memberAppearance()
    {
        QFETCH(QVariant, color);
        QFETCH(QVariant, nick);
        QFETCH(QString, nickColor);
        QFETCH(QString, serverNick);
        AppState s = everywhere();
        // Takes a copy of the member, because the list in the state is replaced as a whole and not
        // edited in place. The two held values differ from those in the rows, so a kept value
        // can't pass for a new one.
        MemberRecord m = s.serverMembers->value("s1")->front();
        m.nickColor = QStringLiteral("#111");
        m.serverNick = QStringLiteral("Old");
        s.serverMembers
            = makeMap(QMap<QString, List<MemberRecord>> { { "s1", makeList(std::vector<MemberRecord> { m }) } });
        // Keeps "not given" (nullopt) apart from "given as empty" (an optional with an empty
        // string). Folding them together would break the "nick cleared" row.
        const auto opt = [](const QVariant& v) { return v.isValid() ? std::optional(v.toString()) : std::nullopt; };
        const AppState after
            = applyMemberAppearance(s, QStringLiteral("s1"), QStringLiteral("u2"), opt(color), opt(nick));
        QCOMPARE(after.serverMembers->value("s1")->front().nickColor, nickColor);
        QCOMPARE(after.serverMembers->value("s1")->front().serverNick, serverNick);
        if (!color.isValid() && !nick.isValid())
            QVERIFY(after == s);
        // A server whose members are not loaded stays without a list.
        QVERIFY(applyMemberAppearance(s, QStringLiteral("s2"), QStringLiteral("u2"), opt(color), opt(nick)) == s);
    }

    // The first post arrives with no list for f1 in the state, so the list has to be created on
    // the way.
    void forumPostCreated()
    {
        AppState s;
        s = applyForumPostCreated(s, *postAt("p1", "f1", 10));
        s = applyForumPostCreated(s, *postAt("p2", "f1", 20));
        const auto& list = *s.forumPosts->value("f1");
        QCOMPARE(list.size(), std::size_t(2));
        // The newer post comes first. p2 both arrives later and has the later creation time (20
        // against 10).
        QCOMPARE(list[0]->id, QStringLiteral("p2"));
        // p1 is already listed, so a second arrival must not add or overwrite it, even with a
        // different time (99 instead of 10).
        QVERIFY(applyForumPostCreated(s, *postAt("p1", "f1", 99)) == s);
    }

    // A patch carries only the fields to change. The post is found by its id alone, without naming
    // the forum.
    void forumPostPatch()
    {
        AppState s;
        s.forumPosts = forumPosts("f1", { postAt("p1", "f1", 10), postAt("p2", "f1", 10) });
        // Two keys here must have no effect: "id", since a patch may not rename the post it is
        // applied to, and "unknownKey", which matches no field.
        const QJsonObject patch { { "pinned", true }, { "replyCount", 4 }, { "title", "T" },
            { "tags", QJsonArray { QJsonObject { { "id", "t1" }, { "name", "Help" } } } }, { "id", "hijack" },
            { "unknownKey", 1 } };
        const AppState after = applyForumPostUpdated(s, QStringLiteral("p1"), patch);
        const auto& list = *after.forumPosts->value("f1");
        QVERIFY(list[0]->pinned);
        QCOMPARE(list[0]->replyCount, 4);
        QCOMPARE(list[0]->title, QStringLiteral("T"));
        QCOMPARE(list[0]->tags.size(), std::size_t(1));
        QCOMPARE(list[0]->id, QStringLiteral("p1"));
        // The elements are shared pointers, so this checks that p2 is still the very same object
        // and not an equal copy.
        QCOMPARE(list[1], (*s.forumPosts->value("f1"))[1]);
        // Applying the same patch again, or an empty one, changes no field and must give an equal
        // state.
        QVERIFY(applyForumPostUpdated(after, QStringLiteral("p1"), patch) == after);
        QVERIFY(applyForumPostUpdated(s, QStringLiteral("p1"), {}) == s);
    }

    // A deleted post that is open gives way to its forum, but only if the forum can be found
    // through the post lists. For an unlisted post the active room is emptied and the remembered
    // last room stays p1.
    void forumPostDeleted_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("activeRoom");
        QTest::addColumn<QString>("lastRoom");
        QTest::newRow("listed post") << true << "f1"
                                     << "f1";
        QTest::newRow("unlisted post") << false << ""
                                       << "p1";
    }
    void forumPostDeleted()
    {
        QFETCH(bool, listed);
        QFETCH(QString, activeRoom);
        QFETCH(QString, lastRoom);
        AppState s = twoServers();
        // Emptying the lists makes p1 unlisted, so its parent forum can no longer be looked up.
        if (!listed)
            s.forumPosts = emptyMap<List<ForumPostPtr>>();
        s.activeRoom = QStringLiteral("p1");
        s.lastRoomByServer = makeMap(QMap<QString, QString> { { "s1", "p1" } });
        // Each collection gets data for p1, and messages and read marks also for c1. In both rows
        // p1's data must go and c1's must stay.
        s.messages = makeList(std::vector<MessagePtr> { message("m1", "p1"), message("m2", "c1") });
        s.lastRead = makeMap(QMap<QString, qint64> { { "p1", 5 }, { "c1", 6 } });
        s.unreadCounts = makeMap(QMap<QString, int> { { "p1", 2 } });
        const AppState after = applyForumPostDeleted(s, QStringLiteral("p1"));
        QCOMPARE(after.activeRoom, activeRoom);
        QCOMPARE(after.lastRoomByServer->value("s1"), lastRoom);
        QCOMPARE(after.messages->size(), std::size_t(1));
        QVERIFY(!after.lastRead->contains("p1"));
        QVERIFY(after.lastRead->contains("c1"));
        QVERIFY(after.unreadCounts->isEmpty());
        QVERIFY(!forumChannelOf(after, QStringLiteral("p1")));
    }

    // A message counts as a reply only if it is later than the last activity. Count and activity
    // time move together or not at all.
    void activityBumpRule_data()
    {
        QTest::addColumn<QVariant>("timestamp");
        QTest::addColumn<int>("replies");
        QTest::addColumn<qint64>("activity");
        // The post was created at 1000 with 2 replies.
        QTest::newRow("later message") << QVariant(qint64(2000)) << 3 << qint64(2000);
        // The first message carries the post's own creation time. 1000 is not later than 1000, so
        // the count stays 2.
        QTest::newRow("the post's own first message") << QVariant(qint64(1000)) << 2 << qint64(1000);
        // 500 lies before the last activity, so the time must not move back and no reply is added.
        QTest::newRow("older message") << QVariant(qint64(500)) << 2 << qint64(1000);
        // With no time given, the message is taken to be from now: kNow is later than 1000, so 2
        // replies become 3.
        QTest::newRow("no timestamp") << QVariant() << 3 << kNow;
    }
    void activityBumpRule()
    {
        QFETCH(QVariant, timestamp);
        QFETCH(int, replies);
        QFETCH(qint64, activity);
        AppState s;
        s.forumPosts = forumPosts("f1", { postAt("p1", "f1", 1000, 2) });
        const AppState after = bumpForumPostActivity(
            s, QStringLiteral("p1"), timestamp.isValid() ? std::optional(timestamp.toLongLong()) : std::nullopt, kNow);
        const ForumPostPtr p = after.forumPosts->value("f1")->front();
        QCOMPARE(p->replyCount, replies);
        QCOMPARE(p->lastActivityAt, activity);
        // The room is remembered as known in each row, also where the message was not counted.
        QCOMPARE(toStringList(after.knownRoomIds), QStringList { "p1" });
    }

    // c1 is not a forum post, so there is nothing to bump. Its id becomes known the first time,
    // and the second call changes nothing, though its timestamp is later (6 against 5).
    void bumpOfAPlainRoomOnlyKnowsIt()
    {
        AppState s = twoServers();
        const AppState once = bumpForumPostActivity(s, QStringLiteral("c1"), 5, kNow);
        QCOMPARE(toStringList(once.knownRoomIds), QStringList { "c1" });
        QVERIFY(once.forumPosts == s.forumPosts);
        QVERIFY(bumpForumPostActivity(once, QStringLiteral("c1"), 6, kNow) == once);
    }
};

VEMRA_TEST_GUILESS_MAIN(TestRealtimeTransitions)
#include "tst_realtime_transitions.moc"
