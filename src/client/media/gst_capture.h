#pragma once

#include "media/gst_support.h"
#include "voice/capture.h"

#include <atomic>
#include <gst/app/gstappsink.h>
#include <mutex>

namespace vemra::client::media {

class GstDeviceList;

// One microphone as a pipeline: the device's source, converted to 48 kHz mono; unless plain, the
// echo canceller with gain control and noise suppression (its far-end probe is the output's); the
// gain stage; the level meter; the send switch (muting, so silence still flows); then the frames
// handed to the sink, and on request a loopback to an output device.
class GstCapture final : public voice::Capture {
    Q_OBJECT
public:
    // `devices` gives the preferred device's element; without one the system default is opened.
    // `probeName` names the output's echo probe the canceller listens to.
    static voice::CaptureResult open(
        const voice::CaptureRequest& request, const GstDeviceList* devices, const char* probeName);
    ~GstCapture() override;

    void setGain(double gain) override;
    void setSending(bool sending) override;
    bool isSending() const override { return m_sending; }
    bool isLive() const override { return m_live; }
    QString deviceId() const override { return m_device; }
    void setLoopback(bool on, const std::optional<QString>& outputDeviceId) override;
    void setFrameSink(FrameSink sink) override;
    void stop() override;

private:
    GstCapture() = default;
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static GstFlowReturn onSample(GstAppSink* appsink, gpointer self);
    void onEnded();

    GstRef<GstElement> m_pipeline;
    GstElement* m_gain = nullptr;
    GstElement* m_send = nullptr;
    GstElement* m_tee = nullptr;
    GstElement* m_loopVolume = nullptr;
    GstElement* m_loopSink = nullptr;
    QString m_device;
    bool m_sending = true;
    std::atomic<bool> m_live { true };
    std::mutex m_sinkLock;
    FrameSink m_sink;
};

} // namespace vemra::client::media
