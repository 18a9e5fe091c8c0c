// The shared capture and the local side of a conversation over a fake backend: the first
// acquisition and its plain fallback, re-acquisition only for new capture settings (keeping the old
// capture when nothing opens), subscribers told after a swap, release; then the gain, the speaking
// flag, the transmit rule on the stream as the store changes, and output routing.

#include "fake_capture.h"
#include "state/app_store.h"
#include "test_main.h"
#include "voice/audio_rules.h"
#include "voice/audio_settings.h"
#include "voice/local_voice.h"
#include "voice/output_router.h"
#include "voice/shared_capture.h"
#include "voice/voice_state.h"

#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

using namespace vemra::client;
using namespace vemra::client::voice;
using vemra::testing::FakeBackend;
using vemra::testing::FakeCapture;

namespace {

AudioSettings withDevice(const QString& id)
{
    AudioSettings s;
    s.inputDeviceId = id;
    return s;
}

struct RecordingSink final : PlaybackSink {
    QList<std::optional<QString>> routed;
    void setOutputDevice(const std::optional<QString>& id) override { routed.append(id); }
    void write(const QByteArray&) override { }
};

AudioSettingsPatch patchOf(auto AudioSettingsPatch::*field, auto value)
{
    AudioSettingsPatch p;
    p.*field = value;
    return p;
}

} // namespace

class TestSharedCapture : public QObject {
    Q_OBJECT
    FakeBackend m_backend;
    int m_backendAsked = 0;

    SharedCapture::BackendSource source()
    {
        return [this] {
            ++m_backendAsked;
            return &m_backend;
        };
    }

private Q_SLOTS:
    void init()
    {
        m_backend.opened.clear();
        m_backend.refuseProcessed = m_backend.refusePlain = false;
        m_backend.requests = 0;
        m_backendAsked = 0;
    }

    void firstAcquisitionAndItsFallback_data()
    {
        QTest::addColumn<bool>("refuseProcessed");
        QTest::addColumn<bool>("refusePlain");
        QTest::addColumn<bool>("haveCapture");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("applied");
        const QString key = constraintKey(withDevice(u"mic-a"_qs));
        QTest::newRow("settings accepted") << false << false << true << false << key;
        QTest::newRow("plain fallback") << true << false << true << true << QString();
        QTest::newRow("no microphone at all") << true << true << false << false << QString();
    }
    void firstAcquisitionAndItsFallback()
    {
        QFETCH(bool, refuseProcessed);
        QFETCH(bool, refusePlain);
        QFETCH(bool, haveCapture);
        QFETCH(bool, plain);
        QFETCH(QString, applied);
        m_backend.refuseProcessed = refuseProcessed;
        m_backend.refusePlain = refusePlain;
        SharedCapture shared(source());
        QCOMPARE(m_backendAsked, 0); // nothing is made before the first use
        const auto settings = withDevice(u"mic-a"_qs);
        const auto capture = shared.acquire(settings);
        QCOMPARE(bool(capture), haveCapture);
        if (capture) {
            QCOMPARE(m_backend.last()->request.plain, plain);
            QCOMPARE(shared.acquire(settings), capture); // one capture for every caller
            QCOMPARE(m_backend.opened.size(), 1);
        }
        QCOMPARE(shared.appliedKey(), applied);
        QCOMPARE(shared.lastAttemptedKey(), constraintKey(settings));

        // After a fallback the same settings are not tried again; new ones are.
        if (plain) {
            shared.reacquireIfChanged(settings);
            QCOMPARE(m_backend.opened.size(), 1);
            m_backend.refuseProcessed = false;
            shared.reacquireIfChanged(withDevice(u"mic-b"_qs));
            QCOMPARE(m_backend.opened.size(), 2);
            QCOMPARE(shared.appliedKey(), constraintKey(withDevice(u"mic-b"_qs)));
        }
    }

    void reacquisitionSwapsAndTellsSubscribers()
    {
        SharedCapture shared(source());
        shared.reacquireIfChanged(withDevice(u"mic-b"_qs)); // no capture yet: nothing opens
        QCOMPARE(m_backend.requests, 0);

        const auto first = shared.acquire(withDevice(u"mic-a"_qs));
        int told = 0;
        int toldSecond = 0;
        auto unsubscribeFirst = shared.subscribe([&] {
            ++told;
            throw std::runtime_error("a failing subscriber");
        });
        shared.subscribe([&] { ++toldSecond; });

        shared.reacquireIfChanged(withDevice(u"mic-a"_qs)); // the same settings: nothing
        QCOMPARE(m_backend.opened.size(), 1);

        shared.reacquireIfChanged(withDevice(u"mic-b"_qs));
        QCOMPARE(m_backend.opened.size(), 2);
        QVERIFY(static_cast<FakeCapture*>(first.get())->stopped);
        QCOMPARE(shared.current()->deviceId(), u"mic-b");
        QCOMPARE(told, 1);
        QCOMPARE(toldSecond, 1); // the failing one did not stop the others

        // Processed capture refused: a plain one under the fallback marker.
        m_backend.refuseProcessed = true;
        shared.reacquireIfChanged(withDevice(u"mic-c"_qs));
        QVERIFY(shared.current()->isLive());
        QVERIFY(m_backend.last()->request.plain);
        QCOMPARE(shared.appliedKey(), QString(kFallbackKey));
        QCOMPARE(told, 2);

        // Nothing opens: the old capture stays and nobody is told.
        m_backend.refusePlain = true;
        const auto kept = shared.current();
        unsubscribeFirst();
        shared.reacquireIfChanged(withDevice(u"mic-d"_qs));
        QCOMPARE(shared.current(), kept);
        QVERIFY(kept->isLive());
        QCOMPARE(toldSecond, 2);
        // …and switching to it again is not tried a second time.
        const int requests = m_backend.requests;
        shared.reacquireIfChanged(withDevice(u"mic-d"_qs));
        QCOMPARE(m_backend.requests, requests);

        shared.release();
        QVERIFY(!shared.current());
        QVERIFY(!kept->isLive());
        QVERIFY(shared.appliedKey().isEmpty() && shared.lastAttemptedKey().isEmpty());
    }

    void switchingBackBeforeTheSwapSettlesOpensNothing()
    {
        SharedCapture shared(source());
        shared.acquire(withDevice(u"mic-a"_qs));
        m_backend.refuseProcessed = m_backend.refusePlain = true;
        shared.reacquireIfChanged(withDevice(u"mic-b"_qs)); // fails: still on mic-a
        const int requests = m_backend.requests;
        shared.reacquireIfChanged(withDevice(u"mic-a"_qs)); // back to what runs
        shared.reacquireIfChanged(withDevice(u"mic-b"_qs)); // and to the one just tried
        QCOMPARE(m_backend.requests, requests);
        QCOMPARE(shared.current()->deviceId(), u"mic-a");
    }

    void localVoiceFollowsTheStore()
    {
        AppStore store(nullptr);
        SharedCapture shared(source());
        LocalVoice local(&store, &shared);
        QList<bool> published;
        local.setPublishedMicrophone([&](bool on) { published.append(on); });
        store.update(joinVoice, u"room"_qs, u"server"_qs);
        store.update(setAudioSettings, patchOf(&AudioSettingsPatch::micVolume, 150));

        const auto stream = local.sendStream();
        QVERIFY(stream);
        auto* capture = m_backend.last();
        QCOMPARE(capture->gain, 1.5);
        QVERIFY(capture->sending);
        QCOMPARE(published, QList<bool> { true });

        // Gain at once; the threshold from the next level.
        store.update(setAudioSettings, patchOf(&AudioSettingsPatch::micVolume, 0));
        QCOMPARE(capture->gain, 0.0);
        QSignalSpy speaking(&local, &LocalVoice::speakingChanged);
        capture->pushLevel(-40); // level 40: above the default 12
        QVERIFY(local.isSpeaking());
        store.update(setAudioSettings, patchOf(&AudioSettingsPatch::voiceThreshold, 60));
        QVERIFY(local.isSpeaking());
        capture->pushLevel(-40);
        QVERIFY(!local.isSpeaking());
        QCOMPARE(speaking.size(), 2);

        // Muting silences the stream and the speaking flag; deafening touches only the stream.
        capture->pushLevel(-5);
        QVERIFY(local.isSpeaking());
        store.update([](const AppState& s) { return withField(s, &AppState::micMuted, true); });
        QVERIFY(!capture->sending);
        QVERIFY(!local.isSpeaking());
        capture->pushLevel(-5);
        QVERIFY(!local.isSpeaking());
        QCOMPARE(published.last(), false);
        store.update([](const AppState& s) { return withField(s, &AppState::micMuted, false); });
        QVERIFY(capture->sending);
        const auto publishedBefore = published.size();
        store.update([](const AppState& s) { return withField(s, &AppState::deafened, true); });
        QVERIFY(!capture->sending);
        QCOMPARE(published.size(), publishedBefore);
        store.update([](const AppState& s) { return withField(s, &AppState::deafened, false); });

        // Push-to-talk: silent until held; released by a settings change; off sends at once.
        store.update(setAudioSettings, patchOf(&AudioSettingsPatch::pttEnabled, true));
        QVERIFY(!capture->sending);
        local.setPttHeld(true);
        QVERIFY(capture->sending);
        store.update(setAudioSettings, patchOf(&AudioSettingsPatch::pttKey, u"KeyB"_qs));
        QVERIFY(!local.pttHeld());
        QVERIFY(!capture->sending);
        store.update(setAudioSettings, patchOf(&AudioSettingsPatch::pttEnabled, false));
        QVERIFY(capture->sending);

        // A new device: a new capture with the gain and the rule on it; the session is told.
        store.update(setAudioSettings, patchOf(&AudioSettingsPatch::pttEnabled, true));
        QSignalSpy replaced(&local, &LocalVoice::captureReplaced);
        store.update(
            setAudioSettings, patchOf(&AudioSettingsPatch::inputDeviceId, std::optional<QString>(u"mic-b"_qs)));
        QCOMPARE(replaced.size(), 1);
        QVERIFY(capture->stopped);
        auto* swapped = m_backend.last();
        QVERIFY(swapped != capture);
        QCOMPARE(swapped->request.deviceId, u"mic-b"_qs);
        QCOMPARE(swapped->gain, 0.0);
        QVERIFY(!swapped->sending); // push-to-talk still released
        QCOMPARE(local.sendStream().get(), swapped);

        // A device that went away: the next request opens a fresh capture.
        swapped->gone = true;
        QVERIFY(local.sendStream().get() != swapped);

        local.stop();
        QVERIFY(!shared.current());
        QVERIFY(m_backend.last()->stopped);
    }

    void outputsFollowTheChosenDevice()
    {
        AppStore store(nullptr);
        OutputRouter router(&store);
        RecordingSink first, second;
        router.routeOutput(&first);
        QVERIFY(first.routed.isEmpty()); // a new sink stays on the default
        store.update(
            setAudioSettings, patchOf(&AudioSettingsPatch::outputDeviceId, std::optional<QString>(u"headset"_qs)));
        router.routeOutput(&second);
        QCOMPARE(first.routed, QList<std::optional<QString>> { u"headset"_qs });
        QCOMPARE(second.routed, QList<std::optional<QString>> { u"headset"_qs });
        router.forget(&first);
        store.update(setAudioSettings, patchOf(&AudioSettingsPatch::outputDeviceId, std::optional<QString>()));
        QCOMPARE(first.routed.size(), 1);
        QCOMPARE(second.routed.last(), std::nullopt);
    }
};

VEMRA_TEST_GUILESS_MAIN(TestSharedCapture)
#include "tst_shared_capture.moc"
