// The GStreamer capture against a private PulseAudio server whose microphones are null sinks fed
// by a tone player: the device lists follow modules loaded and unloaded, the level rises for a tone
// and falls for silence, the gain scales it, the send switch (push-to-talk) gates what is sent, the
// shared capture moves to another device without the session leaving, the output of remote sound
// holds a stream only while something plays and carries every frame of a remote voice, and echo
// cancellation lowers the far end's tone in what is sent.

#include "media/gst_backend.h"
#include "media/gst_output.h"
#include "sound_server.h"
#include "state/app_store.h"
#include "test_main.h"
#include "voice/audio_settings.h"
#include "voice/local_voice.h"
#include "voice/shared_capture.h"
#include "voice/voice_state.h"

#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using namespace vemra::client;
using namespace vemra::client::voice;
using vemra::client::media::GstAudioBackend;
using vemra::testing::SoundServer;

namespace {

// The levels a capture reports, from a point on.
struct LevelLog {
    QList<double> levels;
    QMetaObject::Connection connection;
    explicit LevelLog(Capture* capture)
    {
        connection = QObject::connect(capture, &Capture::levelMeasured, [this](double db) { levels.append(db); });
    }
    ~LevelLog() { QObject::disconnect(connection); }
    // The mean of the last `count` levels once that many arrived after now.
    double settle(int count = 6)
    {
        const qsizetype from = levels.size();
        if (!QTest::qWaitFor([&] { return levels.size() >= from + count; }, 5000))
            return qQNaN();
        double sum = 0;
        for (qsizetype i = levels.size() - count; i < levels.size(); ++i)
            sum += std::max(levels[i], -120.0);
        return sum / count;
    }
};

// What a capture sends, collected on the media thread.
struct SentLog {
    std::mutex lock;
    QByteArray pcm;
    void attach(Capture* capture)
    {
        capture->setFrameSink([this](const QByteArray& frame) {
            std::lock_guard l(lock);
            pcm.append(frame);
        });
    }
    qsizetype collected()
    {
        std::lock_guard l(lock);
        return pcm.size();
    }
    QByteArray take()
    {
        std::lock_guard l(lock);
        return std::exchange(pcm, {});
    }
};

double rmsOf(const QByteArray& pcm)
{
    const qsizetype n = pcm.size() / 2;
    if (n == 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double v = qFromLittleEndian<qint16>(reinterpret_cast<const uchar*>(pcm.constData()) + 2 * i) / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / double(n));
}

AudioSettings rawFrom(const QString& device)
{
    AudioSettings s;
    s.echoCancellation = false;
    s.autoGainControl = false;
    s.inputDeviceId = device;
    return s;
}

bool hasDevice(const QList<AudioDevice>& devices, const QString& id)
{
    return std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& d) { return d.id == id; });
}

} // namespace

class TestGstCapture : public QObject {
    Q_OBJECT
    SoundServer m_server;
    std::unique_ptr<GstAudioBackend> m_backend;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        qputenv("PULSE_SERVER", m_server.serverAddress().toUtf8());
        QCOMPARE(m_server.addMicrophone(u"mic1"_qs).size(), 2);
        QCOMPARE(m_server.addMicrophone(u"mic2"_qs).size(), 2);
        m_backend = GstAudioBackend::create();
        QVERIFY(m_backend);
    }

    void cleanupTestCase()
    {
        m_backend.reset();
        m_server.stop();
        qunsetenv("PULSE_SERVER");
    }

    void cleanup() { m_server.stopTone(); }

    void deviceListsFollowHotPlugging()
    {
        AudioDeviceList* devices = m_backend->devices();
        QTRY_VERIFY(hasDevice(devices->inputs(), u"mic1_in"_qs) && hasDevice(devices->inputs(), u"mic2_in"_qs)
            && hasDevice(devices->outputs(), u"out"_qs));
        QVERIFY(!hasDevice(devices->outputs(), u"mic1_in"_qs));

        QSignalSpy changed(devices, &AudioDeviceList::changed);
        const QList<int> modules = m_server.addMicrophone(u"mic3"_qs);
        QCOMPARE(modules.size(), 2);
        // The monitor reports the sink and the source as separate events: wait for both.
        QTRY_VERIFY(hasDevice(devices->inputs(), u"mic3_in"_qs));
        QTRY_VERIFY(hasDevice(devices->outputs(), u"mic3"_qs));
        QVERIFY(changed.size() >= 1);
        // The source first: it goes with its sink otherwise.
        QVERIFY(m_server.unloadModule(modules[1]));
        QVERIFY(m_server.unloadModule(modules[0]));
        QTRY_VERIFY(!hasDevice(devices->inputs(), u"mic3_in"_qs));
        QTRY_VERIFY(!hasDevice(devices->outputs(), u"mic3"_qs));
    }

    void levelRisesForAToneAndTheGainScalesIt()
    {
        const CaptureResult opened = m_backend->openCapture(CaptureRequest::of(rawFrom(u"mic1_in"_qs)));
        QVERIFY(opened.capture);
        QCOMPARE(opened.capture->deviceId(), u"mic1_in");
        LevelLog log(opened.capture.get());
        const double silent = log.settle();
        QVERIFY2(silent < -80, qPrintable(QString::number(silent)));

        // The server's own volumes lower the tone on its way to the source: how far is not this
        // test's business, only that it is far above silence.
        QVERIFY(m_server.startTone(u"mic1"_qs, 440, 0.25));
        QTest::qWait(300);
        const double tone = log.settle();
        QVERIFY2(tone > -40 && tone < 0, qPrintable(QString::number(tone)));

        opened.capture->setGain(2.0);
        QTest::qWait(200);
        const double louder = log.settle();
        QVERIFY2(std::abs(louder - tone - 6.0) < 1.0, qPrintable(QStringLiteral("%1 %2").arg(tone).arg(louder)));
        opened.capture->setGain(0.5);
        QTest::qWait(200);
        const double softer = log.settle();
        QVERIFY2(std::abs(tone - softer - 6.0) < 1.0, qPrintable(QStringLiteral("%1 %2").arg(tone).arg(softer)));

        m_server.stopTone();
        QTest::qWait(300);
        const double after = log.settle();
        QVERIFY2(after < -80, qPrintable(QString::number(after)));
        opened.capture->stop();
        QVERIFY(!opened.capture->isLive());
    }

    void aMissingDeviceOpensTheDefault()
    {
        const CaptureResult opened = m_backend->openCapture(CaptureRequest::of(rawFrom(u"unplugged"_qs)));
        QVERIFY(opened.capture);
        QVERIFY(opened.capture->deviceId().isEmpty());
        QVERIFY(opened.capture->isLive());
    }

    void sharedCaptureFollowsTheDeviceAndPushToTalkGatesIt()
    {
        AppStore store(nullptr);
        store.update(
            setAudioSettings, AudioSettingsPatch { false, false, {}, {}, std::optional<QString>(u"mic1_in"_qs) });
        store.update(joinVoice, u"room"_qs, u"server"_qs);
        SharedCapture shared([this] { return m_backend.get(); });
        LocalVoice local(&store, &shared);
        QVERIFY(m_server.startTone(u"mic2"_qs, 660, 0.3));

        std::shared_ptr<Capture> stream = local.sendStream();
        QVERIFY(stream);
        SentLog sent;
        sent.attach(stream.get());
        QTest::qWait(400);
        sent.take();
        QTest::qWait(300);
        QVERIFY2(rmsOf(sent.take()) < 0.001, "mic1 is silent");

        QSignalSpy replaced(&local, &LocalVoice::captureReplaced);
        store.update(setAudioSettings, AudioSettingsPatch { {}, {}, {}, {}, std::optional<QString>(u"mic2_in"_qs) });
        QCOMPARE(replaced.size(), 1);
        QVERIFY(!stream->isLive());
        stream = local.sendStream();
        QCOMPARE(stream->deviceId(), u"mic2_in");
        sent.attach(stream.get());
        QTest::qWait(500);
        sent.take();
        QTest::qWait(300);
        const double open = rmsOf(sent.take());
        QVERIFY2(open > 0.02, qPrintable(QString::number(open)));

        // Push-to-talk: silence flows while the key is up, the tone while it is held.
        QSignalSpy speaking(&local, &LocalVoice::speakingChanged);
        AudioSettingsPatch ptt;
        ptt.pttEnabled = true;
        store.update(setAudioSettings, ptt);
        QTest::qWait(300);
        sent.take();
        QTest::qWait(300);
        const QByteArray released = sent.take();
        QVERIFY(released.size() > SoundServer::kRate / 10); // frames still flow…
        QVERIFY2(rmsOf(released) < 0.001, qPrintable(QString::number(rmsOf(released)))); // …silent
        QVERIFY(local.isSpeaking()); // the meter hears the voice before the rule
        local.setPttHeld(true);
        QTest::qWait(300);
        sent.take();
        QTest::qWait(300);
        const double held = rmsOf(sent.take());
        QVERIFY2(std::abs(held - open) < open / 5, qPrintable(QStringLiteral("%1 %2").arg(held).arg(open)));
        local.stop();
        QVERIFY(!shared.current());
    }

    void theOutputHoldsAStreamOnlyWhileItHasSources()
    {
        const auto ourStreams = [this] {
            bool ok = false;
            const QByteArray listed = m_server.pactl({ u"list"_qs, u"sink-inputs"_qs }, &ok);
            return ok ? int(listed.count("application.name = \"VEMRA\"")) : -1;
        };
        auto* output = m_backend->output();
        QVERIFY(output);
        QTest::qWait(300);
        QCOMPARE(ourStreams(), 0);

        // A cancelling capture finds the resting output's probe and runs on it.
        AudioSettings s = rawFrom(u"mic1_in"_qs);
        s.echoCancellation = true;
        const CaptureResult opened = m_backend->openCapture(CaptureRequest::of(s));
        QVERIFY(opened.capture);
        SentLog sent;
        sent.attach(opened.capture.get());
        // Its first frames come after a second or two (the canceller starting up).
        QTRY_VERIFY_WITH_TIMEOUT(sent.collected() > SoundServer::kRate / 10, 5000);

        GstElement* first = gst_element_factory_make("audiotestsrc", nullptr);
        GstElement* second = gst_element_factory_make("audiotestsrc", nullptr);
        for (GstElement* source : { first, second })
            g_object_set(source, "is-live", TRUE, "volume", 0.1, nullptr);
        QVERIFY(output->addSource(first));
        QTRY_COMPARE(ourStreams(), 1);
        QVERIFY(output->addSource(second));
        output->removeSource(first);
        QTest::qWait(300);
        QCOMPARE(ourStreams(), 1); // one source left: still playing
        output->removeSource(second);
        QTRY_COMPARE(ourStreams(), 0);
        QVERIFY(opened.capture->isLive());
        opened.capture->stop();
    }

    void playbackCarriesEveryFrame()
    {
        // A remote voice: 20 ms frames of a steady tone, written at the pace they arrive in, for a
        // second, then after half a second's pause (a muted or silent speaker) for another.
        const int speakers = m_server.addSpeakers(u"voice_out"_qs);
        QVERIFY(speakers >= 0);
        QVERIFY(m_server.startRecording(u"voice_out"_qs));
        std::unique_ptr<PlaybackSink> sink = m_backend->openPlayback();
        QVERIFY(sink);
        sink->setOutputDevice(u"voice_out"_qs);
        constexpr int kFrame = SoundServer::kRate / 50;
        std::thread receiver([&sink] {
            QByteArray frame(kFrame * 2, Qt::Uninitialized);
            auto next = std::chrono::steady_clock::now();
            for (int n = 0; n < 100; ++n) {
                if (n == 50)
                    next += std::chrono::milliseconds(500);
                std::this_thread::sleep_until(next);
                for (int i = 0; i < kFrame; ++i) {
                    const double t = double(n * kFrame + i) / SoundServer::kRate;
                    qToLittleEndian(qint16(0.3 * 32767 * std::sin(2 * M_PI * 440 * t)), frame.data() + 2 * i);
                }
                sink->write(frame);
                next += std::chrono::milliseconds(20);
            }
        });
        receiver.join();
        QTest::qWait(300);
        sink.reset();
        m_backend->output()->setOutputDevice(std::nullopt);
        const QByteArray pcm = m_server.recordedSoFar(u"voice_out"_qs);
        m_server.unloadModule(speakers);

        // Each part carries the tone in every 10 ms piece of 0.8 s from its first sound on.
        constexpr qsizetype kPiece = SoundServer::kRate / 100;
        const qsizetype pieces = pcm.size() / 2 / kPiece;
        const auto loud = [&pcm](qsizetype piece) {
            double sum = 0;
            for (qsizetype i = piece * kPiece; i < (piece + 1) * kPiece; ++i) {
                const double v = qFromLittleEndian<qint16>(pcm.constData() + 2 * i) / 32768.0;
                sum += v * v;
            }
            return std::sqrt(sum / kPiece) > 0.05;
        };
        QString heard;
        for (qsizetype p = 0; p < pieces; ++p)
            heard += loud(p) ? QLatin1Char('#') : QLatin1Char('.');
        const qsizetype first = heard.indexOf(QLatin1Char('#'));
        QVERIFY2(first >= 0, "the tone never played");
        // The pause: the first run of 30 quiet pieces after the first part.
        const qsizetype pause = heard.indexOf(QString(30, QLatin1Char('.')), first + 80);
        const qsizetype second = heard.indexOf(QLatin1Char('#'), pause);
        QVERIFY2(pause > 0 && second > 0, qPrintable(heard));
        // A voice's place in the mix settles within its first frames (a 10 ms gap there at most).
        QVERIFY2(!heard.mid(first + 5, 75).contains(QLatin1Char('.')) && !heard.mid(second + 5, 75).contains(QLatin1Char('.')),
            qPrintable(heard));
    }

    void echoCancellationLowersTheFarEnd()
    {
        // The far end plays a tone on the speakers; the microphone is their monitor: pure echo.
        QList<int> speakers = m_server.addMicrophone(u"speaker"_qs);
        QCOMPARE(speakers.size(), 2);
        QTRY_VERIFY(hasDevice(m_backend->devices()->inputs(), u"speaker_in"_qs));
        auto* output = m_backend->output();
        QVERIFY(output);
        output->setOutputDevice(u"speaker"_qs);
        GstElement* farEnd = gst_element_factory_make("audiotestsrc", nullptr);
        g_object_set(farEnd, "freq", 1000.0, "volume", 0.3, "is-live", TRUE, nullptr);
        QVERIFY(output->addSource(farEnd));

        // The near end speaks a 440 Hz tone into the same room: the canceller must keep it.
        QVERIFY(m_server.startTone(u"speaker"_qs, 440, 0.3));
        struct Heard {
            double echo = -1, voice = -1;
        };
        const auto sent = [this](bool cancel) {
            AudioSettings s = rawFrom(u"speaker_in"_qs);
            s.echoCancellation = cancel;
            const CaptureResult opened = m_backend->openCapture(CaptureRequest::of(s));
            if (!opened.capture)
                return Heard {};
            SentLog log;
            log.attach(opened.capture.get());
            // The canceller needs a few seconds to find the echo's delay and shape.
            QTest::qWait(4000);
            log.take();
            QTest::qWait(1000);
            const QByteArray pcm = log.take();
            opened.capture->stop();
            return Heard { vemra::testing::toneEnergy(pcm, SoundServer::kRate, 1000),
                vemra::testing::toneEnergy(pcm, SoundServer::kRate, 440) };
        };
        const Heard raw = sent(false);
        const Heard cancelled = sent(true);
        m_server.stopTone();
        output->removeSource(farEnd);
        output->setOutputDevice(std::nullopt);
        m_server.unloadModule(speakers[1]);
        m_server.unloadModule(speakers[0]);
        const QString why = QStringLiteral("echo %1 -> %2, voice %3 -> %4")
                                .arg(raw.echo)
                                .arg(cancelled.echo)
                                .arg(raw.voice)
                                .arg(cancelled.voice);
        // Clear tones, though the server's volumes on the way to the monitor lower them: silence is ~1e-12.
        QVERIFY2(raw.echo > 1e-4 && raw.voice > 1e-4, qPrintable(why));
        QVERIFY2(cancelled.echo < raw.echo / 10, qPrintable(why));
        QVERIFY2(cancelled.voice > raw.voice / 10, qPrintable(why));
        qInfo("%s", qPrintable(why));
    }
};

VEMRA_TEST_GUILESS_MAIN(TestGstCapture)
#include "tst_gst_capture.moc"
