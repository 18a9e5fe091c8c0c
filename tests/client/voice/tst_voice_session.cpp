// The voice session's rules on a virtual clock: the media-server path's timelines (guard, attempt
// window, back-off, failure notice, re-joins, watchdog, health check), the room part's start and
// stop, the voice socket's reconnect, the room roster in both modes, and mute, deafen and volumes.

#include "test_main.h"
#include "voice_rig.h"

#include <QTest>

using namespace vemra::client;
using namespace vemra::client::voice;
using namespace vemra::client::voice::test;

using Timeline = std::function<void(VoiceRig&)>;
// Lets a whole scenario travel as a column of a data row and come back through QFETCH. The macro
// has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Timeline)

namespace {

// The fixed start of the failure notice; the tests append the reason as the user is meant to see
// it.
const QString kConnectFailure = QStringLiteral("Не удалось подключиться к голосовому серверу (SFU): ");

// Fails the current attempt, answers the re-join with a fresh token, and answers how long the
// session waited before its next attempt (-1: none within 20 s).
qint64 failAndTimeRetry(VoiceRig& rig, const QString& nextToken)
{
    // The number of rooms ever made serves as the count of connect attempts, so it is taken before
    // the failure and the retry shows as one room more.
    const int before = int(rig.rooms.size());
    rig.room()->fail(QStringLiteral("signal timeout"));
    // The token has to come after the failure: it is then held until the back-off ends, and the
    // time measured is the session's own wait. A first failure gives 1580, the 1500 ms back-off
    // plus 80 ms.
    rig.token(nextToken);
    return rig.advanceUntil([&] { return int(rig.rooms.size()) > before; }, 20000);
}

} // namespace

// Each test builds its own rig, so no session, store or clock reading carries over from one test
// or data row to the next.
class TestVoiceSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mediaPathTimelines_data()
    {
        QTest::addColumn<Timeline>("timeline");

        QTest::newRow("a token in back-off is cached; the retry uses it once the back-off passed")
            << Timeline([](VoiceRig& rig) {
                   // enter() sends one join and leaves the session waiting for a token, whereas
                   // connected(), used in other rows, goes on until the media room is up, also
                   // with one join sent.
                   rig.enter();
                   rig.token(QStringLiteral("t1"));
                   QCOMPARE(rig.rooms.size(), 1u);
                   QCOMPARE(rig.room()->connectedToken, QStringLiteral("t1"));
                   QVERIFY(!rig.room()->options.adaptiveStream && !rig.room()->options.dynacast
                       && !rig.room()->options.singlePeerConnection);
                   QCOMPARE(rig.room()->ice.size(), 1u);
                   rig.room()->fail(QStringLiteral("boom"));
                   QVERIFY(!rig.session->mediaServerMode());
                   QCOMPARE(rig.joins(), 2); // the fallback asks for a fresh token at once
                   rig.clock.advance(100);
                   rig.token(QStringLiteral("t2"));
                   QCOMPARE(rig.rooms.size(), 1u); // only cached
                   // 100 + 1479 = 1579 ms since the failure, one short of the 1580 at which the
                   // retry is due. The next single millisecond pins the moment exactly.
                   rig.clock.advance(1479); // 1579 after the failure
                   QCOMPARE(rig.rooms.size(), 1u);
                   rig.clock.advance(1);
                   QCOMPARE(rig.rooms.size(), 2u);
                   QCOMPARE(rig.room()->connectedToken, QStringLiteral("t2"));
                   QVERIFY(rig.session->mediaServerMode());
               });

        QTest::newRow("a second token within 12 s of a connect start is ignored") << Timeline([](VoiceRig& rig) {
            rig.enter();
            rig.token(QStringLiteral("t1"));
            // Its state alone does not tell that the connect is still under way; the guard does.
            rig.room()->setStateSilently(MediaRoomState::Disconnected);
            // 11990 ms after the connect began the guard still holds and t2 is ignored. The next
            // 10 ms make it 12000, where a token is accepted again, so the limit itself no longer
            // belongs to the guard.
            rig.clock.advance(11990);
            rig.token(QStringLiteral("t2"));
            QCOMPARE(rig.rooms.size(), 1u);
            QCOMPARE(rig.room()->connectedToken, QStringLiteral("t1"));
            rig.clock.advance(10);
            rig.token(QStringLiteral("t3"));
            QCOMPARE(rig.rooms.size(), 2u);
            QCOMPARE(rig.room()->connectedToken, QStringLiteral("t3"));
            // Two rooms were made in all, but the session must hold only the newer one.
            QCOMPARE(rig.session->roomObjects(), 1);
        });

        QTest::newRow("failures back off 1500, 3000, 6000, 8000; the fifth attempt in 30 s is refused for 8000 ms")
            << Timeline([](VoiceRig& rig) {
                   rig.enter();
                   rig.token(QStringLiteral("t1"));
                   const qint64 start = rig.clock.now();
                   // The attempts start at 0, 1580, 4660 and 10740 ms, each wait being the
                   // back-off plus 80 ms.
                   QCOMPARE(failAndTimeRetry(rig, QStringLiteral("t2")), 1580);
                   QCOMPARE(failAndTimeRetry(rig, QStringLiteral("t3")), 3080);
                   QCOMPARE(failAndTimeRetry(rig, QStringLiteral("t4")), 6080);
                   QVERIFY(rig.clock.now() - start < 30000);
                   // The fourth failure backs off 8000 ms; the attempt after it is the fifth in the window.
                   rig.room()->fail(QStringLiteral("signal timeout"));
                   rig.token(QStringLiteral("t5"));
                   // 10740 + 8080 = 18820 ms, so all four earlier attempts still lie within the 30
                   // s window when the fifth comes due.
                   rig.clock.advance(8080);
                   QVERIFY(rig.clock.now() - start < 30000);
                   QCOMPARE(rig.rooms.size(), 4u); // refused silently
                   QVERIFY(!rig.session->mediaServerMode());
                   QVERIFY(rig.session->inBackoff(QStringLiteral("A")));
                   // The refusal starts a back-off of its own, 8000 ms from this moment. It still
                   // holds at 7999 and is over one millisecond later.
                   rig.clock.advance(7999);
                   QVERIFY(rig.session->inBackoff(QStringLiteral("A")));
                   rig.clock.advance(1);
                   QVERIFY(!rig.session->inBackoff(QStringLiteral("A")));
                   // Four failures gave a single notice, since all of them fell within one minute
                   // of the first.
                   QCOMPARE(rig.toasts, QStringList { kConnectFailure + QStringLiteral("signal timeout") });
               });

        QTest::newRow("a later failure backs off 8000 again and the notice returns after a minute")
            << Timeline([](VoiceRig& rig) {
                   rig.enter();
                   rig.token(QStringLiteral("t1"));
                   for (const char* next : { "t2", "t3", "t4" })
                       QVERIFY(failAndTimeRetry(rig, QString::fromLatin1(next)) > 0);
                   rig.room()->succeed(); // a success clears the back-off, not the notice time
                   QVERIFY(!rig.session->inBackoff(QStringLiteral("A")));
                   // Moves past the minute for which the first notice holds back further ones.
                   rig.clock.advance(61000);
                   rig.room()->drop(DisconnectReason::ServerShutdown);
                   QCOMPARE(rig.joins(), 5); // 1 + 3 fallbacks + the re-join
                   rig.token(QStringLiteral("t5"));
                   // Losing a connected room is not a failed connect, so no back-off stands in the
                   // way and the token is used at once.
                   QCOMPARE(rig.rooms.size(), 5u);
                   QCOMPARE(failAndTimeRetry(rig, QStringLiteral("t6")), 1580); // a success reset the ladder
                   QCOMPARE(failAndTimeRetry(rig, QStringLiteral("t7")), 3080);
                   // The first notice came with the first failure and the second with the failure
                   // of t5. The failure of t6 follows 1580 ms later, inside the new minute, and
                   // stays silent.
                   QCOMPARE(rig.toasts.size(), 2);
               });

        QTest::newRow("a lost room re-joins at once") << Timeline([](VoiceRig& rig) {
            rig.connected();
            rig.room()->join(participant(QStringLiteral("u2"), QStringLiteral("Борис")));
            QCOMPARE(rig.joins(), 1);
            // The loss empties the roster and ends media-server mode in the same step as the new
            // join is sent, without the clock moving.
            rig.room()->drop(DisconnectReason::ServerShutdown);
            QCOMPARE(rig.joins(), 2);
            QVERIFY(rig.userIds().isEmpty());
            QVERIFY(!rig.session->mediaServerMode());
            QCOMPARE(rig.session->roomObjects(), 0);
        });

        QTest::newRow("DUPLICATE_IDENTITY re-joins after 1500 ms") << Timeline([](VoiceRig& rig) {
            rig.connected();
            // This reason is the exception to the immediate re-join of the previous row: up to
            // 1499 ms the only join is still the first one.
            rig.room()->drop(DisconnectReason::DuplicateIdentity);
            rig.clock.advance(1499);
            QCOMPARE(rig.joins(), 1);
            rig.clock.advance(1);
            QCOMPARE(rig.joins(), 2);
        });

        QTest::newRow("received audio unchanged for two health checks forces a re-join") << Timeline([](VoiceRig& rig) {
            rig.connected();
            rig.room()->join(participant(QStringLiteral("u2"), QStringLiteral("Борис")));
            // Received bytes are kept by track, not by user. The value stays at 4000 from here on,
            // which is what makes the direction look stalled.
            rig.room()->bytesReceived[QStringLiteral("TR_u2")] = 4000;
            rig.clock.advance(15000); // first reading
            rig.clock.advance(15000); // unchanged once
            QCOMPARE(rig.joins(), 1);
            QCOMPARE(rig.room()->state(), MediaRoomState::Connected);
            // The first reading only sets the value to compare with, so two unchanged readings
            // take three checks, 45 s in all.
            rig.clock.advance(15000); // unchanged twice
            QCOMPARE(rig.joins(), 2);
            QVERIFY(!rig.session->mediaServerMode());
            QVERIFY(rig.logs.contains(QStringLiteral("voice health: audio direction stalled — forcing re-join")));
        });

        QTest::newRow("flowing audio or a muted remote never counts as a stall") << Timeline([](VoiceRig& rig) {
            rig.connected();
            FakeMediaRoom* room = rig.room();
            room->join(participant(QStringLiteral("u2"), QStringLiteral("Борис")));
            for (int i = 1; i <= 4; ++i) {
                // The count grows before each of the four checks, from 1000 to 4000, so no reading
                // equals the one before it.
                room->bytesReceived[QStringLiteral("TR_u2")] = 1000 * i;
                rig.clock.advance(15000);
            }
            room->remotes[0].audioPublications[0].isMuted = true;
            // Three checks pass while the remote is muted, enough to force a re-join for a silent
            // track. The unchanged read count shows that a muted track is not even looked at.
            const int reads = room->statsReads;
            rig.clock.advance(45000);
            QCOMPARE(room->statsReads, reads);
            QCOMPARE(rig.joins(), 1);
            QCOMPARE(room->state(), MediaRoomState::Connected);
        });

        QTest::newRow("a denied room is asked for again by the watchdog, each denial told") << Timeline(
            [](VoiceRig& rig) {
                rig.enter();
                rig.deliver(
                    QStringLiteral("VoiceDenied"), { { QStringLiteral("message"), QStringLiteral("Нет доступа") } });
                rig.clock.advance(10000);
                QCOMPARE(rig.joins(), 2);
                // This denial carries no message, so the session falls back to its own general
                // text, the second toast below.
                rig.deliver(QStringLiteral("VoiceDenied"));
                rig.clock.advance(10000);
                QCOMPARE(rig.joins(), 3);
                QCOMPARE(rig.toasts,
                    (QStringList { QStringLiteral("Нет доступа"), QStringLiteral("У вас нет прав на это действие") }));
                // The chosen room stays in the store despite the denials.
                QVERIFY(rig.store.state().voiceConnection);
            });

        QTest::newRow("a room lost while connecting: the watchdog asks again and the next token connects")
            << Timeline([](VoiceRig& rig) {
                   rig.enter();
                   rig.token(QStringLiteral("t1"));
                   rig.room()->drop(DisconnectReason::Unknown); // before its connect settled
                   QCOMPARE(rig.joins(), 2); // the disconnect's own re-join, left unanswered
                   rig.clock.advance(10000);
                   // The third join is the watchdog's, ten seconds on, because the second brought
                   // no token.
                   QCOMPARE(rig.joins(), 3);
                   // Only 10 s have passed since the first connect began, less than the 12 s
                   // guard. The token is used all the same, so the lost room must have ended the
                   // guard.
                   rig.token(QStringLiteral("t2"));
                   QCOMPARE(rig.rooms.size(), 2u);
                   QVERIFY(rig.session->mediaServerMode());
               });

        QTest::newRow("a connect that succeeds after the room changed is dropped") << Timeline([](VoiceRig& rig) {
            rig.enter();
            rig.token(QStringLiteral("t1"));
            QPointer<FakeMediaRoom> first = rig.room();
            // Changes rooms while the attempt for the first one is still open. That media room has
            // to be told to disconnect, and as room B has no token yet the session holds none.
            rig.join(QStringLiteral("B"));
            QVERIFY(first->disconnects > 0);
            QCOMPARE(rig.session->roomObjects(), 0);
            QVERIFY(!rig.session->mediaServerMode());
        });
    }

    void mediaPathTimelines()
    {
        QFETCH(Timeline, timeline);
        VoiceRig rig;
        // A failed check inside a timeline leaves only that function, so nothing may follow this
        // call that relies on the scenario having run to its end.
        timeline(rig);
    }

    void roomPartStartsAndStops_data()
    {
        // The word in this column selects the action in the test below. Each action must end the
        // running room part; the other two columns say whether the server is told and which room
        // is joined afterwards.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("leaveRoomSent");
        QTest::addColumn<QString>("joinedNext"); // empty: no new run
        QTest::newRow("moving to another room") << QStringLiteral("move") << true << QStringLiteral("B");
        // The room stays the same here and in the next row, yet the run is replaced by a new one,
        // and no LeaveRoom goes out on the old socket.
        QTest::newRow("a service-node switch") << QStringLiteral("node") << false << QStringLiteral("A");
        QTest::newRow("another user signed in") << QStringLiteral("user") << false << QStringLiteral("A");
        QTest::newRow("leaving") << QStringLiteral("leave") << true << QString();
    }

    void roomPartStartsAndStops()
    {
        QFETCH(QString, change);
        QFETCH(bool, leaveRoomSent);
        QFETCH(QString, joinedNext);
        VoiceRig rig;
        QVERIFY(rig.sockets.empty()); // nothing before a room is set
        rig.connected();
        // A socket opens with Identify; JoinRoom follows only after the server has answered it.
        QCOMPARE(rig.sent.first().type(), QStringLiteral("Identify"));
        QCOMPARE(rig.sent.first().message.value(QLatin1String("token")).toString(), QStringLiteral("session-token"));
        FakeVoiceSocket* first = rig.socket();
        QPointer<FakeMediaRoom> room = rig.room();
        // Gives the run some state of its own, so that the check for an empty list of muted users
        // after the change means something.
        rig.session->toggleUserMute(QStringLiteral("u2"));

        if (change == QLatin1String("move"))
            rig.join(QStringLiteral("B"));
        else if (change == QLatin1String("node"))
            rig.session->setNodeGeneration(7);
        else if (change == QLatin1String("user"))
            rig.store.setCurrentUser(CurrentUser { QStringLiteral("u9"), QStringLiteral("Вера"), {}, {} });
        else
            rig.store.update([](const AppState& s) { return leaveVoice(s).state; });

        // Frames of all sockets land in one list, so the index matters: only a LeaveRoom sent on
        // the first socket, the one being left, counts.
        const bool leftOnFirst = std::any_of(rig.sent.begin(), rig.sent.end(),
            [](const SentFrame& f) { return f.socket == 0 && f.type() == QLatin1String("LeaveRoom"); });
        QCOMPARE(leftOnFirst, leaveRoomSent);
        // These checks hold for all four changes: even a restart into the same room closes the
        // socket, leaves the media room, forgets the mutes and stops the microphone track.
        QVERIFY(first->closedByClient());
        QVERIFY(room->disconnects > 0);
        QVERIFY(rig.session->mutedUsers().isEmpty());
        QVERIFY(rig.mic->track->stopped);
        if (joinedNext.isEmpty()) {
            QCOMPARE(rig.sockets.size(), 1u);
            QVERIFY(!rig.session->isRunning());
            // A minute is longer than the socket's 2 s reopen delay, the 10 s watchdog and the 15
            // s health check, so a timer that outlived the run would show as a new socket.
            rig.clock.advance(60000);
            QCOMPARE(rig.sockets.size(), 1u); // no timer left behind
            return;
        }
        QCOMPARE(rig.sockets.size(), 2u);
        // The new socket joins only once it is identified in its own right; the answer given to
        // the first one does not carry over.
        rig.identify();
        QCOMPARE(rig.sent.last().socket, 1);
        QCOMPARE(rig.sent.last().type(), QStringLiteral("JoinRoom"));
        QCOMPARE(rig.sent.last().message.value(QLatin1String("room_id")).toString(), joinedNext);
    }

    void voiceSocketReopensAfterTwoSeconds()
    {
        VoiceRig rig;
        rig.enter();
        FakeVoiceSocket* first = rig.socket();
        first->drop();
        // One millisecond short of the 2 s delay there must still be just the first socket.
        rig.clock.advance(1999);
        QCOMPARE(rig.sockets.size(), 1u);
        rig.clock.advance(1);
        QCOMPARE(rig.sockets.size(), 2u);
        QCOMPARE(rig.socket()->url(), QUrl(QStringLiteral("ws://127.0.0.1:9/ws")));
        // The old socket is not listened to any more.
        first->deliver({ { QStringLiteral("type"), QStringLiteral("Identified") } });
        // Had the late answer on the old socket been heard, it would have caused a second
        // JoinRoom.
        QCOMPARE(rig.joins(), 1);
        rig.identify();
        QCOMPARE(rig.joins(), 2);
        QCOMPARE(rig.sent.last().socket, 1);
        // A chat line goes out only on an open socket.
        rig.session->sendChat(QStringLiteral("привет"), QStringLiteral("m1"));
        QCOMPARE(rig.sent.last().type(), QStringLiteral("ChatMessage"));
        QCOMPARE(rig.sent.last().message.value(QLatin1String("reply_to")).toString(), QStringLiteral("m1"));
        rig.socket()->drop();
        // Counted after the drop, so that only the chat line sent next could change the number.
        const int before = int(rig.sent.size());
        rig.session->sendChat(QStringLiteral("потеряно"));
        QCOMPARE(int(rig.sent.size()), before);
    }

    void rosterFollowsTheModeItIsIn()
    {
        VoiceRig rig;
        rig.enter();
        // The avatar given here is remembered and has to show up again when the roster is later
        // built from the media room.
        QJsonObject boris { { QStringLiteral("id"), QStringLiteral("u2") },
            { QStringLiteral("name"), QStringLiteral("Борис") }, { QStringLiteral("avatar"), QStringLiteral("b.png") },
            { QStringLiteral("avatar_frame"), QStringLiteral("gold") } };
        rig.deliver(QStringLiteral("RoomUsers"), { { QStringLiteral("users"), QJsonArray { boris } } });
        QCOMPARE(rig.userIds(), QStringList { QStringLiteral("u2") });
        rig.deliver(QStringLiteral("UserJoined"),
            { { QStringLiteral("user_id"), QStringLiteral("u3") },
                { QStringLiteral("name"), QStringLiteral("Вера") } });
        QCOMPARE(rig.userIds(), (QStringList { QStringLiteral("u2"), QStringLiteral("u3") }));
        rig.deliver(QStringLiteral("UserLeft"), { { QStringLiteral("user_id"), QStringLiteral("u3") } });
        // Both cues belong to u3. The full list that brought u2 gives none, as he was already
        // there.
        QCOMPARE(rig.cues, (QList<VoiceCue> { VoiceCue::UserJoined, VoiceCue::UserLeft }));
        rig.cues.clear();

        // On the media server the room's participants make the roster; the socket only refreshes it.
        rig.token(QStringLiteral("t1"));
        // Put straight into the list before the connect succeeds, he counts as present from the
        // start and not as arriving, so no cue is due for him.
        rig.room()->remotes.push_back(participant(QStringLiteral("u2"), QStringLiteral("Борис")));
        rig.room()->succeed();
        QCOMPARE(rig.userIds(), QStringList { QStringLiteral("u2") });
        QCOMPARE(rig.store.state().usersInRoom->at(0).avatar, QStringLiteral("b.png")); // the cache wins
        QCOMPARE(rig.session->peerConnectionStates().value(QStringLiteral("u2")), QStringLiteral("connected"));
        // Three socket messages in media-server mode: u2 leaving must not remove him, u4 joining
        // must not add him, and u2 joining again only renews the name and avatar of the entry
        // already there.
        rig.deliver(QStringLiteral("UserLeft"), { { QStringLiteral("user_id"), QStringLiteral("u2") } });
        rig.deliver(QStringLiteral("UserJoined"),
            { { QStringLiteral("user_id"), QStringLiteral("u4") },
                { QStringLiteral("name"), QStringLiteral("Гоша") } });
        rig.deliver(QStringLiteral("UserJoined"),
            { { QStringLiteral("user_id"), QStringLiteral("u2") }, { QStringLiteral("name"), QStringLiteral("Боря") },
                { QStringLiteral("avatar"), QStringLiteral("b2.png") } });
        QCOMPARE(rig.userIds(), QStringList { QStringLiteral("u2") });
        QCOMPARE(rig.store.state().usersInRoom->at(0).name, QStringLiteral("Боря"));
        QVERIFY(rig.cues.isEmpty());

        rig.room()->join(participant(QStringLiteral("u5"), QStringLiteral("Дина")));
        QCOMPARE(rig.userIds(), (QStringList { QStringLiteral("u2"), QStringLiteral("u5") }));
        QCOMPARE(rig.cues, QList<VoiceCue> { VoiceCue::UserJoined });
        // In socket mode above, a user leaving did give a cue; a participant leaving the media
        // room gives none.
        rig.room()->leave(QStringLiteral("u5"));
        QCOMPARE(rig.userIds(), QStringList { QStringLiteral("u2") });
        QCOMPARE(rig.cues.size(), 1); // no cue for a participant leaving

        // Speakers: the local participant counts only while unmuted.
        Q_EMIT rig.room()->activeSpeakersChanged({ QStringLiteral("me"), QStringLiteral("u2") });
        // The media room calls the local participant "me", and the store lists that participant
        // under the user's own id, u1.
        QCOMPARE(rig.store.state().speakingUsers->keys(), (QStringList { QStringLiteral("u1"), QStringLiteral("u2") }));
        QVERIFY(rig.session->isSpeaking());
        // Muting clears the speaking flag right away, without waiting for the next list of
        // speakers.
        rig.session->setMuted(true);
        QVERIFY(!rig.session->isSpeaking());
        Q_EMIT rig.room()->activeSpeakersChanged({ QStringLiteral("me"), QStringLiteral("u2") });
        QCOMPARE(rig.store.state().speakingUsers->keys(), QStringList { QStringLiteral("u2") });
    }

    void muteDeafenAndVolumes()
    {
        VoiceRig rig;
        rig.connected();
        FakeMediaRoom* room = rig.room();
        room->join(participant(QStringLiteral("u2"), QStringLiteral("Борис")));
        room->join(participant(QStringLiteral("u3"), QStringLiteral("Вера")));
        // Drops the cues of the two arrivals, so that the list compared below holds only what mute
        // and deafen add.
        rig.cues.clear();
        QCOMPARE(room->microphoneEnabled, std::optional(true));

        // A volume of 2.0 is cut to the upper limit of 1.5, both in the store and on the room, and
        // it applies to the user's microphone and screen sound alike.
        rig.session->setUserVolume(QStringLiteral("u2"), 2.0);
        QCOMPARE(rig.store.state().userVolumes->value(QStringLiteral("u2")), 1.5);
        QCOMPARE(room->gains.value(QStringLiteral("u2")), 1.5);
        QCOMPARE(room->gains.value(QStringLiteral("u2/screen")), 1.5);
        rig.session->toggleUserMute(QStringLiteral("u3"));
        QCOMPARE(room->gains.value(QStringLiteral("u3")), 0.0);

        // Deafening sets the gains to zero and also stops the user's own microphone. The chosen
        // volume must survive this, since undeafening has to bring back 1.5 and not 1.
        rig.session->setDeafened(true);
        QCOMPARE(room->gains.value(QStringLiteral("u2")), 0.0);
        QCOMPARE(room->gains.value(QStringLiteral("u2/screen")), 0.0);
        QVERIFY(!rig.mic->track->enabled);
        QCOMPARE(room->microphoneEnabled, std::optional(false));
        rig.session->setDeafened(false);
        QCOMPARE(room->gains.value(QStringLiteral("u2")), 1.5);
        QCOMPARE(room->gains.value(QStringLiteral("u3")), 0.0); // the per-user mute stays
        QVERIFY(rig.mic->track->enabled);

        rig.session->setMuted(true);
        rig.session->setMuted(true); // no change, no cue
        QVERIFY(!rig.mic->track->enabled);
        QCOMPARE(room->microphoneEnabled, std::optional(false));
        rig.session->setMuted(false);
        // Four entries for four real changes: the volume, the per-user mute and the repeated
        // setMuted leave no trace here.
        QCOMPARE(
            rig.cues, (QList<VoiceCue> { VoiceCue::Deafen, VoiceCue::Undeafen, VoiceCue::Mute, VoiceCue::Unmute }));
        // With sounds switched off in the store the next mute gives no cue, so the count stays at
        // four.
        rig.store.update([](const AppState& s) {
            AppState next = s;
            next.soundEnabled = false;
            return next;
        });
        rig.session->setMuted(true);
        QCOMPARE(rig.cues.size(), 4);
    }

    void ownScreenShareIsListedUnderSelf()
    {
        // The second pass has a user without a name, for whom the share must be listed under a
        // fixed word instead of an empty label.
        for (const QString& name : { QStringLiteral("Анна"), QString() }) {
            VoiceRig rig;
            if (name.isEmpty())
                rig.store.setCurrentUser(CurrentUser { QStringLiteral("u1"), QString(), {}, {} });
            rig.connected();
            // Published from the room's side, so the session has to recognise its own share from
            // the track's source alone.
            Q_EMIT rig.room()->localTrackPublished(QStringLiteral("TR_s"), TrackKind::Video, TrackSource::ScreenShare);
            QCOMPARE(rig.session->screenShares().value(VoiceSession::selfShareKey()),
                name.isEmpty() ? QStringLiteral("Вы") : name);
            QVERIFY(rig.session->isScreenSharing());
        }
    }

    void failureReasonsAreShortened_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        // Cut after 140 characters, with the ellipsis added on top, so the shown text is 141 long.
        QTest::newRow("200 characters") << QString(200, QLatin1Char('x'))
                                        << QString(140, QLatin1Char('x')) + QStringLiteral("…");
        // Runs of spaces, tabs and line breaks become one space each, and those at both ends
        // disappear.
        QTest::newRow("white space folded") << QStringLiteral("  a\n\tb  c ") << QStringLiteral("a b c");
        QTest::newRow("empty") << QString() << QStringLiteral("неизвестная ошибка");
        // The reason comes in mixed case and with more words behind the known phrase, so neither
        // may keep it from being recognised. The advice then replaces the whole text.
        QTest::newRow("blocked connection")
            << QStringLiteral("Could Not Establish PC connection after 3 tries")
            << QStringLiteral(
                   "не удалось установить аудио-соединение — проверьте VPN/файрвол (сервер голоса доступен)");
    }

    void failureReasonsAreShortened()
    {
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        VoiceRig rig;
        rig.enter();
        rig.token(QStringLiteral("t1"));
        // The first failure of a fresh session, so no earlier notice can hold this one back.
        rig.room()->fail(reason);
        QCOMPARE(rig.toasts, QStringList { kConnectFailure + shown });
    }

    void withoutMediaClientTheSessionStaysOnTheSocket_data()
    {
        QTest::addColumn<VoiceRig::MediaClient>("client");
        QTest::addColumn<QString>("told");
        // The two rows differ only in why the client cannot be used, and the log line has to tell
        // them apart.
        QTest::newRow("none in this build") << VoiceRig::MediaClient::Absent << u"no media-server client"_qs;
        QTest::newRow("module not loaded") << VoiceRig::MediaClient::Unloadable << u"not available"_qs;
    }

    void withoutMediaClientTheSessionStaysOnTheSocket()
    {
        QFETCH(VoiceRig::MediaClient, client);
        QFETCH(QString, told);
        VoiceRig rig(client);
        rig.enter();
        rig.token(QStringLiteral("t1"));
        // Long enough for the watchdog to have asked six times at its 10 s pace, had it been
        // running.
        rig.clock.advance(60000);
        // The second token checks that the log line is not repeated for every token that comes in.
        rig.token(QStringLiteral("t2"));
        QCOMPARE(rig.joins(), 1); // no token hunting: there is nothing to use one with
        QCOMPARE(rig.logs.size(), 1); // told once
        QVERIFY2(rig.logs.first().contains(told), qPrintable(rig.logs.first()));
        // The user gets no notice: the missing client is reported to the log alone.
        QVERIFY(rig.toasts.isEmpty());
    }
};

VEMRA_TEST_GUILESS_MAIN(TestVoiceSession)
#include "tst_voice_session.moc"
