// The cue player: no output before the first cue, each cue rendered once, the ring loops (playing at
// once, repeating, restarting without doubling, stopping), silence without an output; and one cue
// played on a private sound server and heard on its output's monitor.

#include "sound/cue_player.h"
#include "sound/pulse_cue_output.h"
#include "sound_server.h"
#include "test_main.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace vemra::client::sound;
using vemra::testing::SoundServer;

namespace {

struct RecordingOutput final : CueOutput {
    QList<std::shared_ptr<const QByteArray>>* played;
    explicit RecordingOutput(QList<std::shared_ptr<const QByteArray>>* list)
        : played(list)
    { }
    void play(std::shared_ptr<const QByteArray> pcm) override { played->append(std::move(pcm)); }
};

} // namespace

class TestCuePlayer : public QObject {
    Q_OBJECT
    QList<std::shared_ptr<const QByteArray>> m_played;
    int m_outputsMade = 0;

    CuePlayer::OutputFactory recording()
    {
        return [this] {
            ++m_outputsMade;
            return std::make_unique<RecordingOutput>(&m_played);
        };
    }

private Q_SLOTS:
    void init()
    {
        m_played.clear();
        m_outputsMade = 0;
    }

    void outputIsMadeByTheFirstCueAndCuesRenderOnce()
    {
        CuePlayer player(recording());
        QCOMPARE(m_outputsMade, 0);
        player.play(Cue::Message);
        player.play(Cue::Message);
        player.play(Cue::Mute);
        QCOMPARE(m_outputsMade, 1);
        QCOMPARE(m_played.size(), 3);
        QCOMPARE(m_played[0].get(), m_played[1].get()); // the same samples, not rendered again
        QCOMPARE(*m_played[0], renderTones(tonesOf(Cue::Message)));
        QCOMPARE(*m_played[2], renderTones(tonesOf(Cue::Mute)));
    }

    void ringLoopsRepeatRestartAndStop()
    {
        CuePlayer player(recording());
        player.setTiming({ 80ms, 80ms });
        const QByteArray ring = renderTones(tonesOf(Cue::RingPattern));
        player.startRingLoop();
        QVERIFY(player.ringLoopRunning());
        QCOMPARE(m_played.size(), 1); // at once
        QCOMPARE(*m_played[0], ring);
        QTRY_VERIFY(m_played.size() >= 3);

        // Starting it again starts it over: one pattern now, then one per interval, not two.
        m_played.clear();
        player.startRingLoop();
        QCOMPARE(m_played.size(), 1);
        QTest::qWait(200);
        QVERIFY2(m_played.size() <= 4, qPrintable(QString::number(m_played.size())));

        player.startRingbackLoop();
        QVERIFY(player.ringbackLoopRunning());
        player.stopRingLoop();
        player.stopRingbackLoop();
        QVERIFY(!player.ringLoopRunning() && !player.ringbackLoopRunning());
        const auto stoppedAt = m_played.size();
        QTest::qWait(250);
        QCOMPARE(m_played.size(), stoppedAt);
    }

    void withoutAnOutputEverythingIsSilent()
    {
        int asked = 0;
        CuePlayer player([&asked] {
            ++asked;
            return std::unique_ptr<CueOutput>();
        });
        player.play(Cue::Message);
        player.startRingLoop();
        player.startRingbackLoop();
        QVERIFY(!player.ringLoopRunning());
        QVERIFY(!player.ringbackLoopRunning());
        QCOMPARE(asked, 1); // asked once, not at every cue
    }

    void cueIsHeardOnTheSoundServer()
    {
        SoundServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        qputenv("PULSE_SERVER", server.serverAddress().toUtf8());
        QVERIFY(server.startRecording());

        CuePlayer player([] { return std::unique_ptr<CueOutput>(PulseCueOutput::create()); });
        player.play(Cue::Message);
        QTest::qWait(1000);
        const QByteArray heard = server.stopRecording();
        qunsetenv("PULSE_SERVER");
        QVERIFY2(heard.size() > SoundServer::kRate, qPrintable(QString::number(heard.size())));

        QString why;
        QVERIFY2(vemra::testing::carriesMessageCue(heard, &why), qPrintable(why));
    }
};

VEMRA_TEST_GUILESS_MAIN(TestCuePlayer)
#include "tst_cue_player.moc"
