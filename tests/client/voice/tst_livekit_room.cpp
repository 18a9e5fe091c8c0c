/*
 * Tests the client's media room against a real local server, judging the sound that arrives by its
 * pitch and energy. Each room is given a sink description that records every participant it hears
 * into a raw file, and the tests read those files back while they are still growing. One server
 * process serves both tests: initTestCase starts it, and the second test stops it to see how a
 * room ends. That test therefore has to stay last, since Qt Test runs the slots in the order they
 * are declared.
 */
#include "livekit_room.h"
#include "media_server_process.h"
#include "sound_server.h"
#include "test_main.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vemra::client::livekit;
using vemra::testing::MediaServerProcess;

// Two rooms of this client on the local media server over loopback: each publishes a tone as its
// microphone and hears the other's, participants come and go, and a server that goes away ends
// the room with a reason.
class TestLiveKitRoom : public QObject {
    Q_OBJECT

    MediaServerProcess m_server;
    // Holds the recordings of both tests. The rooms are locals of the test functions, so they are
    // gone before this folder is removed with the test object.
    QTemporaryDir m_dir;

    // Writes what a room hears from each participant into "<listener>-hears-<sid>.raw" (mono 16-bit 48 kHz).
    std::unique_ptr<LiveKitRoom> room(const QString& listener)
    {
        WebRtcPeer::Config peers;
        peers.localAddresses = { QStringLiteral("127.0.0.1") };
        const QString folder = m_dir.path();
        // The callback captures the folder and the listener by value, so it depends neither on
        // this object nor on the caller's string when a participant's sound arrives later.
        return std::make_unique<LiveKitRoom>(peers, [folder, listener](const QString& sid) {
            return QStringLiteral("volume name=volume ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! filesink "
                                  "location=%1/%2-hears-%3.raw")
                .arg(folder, listener, sid);
        });
    }
    // What `listener` heard of the participant `speaker` of its room.
    QByteArray heard(const LiveKitRoom& listener, const QString& speaker) const
    {
        // Files are named by sid while the tests speak of identities, so the sid is looked up
        // among the participants present now. Once the speaker has left, the result is empty even
        // though the file is still there.
        for (const LiveKitRoom::Participant& p : listener.remoteParticipants()) {
            if (p.identity != speaker)
                continue;
            QFile file(
                m_dir.filePath(listener.localIdentity() + QStringLiteral("-hears-") + p.sid + QStringLiteral(".raw")));
            // Reads the whole recording afresh each time, so two calls in a row may differ in
            // length. A file that does not exist yet counts as no sound, which lets the waiting
            // checks simply try again.
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    void twoParticipantsHearEachOther()
    {
        auto alice = room(QStringLiteral("alice"));
        auto bob = room(QStringLiteral("bob"));
        QSignalSpy aliceSees(alice.get(), &LiveKitRoom::participantConnected);
        QSignalSpy aliceLoses(alice.get(), &LiveKitRoom::participantDisconnected);
        QStringList speakers;
        connect(
            alice.get(), &LiveKitRoom::activeSpeakersChanged, this, [&](const QStringList& now) { speakers = now; });
        // Sorted because the test cares who is speaking, not in which order the server lists them.
        const auto aliceHearsSpeakers = [&] {
            QStringList sorted = speakers;
            sorted.sort();
            return sorted;
        };
        alice->connectTo(QUrl(m_server.url()), m_server.token("alice", "room-1"));
        // Alice must be in the room before Bob connects: he then finds her in his list as soon as
        // he is connected, while she learns of him through the signal.
        QTRY_COMPARE_WITH_TIMEOUT(alice->state(), LiveKitRoom::State::Connected, 10000);
        bob->connectTo(QUrl(m_server.url()), m_server.token("bob", "room-1"));
        QTRY_COMPARE_WITH_TIMEOUT(bob->state(), LiveKitRoom::State::Connected, 10000);
        QCOMPARE(bob->remoteParticipants().size(), 1); // Alice, from the join answer
        QCOMPARE(bob->remoteParticipants().front().identity, QStringLiteral("alice"));
        QTRY_COMPARE_WITH_TIMEOUT(aliceSees.size(), 1, 10000);
        QCOMPARE(aliceSees.front().front().toString(), QStringLiteral("bob"));

        QString error;
        QVERIFY2(alice->publishMicrophone(QStringLiteral("audiotestsrc is-live=true freq=440 volume=0.3"), &error),
            qPrintable(error));
        QVERIFY2(bob->publishMicrophone(QStringLiteral("audiotestsrc is-live=true freq=660 volume=0.3"), &error),
            qPrintable(error));
        QSignalSpy bobGets(bob.get(), &LiveKitRoom::trackSubscribed);
        QSignalSpy aliceGets(alice.get(), &LiveKitRoom::trackSubscribed);
        QTRY_VERIFY_WITH_TIMEOUT(!bobGets.isEmpty() && !aliceGets.isEmpty(), 15000);
        QCOMPARE(bobGets.front().front().toString(), QStringLiteral("alice"));
        QCOMPARE(aliceGets.front().front().toString(), QStringLiteral("bob"));
        QTRY_VERIFY_WITH_TIMEOUT(heard(*bob, "alice").size() > 48000 * 2, 10000); // a second of sound

        // Compares the energy at the expected pitch with that at the listener's own, so the check
        // does not hang on absolute loudness. Pure silence fails too, as 0 is not greater than 20
        // * 0.
        const auto check = [](const QByteArray& pcm, double wanted, double other) {
            const double tone = vemra::testing::toneEnergy(pcm, 48000, wanted);
            const double elsewhere = vemra::testing::toneEnergy(pcm, 48000, other);
            QVERIFY2(tone > 20 * elsewhere, qPrintable(QStringLiteral("%1 vs %2").arg(tone).arg(elsewhere)));
        };
        check(heard(*bob, "alice"), 440, 660);
        QTRY_VERIFY_WITH_TIMEOUT(heard(*alice, "bob").size() > 48000 * 2, 10000);
        check(heard(*alice, "bob"), 660, 440);
        QVERIFY(alice->bytesReceived() > 0);
        // Both tones are loud enough to be speech: the server names both speakers.
        QTRY_COMPARE_WITH_TIMEOUT(aliceHearsSpeakers(), (QStringList { "alice", "bob" }), 5000);

        // Louder at 1.5, silent while Bob's microphone is muted.
        const auto loudness = [&](const QByteArray& pcm, qsizetype from) {
            // `from` is a byte offset and a sample takes two bytes. With from = 96000 and 144000
            // bytes recorded, measuring starts at sample 48000 and covers the remaining 24000, the
            // full half second.
            const qsizetype count = 48000 / 2; // half a second
            return vemra::testing::toneEnergy(pcm, 48000, 660, from / 2, std::min(count, pcm.size() / 2 - from / 2));
        };
        QTest::qWait(500);
        qsizetype mark = heard(*alice, "bob").size();
        // 48000 more bytes are 24000 samples, just the half second that loudness() measures from
        // the mark.
        QTRY_VERIFY_WITH_TIMEOUT(heard(*alice, "bob").size() > mark + 48000, 5000);
        const double normal = loudness(heard(*alice, "bob"), mark);
        QVERIFY(alice->setParticipantVolume("bob", 1.5));
        // The mark is set only after this pause, so that sound still at the old volume lies before
        // it and stays out of the measurement.
        QTest::qWait(300);
        mark = heard(*alice, "bob").size();
        QTRY_VERIFY_WITH_TIMEOUT(heard(*alice, "bob").size() > mark + 48000, 5000);
        const double louder = loudness(heard(*alice, "bob"), mark);
        // Energy grows with the square of the gain: 1.5 gives 2.25, and the limit of 1.8 leaves
        // room for variation.
        QVERIFY2(
            louder > 1.8 * normal, qPrintable(QStringLiteral("%1 vs %2").arg(louder).arg(normal))); // 1.5² in energy
        bob->setMicrophoneMuted(true);
        // What was on its way when the switch flipped has played out within a second.
        mark = heard(*alice, "bob").size();
        QTRY_VERIFY_WITH_TIMEOUT(heard(*alice, "bob").size() > mark + 3 * 48000, 8000);
        const QByteArray later = heard(*alice, "bob");
        // The wait brought 144000 bytes, 1.5 s, after the mark. Only the last 48000 are measured,
        // so the first second, where unmuted sound may linger, is left out.
        const double muted = loudness(later, later.size() - 48000);
        QVERIFY2(muted < louder / 100, qPrintable(QStringLiteral("%1 vs %2").arg(muted).arg(louder)));

        bob->disconnectFromRoom();
        QCOMPARE(bob->state(), LiveKitRoom::State::Disconnected);
        QTRY_COMPARE_WITH_TIMEOUT(aliceLoses.size(), 1, 10000);
        QCOMPARE(aliceLoses.front().front().toString(), QStringLiteral("bob"));
        QVERIFY(alice->remoteParticipants().isEmpty());
        alice->disconnectFromRoom();
    }

    void refusedTokenAndLostServerEndTheRoom()
    {
        auto carol = room(QStringLiteral("carol"));
        QSignalSpy ended(carol.get(), &LiveKitRoom::disconnected);
        // The extra character spoils the signature at the end of the token, so the server turns
        // the join down.
        carol->connectTo(QUrl(m_server.url()), m_server.token("carol", "room-2") + QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
        QCOMPARE(ended.front().at(1).toString(), QStringLiteral("invalid token signature"));
        QCOMPARE(carol->state(), LiveKitRoom::State::Disconnected);

        // The same room object is used again after the refusal. The spy keeps counting: the
        // refusal was its first entry, and the lost server must add exactly one more.
        carol->connectTo(QUrl(m_server.url()), m_server.token("carol", "room-2"));
        QTRY_COMPARE_WITH_TIMEOUT(carol->state(), LiveKitRoom::State::Connected, 10000);
        m_server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 10000);
        QCOMPARE(carol->state(), LiveKitRoom::State::Disconnected);
    }
};

VEMRA_TEST_GUILESS_MAIN(TestLiveKitRoom)
#include "tst_livekit_room.moc"
