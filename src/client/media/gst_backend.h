#pragma once

#include "voice/capture.h"

#include <QByteArray>
#include <memory>

namespace vemra::client::media {

class GstDeviceList;
class GstOutput;

// The audio backend on GStreamer and the session's sound server: captures through the chosen
// device (the system default when none is chosen or it is gone), the device lists, and the one
// output for remote sound that carries the echo canceller's probe. Made at the first voice use.
class GstAudioBackend final : public voice::AudioBackend {
public:
    // Null when GStreamer or one of the elements needed cannot be had.
    static std::unique_ptr<GstAudioBackend> create();
    ~GstAudioBackend() override;

    voice::CaptureResult openCapture(const voice::CaptureRequest& request) override;
    voice::AudioDeviceList* devices() override;
    std::unique_ptr<voice::PlaybackSink> openPlayback() override;
    // The output of remote sound, made at the first call.
    GstOutput* output();

private:
    GstAudioBackend();
    // The echo canceller finds the far end's probe by name across the whole process: each backend
    // names its own, so that two clients in one process never cancel each other's sound.
    const QByteArray m_probeName;
    std::unique_ptr<GstDeviceList> m_devices;
    std::shared_ptr<GstOutput> m_output;
};

// For ClientConfig::audioBackend.
std::unique_ptr<voice::AudioBackend> createAudioBackend();

} // namespace vemra::client::media
