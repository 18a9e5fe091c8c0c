#pragma once

#include "voice/capture.h"

#include <QObject>
#include <functional>
#include <memory>

namespace vemra::client {
class AppStore;
struct AppState;
} // namespace vemra::client

namespace vemra::client::voice {

class SharedCapture;

// The local side of a conversation: the send stream taken from the shared capture, the gain and the
// speaking meter on it, the push-to-talk key state and the transmit rule, following the store (a
// change of volume applies at once, a change of device or processing swaps the microphone without
// leaving the room). Lives as long as a room part; stop() gives the microphone back.
class LocalVoice : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool speaking READ isSpeaking NOTIFY speakingChanged)
public:
    LocalVoice(AppStore* store, SharedCapture* capture, QObject* parent = nullptr);
    ~LocalVoice() override;

    // The stream to publish, opened on first use with the key counted as released; null without a
    // microphone. A stream whose device went away is replaced by a fresh capture.
    std::shared_ptr<Capture> sendStream();
    // The stream as it is now (after a swap, the new one), without opening anything.
    std::shared_ptr<Capture> currentStream() const { return m_stream; }
    // The room part ends: the meter stops and the shared capture is released.
    void stop();

    // The media-server room's published microphone, set on or off with the rule while connected.
    void setPublishedMicrophone(std::function<void(bool enabled)> setEnabled);

    void setPttHeld(bool held);
    bool pttHeld() const { return m_pttHeld; }
    // Releases the key and applies the rule (focus lost, settings changed, listener taken down).
    void releasePtt();
    // `publication`: also the published microphone (a change of deafen leaves it as it is).
    void applyTransmitRule(bool publication = true);
    bool transmitting() const;
    bool isSpeaking() const { return m_speaking; }

Q_SIGNALS:
    void speakingChanged();
    // The microphone was swapped: the session republishes the new stream.
    void captureReplaced();

private:
    void buildChain();
    void onLevel(double rmsDb);
    void onStoreChanged(const AppState& old, const AppState& now);
    void setSpeaking(bool speaking);

    AppStore* m_store;
    SharedCapture* m_shared;
    std::shared_ptr<Capture> m_stream;
    std::function<void()> m_unsubscribe;
    std::function<void(bool)> m_setPublished;
    QMetaObject::Connection m_levelConnection;
    bool m_pttHeld = false;
    bool m_speaking = false;
};

} // namespace vemra::client::voice
