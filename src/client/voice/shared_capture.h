#pragma once

#include "voice/capture.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace vemra::client::voice {

// The one microphone capture the whole client shares (the media-server room and every peer take
// the same one). acquire() opens it with the settings, falling back to a plain capture when they
// are refused; reacquireIfChanged() opens a new one when the capture settings changed, keeps the
// old one when nothing can be opened, and tells the subscribers after a replacement; release()
// stops it. Opening is synchronous on the GUI thread, so two callers never race for it. The
// backend is asked for at the first acquisition, never before.
class SharedCapture : public QObject {
    Q_OBJECT
public:
    using BackendSource = std::function<AudioBackend*()>;
    using Unsubscribe = std::function<void()>;

    explicit SharedCapture(BackendSource backend, QObject* parent = nullptr);
    ~SharedCapture() override;

    // Null when neither the settings nor a plain capture could be opened.
    std::shared_ptr<Capture> acquire(const AudioSettings& settings);
    void reacquireIfChanged(const AudioSettings& settings);
    Unsubscribe subscribe(std::function<void()> listener);
    void release();

    std::shared_ptr<Capture> current() const { return m_capture; }
    QString appliedKey() const { return m_appliedKey; }
    QString lastAttemptedKey() const { return m_lastAttemptedKey; }

private:
    std::shared_ptr<Capture> open(const CaptureRequest& request);

    BackendSource m_backend;
    std::shared_ptr<Capture> m_capture;
    QString m_appliedKey;
    QString m_lastAttemptedKey;
    struct Subscriber {
        int id;
        std::function<void()> listener;
    };
    std::vector<Subscriber> m_subscribers;
    int m_nextSubscriber = 0;
};

} // namespace vemra::client::voice
