// The microphone's cost, on a private sound server whose microphone is a null sink fed by a player:
//  - added latency: a click played into the microphone, timed from the moment it is written until
//    it reaches the frames handed to the encoder, with the full processing (echo cancellation, gain
//    control, noise suppression, gain, meter) and without it (a plain capture of the same device);
//    the difference is what the processing adds (goal: under 20 ms);
//  - idle CPU: this process's CPU time while an open, processed microphone hears silence, as a
//    percent of one core (goal: under 3 %), and its threads' wake-ups per second.
// Runs for about --seconds (default 10) per measure and stops by itself.
//   vemra_bench_voice [--seconds N] [--clicks N]

#include "media/gst_backend.h"
#include "sound_server.h"
#include "voice/capture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/resource.h>

using namespace vemra::client;
using vemra::testing::SoundServer;

namespace {

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// How often this process's threads gave up the processor (waited for something): its wake-ups.
// Steadier than the CPU time on a busy machine, and most of an idle microphone's cost.
long processWaits()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// Times from a click written into the microphone's sink to its arrival in the sent frames.
QList<double> clickDelays(SoundServer& server, voice::AudioBackend& backend, bool processed, int clicks)
{
    voice::CaptureRequest request;
    request.deviceId = QStringLiteral("mic_in");
    request.echoCancellation = processed;
    request.autoGainControl = processed;
    auto opened = backend.openCapture(request);
    if (!opened.capture)
        return {};
    std::atomic<qint64> heardAt { -1 };
    QElapsedTimer clock;
    clock.start();
    opened.capture->setFrameSink([&](const QByteArray& pcm) {
        const auto* s = reinterpret_cast<const uchar*>(pcm.constData());
        for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
            if (std::abs(qFromLittleEndian<qint16>(s + i)) > 8000) {
                qint64 none = -1;
                heardAt.compare_exchange_strong(none, clock.nsecsElapsed());
                return;
            }
        }
    });
    QTest::qWait(1500); // the processing settles
    QList<double> delays;
    // One click: 2 ms of a loud square wave, written with the lowest latency the player allows.
    QByteArray click(SoundServer::kRate / 500 * 2, 0);
    for (qsizetype i = 0; i < click.size() / 2; ++i)
        qToLittleEndian(qint16((i / 12) % 2 ? 30000 : -30000), reinterpret_cast<uchar*>(click.data()) + 2 * i);
    for (int n = 0; n < clicks; ++n) {
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        player.setProcessEnvironment(env);
        player.start(QStringLiteral("pacat"),
            { QStringLiteral("--playback"), QStringLiteral("--device=mic"), QStringLiteral("--rate=48000"),
                QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"), QStringLiteral("--raw"),
                QStringLiteral("--latency-msec=5") });
        if (!player.waitForStarted(3000))
            break;
        QTest::qWait(300); // the player's stream is open
        heardAt = -1;
        const qint64 sentAt = clock.nsecsElapsed();
        player.write(click);
        player.closeWriteChannel();
        QTest::qWaitFor([&] { return heardAt >= 0; }, 2000);
        if (heardAt >= 0)
            delays.append(double(heardAt - sentAt) / 1e6);
        player.waitForFinished(2000);
        QTest::qWait(200);
    }
    opened.capture->stop();
    return delays;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return qQNaN();
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("seconds"), QStringLiteral("idle measure length"), QStringLiteral("N"),
        QStringLiteral("10") });
    parser.addOption({ QStringLiteral("clicks"), QStringLiteral("clicks per latency measure"), QStringLiteral("N"),
        QStringLiteral("10") });
    parser.process(app);
    const int seconds = std::clamp(parser.value(QStringLiteral("seconds")).toInt(), 1, 120);
    const int clicks = std::clamp(parser.value(QStringLiteral("clicks")).toInt(), 1, 100);

    SoundServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "no sound server: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("PULSE_SERVER", server.serverAddress().toUtf8());
    if (server.addMicrophone(QStringLiteral("mic")).size() != 2) {
        std::fprintf(stderr, "no microphone could be made\n");
        return 1;
    }
    auto backend = media::createAudioBackend();
    if (!backend) {
        std::fprintf(stderr, "no media stack\n");
        return 1;
    }
    backend->devices();
    QTest::qWait(500);

    const double plain = median(clickDelays(server, *backend, false, clicks));
    const double processed = median(clickDelays(server, *backend, true, clicks));
    std::printf("capture-to-encoder, median of %d clicks: plain %.1f ms, processed %.1f ms, added %.1f ms "
                "(goal < 20 ms)\n",
        clicks, plain, processed, processed - plain);

    voice::CaptureRequest request;
    request.deviceId = QStringLiteral("mic_in");
    auto idle = backend->openCapture(request);
    if (!idle.capture) {
        std::fprintf(stderr, "no capture for the idle measure\n");
        return 1;
    }
    idle.capture->setFrameSink([](const QByteArray&) {});
    QTest::qWait(1000);
    const double cpuBefore = processCpuSeconds();
    const long waitsBefore = processWaits();
    QElapsedTimer wall;
    wall.start();
    // An event loop that sleeps until its timer, as the client's does: QTest::qWait would wake this
    // thread every 10 ms and count its own polling as the microphone's.
    QEventLoop idleLoop;
    QTimer::singleShot(seconds * 1000, &idleLoop, &QEventLoop::quit);
    idleLoop.exec();
    const double cpu = processCpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    std::printf("idle open microphone: %.2f %% of one core over %d s (goal < 3 %%), %.0f wake-ups/s\n",
        100.0 * cpu / elapsed, seconds, double(processWaits() - waitsBefore) / elapsed);
    idle.capture->stop();
    return 0;
}
