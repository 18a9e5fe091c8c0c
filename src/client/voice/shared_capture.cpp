/*
 * Opens the microphone through a backend fetched on demand and hands the same capture to each
 * acquire() caller. Two keys go with it: one for the settings the live capture was opened with,
 * one for the settings last tried. reacquireIfChanged() gives both to needsReacquire() before it
 * touches the device, and release() empties them, so the next acquire() starts from nothing.
 */
#include "voice/shared_capture.h"

#include "voice/audio_rules.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSharedCapture, "vemra.client.voice.capture", QtInfoMsg)

namespace vemra::client::voice {

SharedCapture::SharedCapture(BackendSource backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{ }

SharedCapture::~SharedCapture()
{
    release();
}

std::shared_ptr<Capture> SharedCapture::open(const CaptureRequest& request)
{
    AudioBackend* backend = m_backend ? m_backend() : nullptr;
    if (!backend)
        return nullptr;
    return backend->openCapture(request).capture;
}

std::shared_ptr<Capture> SharedCapture::acquire(const AudioSettings& settings)
{
    // An open capture is returned as it is, whatever `settings` say; only reacquireIfChanged()
    // replaces it.
    if (m_capture)
        return m_capture;
    const QString key = constraintKey(settings);
    if (auto capture = open(CaptureRequest::of(settings))) {
        m_capture = std::move(capture);
        m_appliedKey = key;
        m_lastAttemptedKey = key;
        return m_capture;
    }
    m_lastAttemptedKey = key;
    qCInfo(lcSharedCapture) << "the microphone refused the settings; trying a plain capture";
    m_capture = open(CaptureRequest::plainCapture());
    return m_capture;
}

void SharedCapture::reacquireIfChanged(const AudioSettings& settings)
{
    const QString key = constraintKey(settings);
    if (!needsReacquire(bool(m_capture), key, m_appliedKey, m_lastAttemptedKey))
        return;
    // Noted before opening, so a failed try is remembered too.
    m_lastAttemptedKey = key;
    std::shared_ptr<Capture> next = open(CaptureRequest::of(settings));
    QString applied = key;
    if (!next) {
        next = open(CaptureRequest::plainCapture());
        applied = QString(kFallbackKey);
    }
    if (!next) {
        qCInfo(lcSharedCapture) << "no new capture could be opened; the old one stays";
        return;
    }
    m_appliedKey = applied;
    // The old capture is stopped only once its successor is in place, so listeners that ask for
    // current() get the new one.
    std::shared_ptr<Capture> old = std::exchange(m_capture, std::move(next));
    if (old)
        old->stop();
    // A listener may unsubscribe (or subscribe) while being told: tell a copy.
    const std::vector<Subscriber> told = m_subscribers;
    for (const Subscriber& s : told) {
        // One listener that throws must not keep the rest from being told.
        try {
            s.listener();
        } catch (...) {
            qCWarning(lcSharedCapture) << "a capture subscriber failed";
        }
    }
}

SharedCapture::Unsubscribe SharedCapture::subscribe(std::function<void()> listener)
{
    const int id = m_nextSubscriber++;
    m_subscribers.push_back({ id, std::move(listener) });
    // The returned function may outlive this object; the guarded pointer turns it into a no-op
    // then, and a second call finds no entry to erase.
    QPointer<SharedCapture> self(this);
    return [self, id] {
        if (!self)
            return;
        std::erase_if(self->m_subscribers, [id](const Subscriber& s) { return s.id == id; });
    };
}

void SharedCapture::release()
{
    if (m_capture)
        m_capture->stop();
    m_capture.reset();
    m_appliedKey.clear();
    m_lastAttemptedKey.clear();
}

} // namespace vemra::client::voice
