/*
 * Takes a microphone stream from the shared capture and keeps its gain, level meter and sending
 * switch in step with the store. A held stream stands for one acquire on the shared capture, so
 * dropping it goes with one release. When the shared capture reports a replacement, the same chain
 * is built on the new stream before listeners are told. Measured levels flow back through the
 * meter into the speaking flag.
 */
#include "voice/local_voice.h"

#include "state/app_store.h"
#include "voice/audio_rules.h"
#include "voice/audio_settings.h"
#include "voice/shared_capture.h"

namespace vemra::client::voice {

LocalVoice::LocalVoice(AppStore* store, SharedCapture* capture, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_shared(capture)
{
    connect(m_store, &AppStore::changed, this, &LocalVoice::onStoreChanged);
}

LocalVoice::~LocalVoice()
{
    stop();
}

std::shared_ptr<Capture> LocalVoice::sendStream()
{
    if (m_stream && m_stream->isLive())
        return m_stream;
    // A stream that is no longer live still holds its acquire; it is given back here so that the
    // acquire below doesn't count twice.
    if (m_stream) {
        m_shared->release();
        m_stream.reset();
    }
    if (!m_shared->acquire(m_store->state().audioSettings))
        return nullptr;
    // The subscription outlives a replaced stream and ends only in stop(), so a second call must
    // not add another.
    if (!m_unsubscribe) {
        m_unsubscribe = m_shared->subscribe([this] {
            buildChain();
            applyTransmitRule();
            Q_EMIT captureReplaced();
        });
    }
    buildChain();
    m_pttHeld = false;
    applyTransmitRule();
    return m_stream;
}

void LocalVoice::buildChain()
{
    disconnect(m_levelConnection);
    m_stream = m_shared->current();
    if (!m_stream)
        return;
    // The volume is a percentage: 80 gives a gain of 0.8.
    m_stream->setGain(m_store->state().audioSettings.micVolume / 100.0);
    m_levelConnection = connect(m_stream.get(), &Capture::levelMeasured, this, &LocalVoice::onLevel);
}

void LocalVoice::stop()
{
    disconnect(m_levelConnection);
    // The member is emptied before the call, so a repeated stop(), such as the destructor's,
    // doesn't unsubscribe twice.
    if (m_unsubscribe)
        std::exchange(m_unsubscribe, nullptr)();
    if (m_stream) {
        m_stream.reset();
        m_shared->release();
    }
    setSpeaking(false);
}

void LocalVoice::setPublishedMicrophone(std::function<void(bool)> setEnabled)
{
    m_setPublished = std::move(setEnabled);
}

void LocalVoice::setPttHeld(bool held)
{
    m_pttHeld = held;
    applyTransmitRule();
}

void LocalVoice::releasePtt()
{
    setPttHeld(false);
}

bool LocalVoice::transmitting() const
{
    const AppState& s = m_store->state();
    return transmits(s.micMuted, s.deafened, s.audioSettings.pttEnabled, m_pttHeld);
}

void LocalVoice::applyTransmitRule(bool publication)
{
    const bool on = transmitting();
    if (m_stream)
        m_stream->setSending(on);
    if (publication && m_setPublished)
        m_setPublished(on);
}

void LocalVoice::onLevel(double rmsDb)
{
    const AppState& s = m_store->state();
    setSpeaking(voice::isSpeaking(s.micMuted, meterLevel(rmsDb), s.audioSettings.voiceThreshold));
}

void LocalVoice::setSpeaking(bool speaking)
{
    if (m_speaking == speaking)
        return;
    m_speaking = speaking;
    Q_EMIT speakingChanged();
}

void LocalVoice::onStoreChanged(const AppState& old, const AppState& now)
{
    const AudioSettings& a = old.audioSettings;
    const AudioSettings& b = now.audioSettings;
    // Without a stream nothing needs swapping: the next sendStream() reads the settings from the
    // store.
    if (m_stream && captureSettingsDiffer(a, b))
        m_shared->reacquireIfChanged(b);
    if (m_stream && a.micVolume != b.micVolume)
        m_stream->setGain(b.micVolume / 100.0);
    if (a.pttEnabled != b.pttEnabled || a.pttKey != b.pttKey) {
        if (now.voiceConnection)
            releasePtt();
        else
            m_pttHeld = false;
    }
    if (old.micMuted != now.micMuted) {
        // Clears the flag at once instead of waiting for the next measured level.
        if (now.micMuted)
            setSpeaking(false);
        applyTransmitRule();
    }
    if (old.deafened != now.deafened)
        applyTransmitRule(false);
}

} // namespace vemra::client::voice
