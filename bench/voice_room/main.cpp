// A two-person voice room on loopback: mouth-to-ear latency and the CPU it costs.
//
// Two client roots in this process, composed as the program composes them (the media module loaded
// from the build folder at the first voice use), each with a microphone and speakers of its own on a
// private PulseAudio server (a null sink whose monitor is the microphone; another null sink as the
// speakers), over the local service and the local media server. Both join the server's voice channel.
//
// Latency: a 1 kHz beep written into Алиса's microphone sink → the first loud 5 ms piece read back
// from Борис's speakers' monitor. The time is taken when the beep is handed to the sound server and
// after the piece that holds it is read, so it is an upper bound (by the playback buffer, 10 ms, and
// the piece, 5 ms) of what the listener waits for; the transmit rule's own onset is part of it, as
// it is for a speaker.
//
// CPU: both talk (a tone into each microphone) for ten seconds while the event loop sleeps; the
// process's CPU time then holds both clients, so a client's share is half of it.
//
// Run: scripts/with-test-env build/bench/vemra_bench_voice_room (build with -DVEMRA_BUILD_BENCH=ON).

#include "devservice_process.h"
#include "frame/client_root.h"
#include "latency_summary.h"
#include "media_server_process.h"
#include "monitor_watch.h"
#include "service_clients.h"
#include "sound_server.h"
#include "state/app_store.h"
#include "voice/audio_settings.h"
#include "voice/voice_engine_loader.h"
#include "voice/voice_session.h"
#include "voice/voice_state.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <pulse/simple.h>
#include <sys/resource.h>

using namespace vemra::client;
using vemra::client::net::test::DevServiceProcess;
using vemra::testing::MediaServerProcess;
using vemra::testing::SoundServer;

namespace {

constexpr int kBeeps = 12;
constexpr double kMouthToEarGoalMs = 150;
constexpr double kCpuGoalPercent = 10;

// One person: a client root as the program makes it, its devices named by `prefix`.
struct Person {
    QString prefix;
    QTemporaryDir dir;
    std::unique_ptr<ClientRoot> root;

    void open(const DevServiceProcess& service, voice::VoiceEngineLoader& engine, const QString& nickname)
    {
        ClientConfig config { QUrl(service.baseUrl()), dir.filePath(QStringLiteral("data")), nullptr,
            std::shared_ptr<net::SecretStore>() };
        config.audioBackend = engine.audioBackendFactory();
        config.mediaRoom = engine.mediaRoomMaker();
        root = std::make_unique<ClientRoot>(std::move(config));
        root->start();
        net::test::registerUser(service, *root, nickname, nickname + QStringLiteral("@example.test"));
        voice::AudioSettingsPatch devices;
        devices.inputDeviceId = std::optional<QString>(prefix + QStringLiteral("_mic_in"));
        devices.outputDeviceId = std::optional<QString>(prefix + QStringLiteral("_out"));
        root->store()->update(voice::setAudioSettings, devices);
    }
    bool connected() const
    {
        const voice::VoiceSession* session = root->voice();
        return session->mediaServerMode() && session->currentRoom()
            && session->currentRoom()->state() == voice::MediaRoomState::Connected;
    }
};

// Sleeps in the event loop: QTest::qWait polls, and its wake-ups would count as the clients' CPU.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

class VoiceRoomBench : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mouthToEarAndCpu()
    {
        SoundServer sound;
        QString error;
        QVERIFY2(sound.start(&error), qPrintable(error));
        qputenv("PULSE_SERVER", sound.serverAddress().toUtf8());
        for (const QString& prefix : { QStringLiteral("a"), QStringLiteral("b") }) {
            QVERIFY(!sound.addMicrophone(prefix + QStringLiteral("_mic")).isEmpty());
            QVERIFY(sound.addSpeakers(prefix + QStringLiteral("_out")) >= 0);
        }
        MediaServerProcess media;
        QVERIFY2(media.start(&error), qPrintable(error));
        DevServiceProcess service;
        service.setExtraArguments({ QStringLiteral("--media-url"), media.url(), QStringLiteral("--media-api-key"),
            media.apiKey(), QStringLiteral("--media-api-secret"), media.apiSecret() });
        QVERIFY2(service.start(&error), qPrintable(error));

        voice::VoiceEngineLoader engine(QStringLiteral(VEMRA_MODULE_DIR));
        Person alice { QStringLiteral("a") };
        Person boris { QStringLiteral("b") };
        alice.open(service, engine, QStringLiteral("Алиса"));
        boris.open(service, engine, QStringLiteral("Борис"));
        const auto shared = net::test::shareServer(*alice.root, *boris.root, QStringLiteral("Замеры"));
        QString channel;
        for (const ChannelRecord& c : *findServer(alice.root->store()->state(), shared.serverId)->channels)
            if (c.type == QLatin1String("voice"))
                channel = c.id;
        QVERIFY(!channel.isEmpty());
        alice.root->voice()->join(channel, shared.serverId);
        boris.root->voice()->join(channel, shared.serverId);
        QTRY_VERIFY_WITH_TIMEOUT(alice.connected() && boris.connected(), 20000);
        QVERIFY2(engine.engine(), qPrintable(engine.errorString()));

        // Latency: beeps from Алиса's mouth to Борис's ears.
        vemra::bench::MonitorWatch watch(sound.serverAddress(), QStringLiteral("b_out.monitor"), 1000);
        watch.start();
        const auto ending = qScopeGuard([&watch] {
            watch.stop = true;
            watch.wait(2000);
        });
        QTRY_VERIFY(watch.ready);
        const pa_sample_spec format { PA_SAMPLE_S16LE, uint32_t(SoundServer::kRate), 1 };
        const uint32_t tenMs = SoundServer::kRate / 100 * 2;
        const pa_buffer_attr playback { uint32_t(-1), tenMs, uint32_t(-1), uint32_t(-1), uint32_t(-1) };
        QByteArray beep(SoundServer::kRate / 5 * 2, Qt::Uninitialized); // 200 ms
        auto* samples = reinterpret_cast<qint16*>(beep.data());
        for (int i = 0; i < beep.size() / 2; ++i)
            samples[i] = qint16(std::lround(16000 * std::sin(2 * std::numbers::pi * 1000.0 * i / SoundServer::kRate)));
        std::vector<double> latencies;
        // Both clients share this process, and with it the echo canceller's far-end probe: Алиса's
        // canceller may hear Борис's speakers playing her own beep and take the beep for echo. A beep
        // not heard within three seconds is counted as lost rather than timed.
        int lost = 0;
        idle(2000); // the room settles; the first beep is not the first sound
        for (int i = 0; i < kBeeps; ++i) {
            int paError = 0;
            pa_simple* mouth = pa_simple_new(sound.serverAddress().toUtf8().constData(), "bench", PA_STREAM_PLAYBACK,
                "a_mic", "beep", &format, nullptr, &playback, &paError);
            QVERIFY(mouth);
            watch.loudAtNs = 0;
            const qint64 saidNs = watch.clock.nsecsElapsed();
            pa_simple_write(mouth, beep.constData(), size_t(beep.size()), &paError);
            pa_simple_drain(mouth, &paError);
            pa_simple_free(mouth);
            if (QTest::qWaitFor([&watch] { return watch.loudAtNs > 0; }, 3000))
                latencies.push_back(double(watch.loudAtNs - saidNs) / 1e6);
            else
                ++lost;
            idle(800); // the beep and the transmit rule's hold end
        }
        // CPU: both talk. The watch reads 200 times a second: it stops first, so that only the
        // clients are counted.
        watch.stop = true;
        watch.wait(2000);
        QVERIFY(sound.addTone(QStringLiteral("a_mic"), 440, 0.3));
        QVERIFY(sound.addTone(QStringLiteral("b_mic"), 660, 0.3));
        idle(2000);
        const double before = cpuSeconds();
        QElapsedTimer span;
        span.start();
        idle(10000);
        const double share = (cpuSeconds() - before) / (double(span.elapsed()) / 1000.0) * 100.0;
        QVERIFY(alice.connected() && boris.connected());

        std::printf("mouth to ear (Алиса's microphone to Борис's speakers): %s; %d of %d beeps lost (goal: "
                    "median < %.0f ms)\n",
            qPrintable(vemra::bench::latencySummary(latencies)), lost, kBeeps, kMouthToEarGoalMs);
        std::printf("CPU, both talking: %.1f %% of one core for the two clients, %.1f %% a client (goal < %.0f %%)\n",
            share, share / 2, kCpuGoalPercent);
        std::fflush(stdout);
        alice.root->voice()->leave();
        boris.root->voice()->leave();
        idle(500);
        qunsetenv("PULSE_SERVER");
        // The run fails when a goal is missed, so that a script can tell.
        const double median = vemra::bench::medianOf(latencies);
        QVERIFY2(latencies.size() > std::size_t(kBeeps / 2) && median < kMouthToEarGoalMs,
            qPrintable(QStringLiteral("mouth to ear: median %1 ms over %2 beeps").arg(median).arg(latencies.size())));
        QVERIFY2(share / 2 < kCpuGoalPercent, qPrintable(QStringLiteral("CPU: %1 %% a client").arg(share / 2)));
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VEMRA_SOURCE_DIR")) // where the local service and media server are
        qputenv("VEMRA_SOURCE_DIR", VEMRA_SOURCE_TREE);
    QGuiApplication app(argc, argv);
    VoiceRoomBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "main.moc"
