/*
 * Judges real rooms by the sound that gets through. A ToneTrack feeds samples into the sink its
 * room sets, the server carries them, and the other room writes what it plays to a HeardSink,
 * which gathers it in a Heard buffer. Party joins a room to its buffer and turns completions into
 * calls that wait. recentTone() measures one frequency in the newest half second, so tests first
 * call hearMore() to fill that window with sound made after the last change. The test functions
 * share one server, so the case that stops it has to start it again.
 */
#include "livekit_media_room.h"
#include "media_server_process.h"
#include "sound_server.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtMath>
#include <mutex>

using namespace vemra::client;
using namespace vemra::client::voice;
using vemra::testing::MediaServerProcess;

namespace {

// A microphone that says one tone: frames of 10 ms at the pace of the clock, caught up when the
// event loop was late, into whatever sink the room set.
class ToneTrack final : public LocalAudioTrack {
public:
    explicit ToneTrack(double frequency)
        : m_frequency(frequency)
    {
        m_clock.start();
        // The callback uses this without a context object. That holds because the timer is a
        // member and goes away with the track.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { produce(); });
        m_timer.start(10);
    }
    // The flag is only recorded and the tone goes on, so silence heard after the microphone is
    // switched off cannot come from this track.
    void setEnabled(bool on) override { enabled = on; }
    void stop() override
    {
        stopped = true;
        m_timer.stop();
    }
    // An empty sink detaches the track; hasSink() lets a test see whether the room has let go of
    // it.
    void setFrameSink(FrameSink sink) override
    {
        m_sink = std::move(sink);
        ++sinksSet;
    }
    bool hasSink() const { return bool(m_sink); }

    bool enabled = true;
    bool stopped = false;
    int sinksSet = 0;

private:
    void produce()
    {
        // The clock gives milliseconds and 48 samples fall in each. After 25 ms 1200 samples are
        // due: two frames of 480 go out and the remaining 240 wait for a later tick.
        const qint64 due = m_clock.elapsed() * 48;
        while (m_sent + 480 <= due) {
            // 480 samples of 16 bits, one channel. The bytes may start uninitialized because the
            // loop below writes each sample.
            QByteArray frame(480 * 2, Qt::Uninitialized);
            auto* samples = reinterpret_cast<qint16*>(frame.data());
            for (int i = 0; i < 480; ++i)
                samples[i] = qint16(0.3 * 32767 * qSin(2 * M_PI * m_frequency * double(m_sent + i) / 48000));
            // Advances with or without a sink, so sound made before the room sets one is dropped
            // rather than sent in a burst. The same count gives the sine its phase, which keeps
            // the tone unbroken from frame to frame.
            m_sent += 480;
            if (m_sink)
                m_sink(frame);
        }
    }

    double m_frequency;
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_sent = 0;
    FrameSink m_sink;
};

// What one participant hears, whoever plays it: every sink the room opens writes here.
struct Heard {
    // Taken by the writer and both readers, so write() may run on another thread than the test.
    std::mutex lock;
    QByteArray pcm;
    // Hands out a snapshot, so the tone can be measured without holding up the sink that keeps
    // writing.
    QByteArray copy()
    {
        std::lock_guard guard(lock);
        return pcm;
    }
    qsizetype size()
    {
        std::lock_guard guard(lock);
        return pcm.size();
    }
};

// The room owns the sink, but the buffer is shared, so what was heard can still be read after the
// room has dropped the sink.
class HeardSink final : public PlaybackSink {
public:
    explicit HeardSink(std::shared_ptr<Heard> heard)
        : m_heard(std::move(heard))
    { }
    void setOutputDevice(const std::optional<QString>&) override { }
    void write(const QByteArray& pcm) override
    {
        std::lock_guard guard(m_heard->lock);
        m_heard->pcm += pcm;
    }

private:
    std::shared_ptr<Heard> m_heard;
};

// The playback callbacks hold this, so a Party has to stay where it was made; don't move it or
// keep it in a container that moves its elements.
struct Party {
    std::unique_ptr<MediaRoom> room;
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    // These pointers are only counted and compared, never followed, since the room may already
    // have destroyed the sinks.
    QList<PlaybackSink*> routed;
    QList<PlaybackSink*> forgotten;

    Party()
    {
        MediaRoomPlayback playback;
        // Captures the shared buffer itself, not the Party, and gives the same one to each sink,
        // so sound from several tracks would end up in one recording.
        playback.openSink = [heard = heard] { return std::make_unique<HeardSink>(heard); };
        playback.route = [this](PlaybackSink* sink) { routed << sink; };
        playback.forget = [this](PlaybackSink* sink) { forgotten << sink; };
        room = vemra::client::livekit::createMediaRoom(MediaRoomOptions {}, playback);
    }
    // Connects; the completion's error, or empty.
    std::optional<QString> join(const QString& url, const QString& token)
    {
        // The outer optional tells whether the completion has run, the inner one holds its error.
        // A success is thus a set outer value with nullopt inside.
        std::optional<std::optional<QString>> result;
        room->connect(url, token, {}, [&](std::optional<QString> error) { result = error; });
        // qWaitFor() keeps the event loop turning, so completions, signals and the tone timers go
        // on while the test waits.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            return QStringLiteral("no answer to the connect");
        return *result;
    }
    std::optional<QString> publish(const std::shared_ptr<LocalAudioTrack>& track)
    {
        std::optional<std::optional<QString>> result;
        room->publishTrack(track, TrackSource::Microphone, [&](std::optional<QString> error) { result = error; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            return QStringLiteral("no answer to the publication");
        return *result;
    }
    std::optional<RemoteParticipant> remote(const QString& identity) const
    {
        for (const RemoteParticipant& p : room->remoteParticipants())
            if (p.identity == identity)
                return p;
        return std::nullopt;
    }
    // Gives -1 when the participant, a publication or a matching entry is missing, which a caller
    // can tell from a true count of 0. The result is read straight after readTrackStats(), so only
    // entries delivered before that call returns count.
    qint64 bytesFrom(const QString& identity) const
    {
        const auto p = remote(identity);
        if (!p || p->audioPublications.empty())
            return -1;
        qint64 bytes = -1;
        room->readTrackStats(p->audioPublications.front().trackSid, [&](std::vector<RtcStatsEntry> entries) {
            // Keeps the entry for audio received here and passes over other kinds and those marked
            // as remote.
            for (const RtcStatsEntry& e : entries)
                if (e.type == QLatin1String("inbound-rtp") && e.kind == QLatin1String("audio") && !e.isRemote)
                    bytes = e.bytesReceived;
        });
        return bytes;
    }
};

// The energy of `frequency` in the last half second of what was heard.
double recentTone(Heard& heard, double frequency)
{
    const QByteArray pcm = heard.copy();
    const qsizetype samples = pcm.size() / 2;
    // 24000 samples are half a second at 48 kHz. If less was heard, all of it is measured.
    const qsizetype count = std::min<qsizetype>(24000, samples);
    return vemra::testing::toneEnergy(pcm, 48000, frequency, samples - count, count);
}

// Waits for a further `ms` of sound to be heard. What was under way when a switch flipped (a few
// hundred milliseconds in the receiver's buffers) is through after 1200 ms.
bool hearMore(Heard& heard, int ms)
{
    const qsizetype mark = heard.size();
    // One millisecond is 96 bytes: 48 samples of 2 bytes. Bytes are counted whatever they hold, so
    // silence that is played moves this forward as well.
    return QTest::qWaitFor([&] { return heard.size() >= mark + ms * 96; }, ms + 8000);
}

} // namespace

// The voice session's media room on our LiveKit client, against the local media server over
// loopback: two rooms exchange the tones their send tracks say, through the sinks of the playback
// they were made with; speakers, statistics, gains, the microphone switch and the ways a room ends.
class TestLiveKitMediaRoom : public QObject {
    Q_OBJECT

    MediaServerProcess m_server;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // When this fails, Qt Test skips the test functions, so none of them runs without a
        // server.
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    void twoRoomsHearEachOther()
    {
        Party alice, bob;
        // The spies are made before anyone joins, so no early signal is missed.
        QSignalSpy aliceSees(alice.room.get(), &MediaRoom::participantConnected);
        QSignalSpy aliceLoses(alice.room.get(), &MediaRoom::participantDisconnected);
        QSignalSpy aliceSubscribed(alice.room.get(), &MediaRoom::trackSubscribed);
        QSignalSpy bobPublished(bob.room.get(), &MediaRoom::localTrackPublished);
        QSignalSpy bobEnded(bob.room.get(), &MediaRoom::disconnected);
        QStringList speakers;
        connect(alice.room.get(), &MediaRoom::activeSpeakersChanged, this, [&](const QStringList& now) {
            speakers = now;
            // Sorted because the order in which speakers are reported is not part of the check.
            // Only the latest list is kept.
            speakers.sort();
        });

        QCOMPARE(alice.room->state(), MediaRoomState::Disconnected);
        // Alice joins first, so Bob reaches her as a signal, while Bob must find her already
        // listed when his own connect completes.
        QCOMPARE(alice.join(m_server.url(), m_server.token("alice", "r1", "Алиса")), std::nullopt);
        QCOMPARE(alice.room->state(), MediaRoomState::Connected);
        QCOMPARE(alice.room->localIdentity(), QStringLiteral("alice"));
        QVERIFY(alice.room->localAudioPublications().empty());
        QCOMPARE(bob.join(m_server.url(), m_server.token("bob", "r1", "Борис")), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(aliceSees.size(), 1, 10000);
        const auto seen = aliceSees.front().front().value<RemoteParticipant>();
        QCOMPARE(seen.identity, QStringLiteral("bob"));
        QCOMPARE(seen.name, QStringLiteral("Борис"));
        QVERIFY(bob.remote(QStringLiteral("alice")).has_value());

        // Both tones make whole numbers of cycles in the half second measured, 220 and 330, which
        // keeps one from showing up as the other.
        auto aliceVoice = std::make_shared<ToneTrack>(440);
        auto bobVoice = std::make_shared<ToneTrack>(660);
        QCOMPARE(alice.publish(aliceVoice), std::nullopt);
        QCOMPARE(bob.publish(bobVoice), std::nullopt);
        QVERIFY(bobVoice->hasSink());
        QCOMPARE(bobPublished.size(), 1);
        const auto published = bob.room->localAudioPublications();
        QCOMPARE(published.size(), std::size_t(1));
        QVERIFY(published.front().hasSender);
        QCOMPARE(bobPublished.front().front().toString(), published.front().trackSid);
        // Publishing again answers at once and publishes nothing more.
        QCOMPARE(bob.publish(bobVoice), std::nullopt);
        QCOMPARE(bobPublished.size(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(!aliceSubscribed.isEmpty(), 15000);
        QCOMPARE(aliceSubscribed.front().at(0).toString(), QStringLiteral("bob"));
        // The track id Alice sees must be the one Bob's room reported for his publication.
        QCOMPARE(aliceSubscribed.front().at(1).toString(), published.front().trackSid);
        QCOMPARE(alice.routed.size(), 1); // the sink went to the chosen output
        QVERIFY(hearMore(*alice.heard, 1000));
        QVERIFY(hearMore(*bob.heard, 1000));
        const auto carries = [](Heard& heard, double wanted, double other) {
            const double tone = recentTone(heard, wanted);
            const double elsewhere = recentTone(heard, other);
            // The other tone is the listener's own, so this also fails if a room plays back what
            // it sends. The text shows both energies when the check fails.
            return std::pair { tone > 20 * elsewhere, QStringLiteral("%1 vs %2").arg(tone).arg(elsewhere) };
        };
        auto [aliceHearsBob, why] = carries(*alice.heard, 660, 440);
        QVERIFY2(aliceHearsBob, qPrintable(why));
        auto [bobHearsAlice, why2] = carries(*bob.heard, 440, 660);
        QVERIFY2(bobHearsAlice, qPrintable(why2));
        QTRY_COMPARE_WITH_TIMEOUT(speakers, (QStringList { "alice", "bob" }), 5000);

        // The health check's reading grows while Bob's voice comes in.
        const qint64 before = alice.bytesFrom(QStringLiteral("bob"));
        // Rules out the -1 of a missing entry, against which any later reading would look like
        // growth.
        QVERIFY(before > 0);
        QTRY_VERIFY_WITH_TIMEOUT(alice.bytesFrom(QStringLiteral("bob")) > before, 3000);

        // Gains: 1.5 is louder by 1.5² in energy, 0 silent; a screen's gain leaves the voice alone.
        QVERIFY(hearMore(*alice.heard, 600));
        // The 600 ms waited for exceed the 500 measured, so the baseline holds only fresh sound at
        // gain 1. Later checks compare with it.
        const double normal = recentTone(*alice.heard, 660);
        alice.room->setPlaybackGain(QStringLiteral("bob"), TrackSource::Microphone, 1.5);
        QVERIFY(hearMore(*alice.heard, 1200));
        const double louder = recentTone(*alice.heard, 660);
        // The ideal ratio is 2.25; 1.8 leaves room for coding losses. The tone peaks at 0.3 of
        // full scale, so 1.5 times that, 0.45, does not clip.
        QVERIFY2(louder > 1.8 * normal, qPrintable(QStringLiteral("%1 vs %2").arg(louder).arg(normal)));
        alice.room->setPlaybackGain(QStringLiteral("bob"), TrackSource::ScreenShareAudio, 0.0);
        QVERIFY(hearMore(*alice.heard, 1200));
        QVERIFY(recentTone(*alice.heard, 660) > 1.8 * normal);
        alice.room->setPlaybackGain(QStringLiteral("bob"), TrackSource::Microphone, 0.0);
        QVERIFY(hearMore(*alice.heard, 1200));
        QVERIFY2(recentTone(*alice.heard, 660) < normal / 100,
            qPrintable(QStringLiteral("%1 vs %2").arg(recentTone(*alice.heard, 660)).arg(normal)));
        // Back to full gain before the next step; otherwise the silence checked there would still
        // be that of the gain.
        alice.room->setPlaybackGain(QStringLiteral("bob"), TrackSource::Microphone, 1.0);

        // Bob's microphone switched off: silence goes out, and the server marks his track muted.
        bob.room->setMicrophoneEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(alice.remote(QStringLiteral("bob"))->audioPublications.front().isMuted, 5000);
        QVERIFY(hearMore(*alice.heard, 1500));
        QVERIFY2(
            recentTone(*alice.heard, 660) < normal / 100, qPrintable(QString::number(recentTone(*alice.heard, 660))));
        bob.room->setMicrophoneEnabled(true);
        QVERIFY(hearMore(*alice.heard, 1500));
        QVERIFY(recentTone(*alice.heard, 660) > normal / 2);

        // Bob leaves: his room says why, Alice's loses him and lets his sink go.
        bob.room->disconnect();
        // The state, the signal and the released sink are checked without waiting, so disconnect()
        // must have finished all three when it returns. Alice learns of it through the server and
        // is given time.
        QCOMPARE(bob.room->state(), MediaRoomState::Disconnected);
        QCOMPARE(bobEnded.size(), 1);
        QCOMPARE(bobEnded.front().front().value<DisconnectReason>(), DisconnectReason::ClientInitiated);
        QVERIFY(!bobVoice->hasSink());
        QTRY_COMPARE_WITH_TIMEOUT(aliceLoses.size(), 1, 10000);
        QCOMPARE(aliceLoses.front().front().value<RemoteParticipant>().identity, QStringLiteral("bob"));
        QCOMPARE(aliceLoses.front().front().value<RemoteParticipant>().name, QStringLiteral("Борис"));
        // The same pointers in the same order: each sink that was routed has been forgotten once.
        QCOMPARE(alice.forgotten, alice.routed);
        QVERIFY(alice.room->remoteParticipants().empty());
        alice.room->disconnect();
    }

    void howARoomEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<DisconnectReason>("reason");
        // The reason is not looked at in this row, because the test returns before any
        // disconnected signal is due.
        QTest::newRow("refused token") << "token" << false << DisconnectReason::Unknown;
        QTest::newRow("same identity joins elsewhere") << "duplicate" << true << DisconnectReason::DuplicateIdentity;
        QTest::newRow("server shut down") << "lost" << true << DisconnectReason::ServerShutdown;
    }

    void howARoomEnds()
    {
        QFETCH(QString, how);
        QFETCH(bool, connects);
        QFETCH(DisconnectReason, reason);
        Party carol;
        QSignalSpy ended(carol.room.get(), &MediaRoom::disconnected);
        // One extra character at the end spoils the token's signature, so the server refuses it.
        const QString token = m_server.token("carol", "r2") + (how == QLatin1String("token") ? u"x"_qs : QString());
        const auto error = carol.join(m_server.url(), token);
        if (!connects) {
            QVERIFY(error.has_value() && !error->isEmpty());
            QCOMPARE(carol.room->state(), MediaRoomState::Disconnected);
            // Leaves time for a late signal, since an empty spy right after the failure would
            // prove little.
            QTest::qWait(200);
            QVERIFY(ended.isEmpty()); // a failed connect is told by its completion alone
            return;
        }
        QCOMPARE(error, std::nullopt);
        // Declared outside the branch so that the second carol stays in the room until the first
        // has been told why she was dropped.
        Party again;
        if (how == QLatin1String("duplicate"))
            QCOMPARE(again.join(m_server.url(), m_server.token("carol", "r2")), std::nullopt);
        else
            m_server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
        QCOMPARE(ended.front().front().value<DisconnectReason>(), reason);
        QCOMPARE(carol.room->state(), MediaRoomState::Disconnected);
        if (how == QLatin1String("lost")) {
            QString startError;
            // The server belongs to the whole class, so it is brought back for whatever runs next.
            QVERIFY2(m_server.start(&startError), qPrintable(startError));
        }
    }
};

VEMRA_TEST_GUILESS_MAIN(TestLiveKitMediaRoom)
#include "tst_livekit_media_room.moc"
