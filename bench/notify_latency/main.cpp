// How fast a message becomes a desktop notification, and a cue becomes sound, on loopback.
//
// Notification: Алиса sends over REST to a channel Борис shares; Борис's client (with the desktop
// host's command table and the freedesktop notifier) has its window hidden. Timed per message:
// send → the message in Борис's store (the arrival) → the Notify call on a recording notification
// server on the session bus.
//
// Cue: CuePlayer::play(Message) on a private PulseAudio server → the first loud sample read back
// from its null sink's monitor by a 5 ms capture. The capture's own delay is included, so the
// figure is an upper bound of what the listener waits for.
//
// Run it inside a session bus (bench/notify_latency.py does); it prints one line per measure.

#include "desktop_platform.h"
#include "host_bridge.h"
#include "host_commands.h"
#include "host_state.h"
#include "hotkey_watcher.h"
#include "latency_summary.h"
#include "monitor_watch.h"
#include "notification_server.h"
#include "service_clients.h"
#include "sound/cue_player.h"
#include "sound/pulse_cue_output.h"
#include "sound_server.h"
#include "state/app_store.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <pulse/simple.h>

using namespace vemra::client;
using namespace vemra::client::net::test;
using vemra::client::net::ApiResult;
using vemra::testing::NotificationServer;
using vemra::testing::SoundServer;
namespace host = vemra::host;
namespace platform = vemra::host::platform;

namespace {

constexpr int kMessages = 30;
constexpr int kCues = 15;

bool hasMessage(const AppState& state, const QString& channelId, const QString& text)
{
    return std::any_of(state.messages->begin(), state.messages->end(),
        [&](const MessagePtr& m) { return m->channelId == channelId && m->text == text; });
}

} // namespace

class NotifyLatency : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageToNotification()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "needs a session bus");
        DevServiceProcess service;
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        NotificationServer notifications;
        QVERIFY(notifications.start());

        auto alice = makeAccount(service, QStringLiteral("Алиса"));
        QVERIFY(alice);

        host::AppState hostState(std::nullopt);
        platform::Platform desktop = vemra::testing::platformWithDesktopNotifications();
        host::HostBridge bridge;
        host::HotkeyWatcher hotkeys(*desktop.keyboardHook, bridge);
        host::registerHostCommands(bridge, { hostState, desktop, hotkeys, [] {}, QStringLiteral("/bench/vemra") });

        QTemporaryDir dir;
        ClientRoot boris(ClientConfig {
            QUrl(service.baseUrl()), dir.filePath("data"), &bridge, std::shared_ptr<net::SecretStore>() });
        boris.start();
        registerUser(service, boris, QStringLiteral("Борис"), QStringLiteral("boris@example.org"));
        QTRY_VERIFY_WITH_TIMEOUT(boris.store()->state().sendWsMessage, 15000);
        const SharedServer shared = shareServer(*alice->root, boris, QStringLiteral("Клуб"));
        QVERIFY(!shared.textChannelId.isEmpty());
        bridge.emitEvent(QStringLiteral("vemra-window-hidden"));

        std::vector<double> arrival, shown, total;
        for (int i = 0; i < kMessages + 3; ++i) {
            const QString text = QStringLiteral("сообщение %1").arg(i);
            const std::size_t before = notifications.calls.size();
            QElapsedTimer clock;
            qint64 arrivedNs = 0;
            const auto watch = connect(boris.store(), &AppStore::changed, [&] {
                if (!arrivedNs && hasMessage(boris.store()->state(), shared.textChannelId, text))
                    arrivedNs = clock.nsecsElapsed();
            });
            clock.start();
            const ApiResult sent = awaitApi(alice->root->api().sendChannelMessage(shared.textChannelId, text));
            QVERIFY2(sent.ok(), qPrintable(describe(sent)));
            QTRY_VERIFY_WITH_TIMEOUT(notifications.calls.size() > before, 10000);
            const qint64 shownNs = clock.nsecsElapsed();
            disconnect(watch);
            QCOMPARE(notifications.calls.back().body, text);
            QVERIFY(arrivedNs > 0);
            if (i < 3)
                continue; // the first ones also connect the bus and warm the caches
            arrival.push_back(arrivedNs / 1e6);
            shown.push_back((shownNs - arrivedNs) / 1e6);
            total.push_back(shownNs / 1e6);
        }
        std::printf("send to arrival in the store: %s\n", qPrintable(vemra::bench::latencySummary(arrival)));
        std::printf("arrival to notification shown: %s\n", qPrintable(vemra::bench::latencySummary(shown)));
        std::printf("send to notification shown: %s\n", qPrintable(vemra::bench::latencySummary(total)));
        std::fflush(stdout);
    }

    void cueToFirstSample()
    {
        SoundServer sound;
        QString error;
        QVERIFY2(sound.start(&error), qPrintable(error));
        qputenv("PULSE_SERVER", sound.serverAddress().toUtf8());
        vemra::bench::MonitorWatch watch(sound.serverAddress(), QStringLiteral("out.monitor"), 300);
        watch.start();
        QTRY_VERIFY_WITH_TIMEOUT(watch.ready, 10000);
        QTest::qWait(300); // the capture settles

        // A fresh null sink sleeps in blocks of up to two seconds until a stream asks for less; a
        // sound card's sink does not. A silent stream wakes it, so that what follows is the client's time.
        const pa_sample_spec format { PA_SAMPLE_S16LE, uint32_t(SoundServer::kRate), 1 };
        pa_simple* waking = pa_simple_new(
            nullptr, "bench", PA_STREAM_PLAYBACK, nullptr, "waking", &format, nullptr, nullptr, nullptr);
        QVERIFY(waking);
        const QByteArray silence(SoundServer::kRate / 10 * 2, 0);
        pa_simple_write(waking, silence.constData(), size_t(silence.size()), nullptr);
        pa_simple_drain(waking, nullptr);
        pa_simple_free(waking);

        sound::CuePlayer player(
            [] { return std::unique_ptr<sound::CueOutput>(sound::PulseCueOutput::create().release()); });
        std::vector<double> first, later;
        for (int i = 0; i < kCues; ++i) {
            watch.loudAtNs = 0;
            const qint64 askedNs = watch.clock.nsecsElapsed();
            player.play(sound::Cue::Message);
            QTRY_VERIFY_WITH_TIMEOUT(watch.loudAtNs > 0, 5000);
            (i == 0 ? first : later).push_back((watch.loudAtNs - askedNs) / 1e6);
            QTest::qWait(400); // the cue ends and silence returns
        }
        watch.stop = true;
        watch.wait(2000);
        qunsetenv("PULSE_SERVER");
        std::printf("first cue (loads the sound library) to first sample: %s\n",
            qPrintable(vemra::bench::latencySummary(first)));
        std::printf("cue to first sample: %s\n", qPrintable(vemra::bench::latencySummary(later)));
        std::fflush(stdout);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    NotifyLatency bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "main.moc"
