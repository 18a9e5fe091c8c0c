/*
 * Checks that GStreamer and the needed elements are there, then hands out captures, playback sinks
 * and the device list. The list and the output are made when first asked for, without a lock, so
 * these calls belong on one thread. One probe name goes to both the output and the captures, which
 * ties echo cancellation to the sound this backend plays.
 */
#include "media/gst_backend.h"

#include "media/gst_capture.h"
#include "media/gst_devices.h"
#include "media/gst_output.h"

#include <QLoggingCategory>
#include <atomic>

Q_LOGGING_CATEGORY(lcGstBackend, "vemra.client.media", QtInfoMsg)

namespace vemra::client::media {

bool ensureGstreamer()
{
    // The static runs the start once per process, even when several threads call; a failure is
    // remembered and not tried again.
    static const bool ready = [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            qCWarning(lcGstBackend) << "GStreamer could not start:" << (error ? error->message : "");
            g_clear_error(&error);
            return false;
        }
        return true;
    }();
    return ready;
}

std::unique_ptr<GstAudioBackend> GstAudioBackend::create()
{
    if (!ensureGstreamer())
        return nullptr;
    for (const char* needed : { "pulsesrc", "pulsesink", "webrtcdsp", "webrtcechoprobe", "level", "volume",
             "audiomixer", "appsink", "appsrc" }) {
        GstRef<GstElementFactory> factory(gst_element_factory_find(needed));
        if (!factory) {
            qCWarning(lcGstBackend) << "no voice: the GStreamer element" << needed << "is missing";
            return nullptr;
        }
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<GstAudioBackend>(new GstAudioBackend);
}

namespace {

QByteArray nextProbeName()
{
    static std::atomic<int> count { 0 };
    return "vemra-echo-probe-" + QByteArray::number(++count);
}

} // namespace

GstAudioBackend::GstAudioBackend()
    : m_probeName(nextProbeName())
{ }

GstAudioBackend::~GstAudioBackend() = default;

// output() is called for its effect as well: it makes the probe before the canceller looks for it.
// A plain request, or one without echo cancellation, does not reach that call.
voice::CaptureResult GstAudioBackend::openCapture(const voice::CaptureRequest& request)
{
    // The echo canceller needs the far end's probe, which lives on the output of remote sound.
    if (!request.plain && request.echoCancellation && !output())
        qCInfo(lcGstBackend) << "no output for remote sound: echo cancellation hears no far end";
    return GstCapture::open(request, static_cast<GstDeviceList*>(devices()), m_probeName.constData());
}

voice::AudioDeviceList* GstAudioBackend::devices()
{
    if (!m_devices)
        m_devices = std::make_unique<GstDeviceList>();
    return m_devices.get();
}

GstOutput* GstAudioBackend::output()
{
    // A failed creation leaves the pointer null, so the next call tries again.
    if (!m_output)
        m_output = GstOutput::create(std::nullopt, m_probeName.constData());
    return m_output.get();
}

std::unique_ptr<voice::PlaybackSink> GstAudioBackend::openPlayback()
{
    // The sink shares ownership of the output, so it may outlive this backend.
    GstOutput* out = output();
    return out ? out->openPlayback() : nullptr;
}

std::unique_ptr<voice::AudioBackend> createAudioBackend()
{
    return GstAudioBackend::create();
}

} // namespace vemra::client::media
