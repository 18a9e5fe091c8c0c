/*
 * Presents the microphone held by LocalVoice as a track that a room can publish. Opening asks
 * LocalVoice for a send stream and wraps the current capture; after that the track passes the
 * switch and the frame sink on to whichever capture is current. A swap signal moves the sink to
 * the new capture, until stop() ends the link for good.
 */
#include "voice/capture_send_stream.h"

#include "voice/local_voice.h"

#include <QPointer>

namespace vemra::client::voice {

namespace {

class CaptureTrack final : public LocalAudioTrack {
public:
    explicit CaptureTrack(LocalVoice* voice)
        : m_voice(voice)
    {
        m_capture = voice->currentStream();
        // The lambda holds a bare `this`, so the destructor and stop() both have to cut this
        // connection.
        m_replaced = QObject::connect(voice, &LocalVoice::captureReplaced, voice, [this] { follow(); });
    }
    ~CaptureTrack() override
    {
        QObject::disconnect(m_replaced);
        if (m_capture)
            m_capture->setFrameSink(nullptr);
    }

    void setEnabled(bool enabled) override
    {
        if (m_capture)
            m_capture->setSending(enabled);
    }

    void stop() override
    {
        if (m_stopped)
            return;
        m_stopped = true;
        QObject::disconnect(m_replaced);
        if (m_capture)
            m_capture->setFrameSink(nullptr);
        m_capture.reset();
        if (m_voice)
            m_voice->stop();
    }

    void setFrameSink(FrameSink sink) override
    {
        // Kept even without a capture, because follow() hands the same sink to the next
        // microphone.
        m_sink = std::move(sink);
        if (m_capture)
            m_capture->setFrameSink(m_sink);
    }

private:
    // The microphone was swapped: the frames come from the new one (the old one stops by itself).
    void follow()
    {
        if (m_stopped || !m_voice)
            return;
        // Unhooked first, so that the old and new captures do not both feed the sink.
        if (m_capture)
            m_capture->setFrameSink(nullptr);
        m_capture = m_voice->currentStream();
        if (m_capture && m_sink)
            m_capture->setFrameSink(m_sink);
    }

    QPointer<LocalVoice> m_voice;
    std::shared_ptr<Capture> m_capture;
    FrameSink m_sink;
    QMetaObject::Connection m_replaced;
    bool m_stopped = false;
};

} // namespace

std::shared_ptr<CaptureSendStream> CaptureSendStream::open(LocalVoice* voice, QString* error)
{
    // `error` is written without a null check, so callers must pass a valid pointer.
    if (!voice->sendStream()) {
        *error = QStringLiteral("микрофон недоступен");
        return nullptr;
    }
    return std::shared_ptr<CaptureSendStream>(new CaptureSendStream(std::make_shared<CaptureTrack>(voice)));
}

CaptureSendStream::CaptureSendStream(std::shared_ptr<LocalAudioTrack> track)
    : m_track(std::move(track))
{ }

CaptureSendStream::~CaptureSendStream() = default;

} // namespace vemra::client::voice
