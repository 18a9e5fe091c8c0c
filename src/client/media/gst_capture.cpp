/*
 * Builds and starts a microphone pipeline, then passes its sound and its events on by two separate
 * paths. Frames go to the frame sink directly on the pipeline's streaming thread, under
 * m_sinkLock. Level, error and end messages arrive on whichever thread posts them and are queued
 * to the object's own thread, where the signals are emitted. The callbacks hold a bare pointer to
 * the capture, so the pipeline has to be shut down before the object goes, which the destructor
 * does through stop().
 */
#include "media/gst_capture.h"

#include "media/gst_devices.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <gst/app/gstappsink.h>

Q_LOGGING_CATEGORY(lcGstCapture, "vemra.client.media.capture", QtInfoMsg)

namespace vemra::client::media {

namespace {

// At this format a 20 ms read is 960 samples, or 1920 bytes.
constexpr const char* kFormat = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

// The first channel's RMS of a level message, in dB.
std::optional<double> rmsOf(const GstStructure* s)
{
    const GValue* rms = gst_structure_get_value(s, "rms");
    if (!rms)
        return std::nullopt;
    // One value is enough: the meter sits behind the mono caps filter. The array may come as
    // GStreamer's own type or, further down, as GLib's deprecated GValueArray, hence the silenced
    // warnings there.
    if (GST_VALUE_HOLDS_ARRAY(rms) && gst_value_array_get_size(rms) > 0)
        return g_value_get_double(gst_value_array_get_value(rms, 0));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (G_VALUE_HOLDS(rms, g_value_array_get_type())) {
        auto* array = static_cast<GValueArray*>(g_value_get_boxed(rms));
        if (array && array->n_values > 0)
            return g_value_get_double(g_value_array_get_nth(array, 0));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return std::nullopt;
}

// Turns the first error waiting on the bus into a reason, without blocking; no error means
// Unavailable. It works while messages still collect in the bus queue, so before onBusMessage is
// installed, which drops them all.
voice::CaptureFailure failureOf(GstBus* bus)
{
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    if (!message)
        return voice::CaptureFailure::Unavailable;
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    // Error codes are numbered anew in each domain, so the code says nothing until the domain has
    // matched.
    const bool refused
        = error && error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED;
    qCInfo(lcGstCapture) << "no microphone:" << (error ? error->message : "");
    g_clear_error(&error);
    gst_message_unref(message);
    return refused ? voice::CaptureFailure::Refused : voice::CaptureFailure::Unavailable;
}

} // namespace

voice::CaptureResult GstCapture::open(
    const voice::CaptureRequest& request, const GstDeviceList* devices, const char* probeName)
{
    if (!ensureGstreamer())
        return { nullptr, voice::CaptureFailure::Unavailable };
    std::shared_ptr<GstCapture> capture(new GstCapture);
    GstElement* source = nullptr;
    // A device that is gone gives no element, and the default source below takes its place.
    // m_device is set on success alone, so deviceId() stays empty when the default was opened.
    if (!request.plain && request.deviceId && devices) {
        source = devices->createElement(*request.deviceId, true);
        if (source)
            capture->m_device = *request.deviceId;
    }
    if (!source)
        source = gst_element_factory_make("pulsesrc", nullptr);
    if (!source)
        return { nullptr, voice::CaptureFailure::Unavailable };
    // The element for a chosen device need not be a pulsesrc, and setting a property an object
    // lacks raises a GLib warning, so it is asked first.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "client-name"))
        g_object_set(source, "client-name", "VEMRA", nullptr);
    // 20 ms reads, the encoder's frame: a voice packet waits for its whole frame anyway, so shorter
    // reads would only wake the capture's three threads twice as often for nothing (the canceller
    // takes each read as two of its 10 ms frames). Four reads of room ride out a late thread.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "buffer-time"))
        g_object_set(source, "buffer-time", gint64(80000), "latency-time", gint64(20000), nullptr);

    // A new pipeline has a floating reference; sinking it makes this one the owner, so an early
    // return frees the pipeline together with the elements added to it.
    GstRef<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("vemra-capture"))));
    GstBin* bin = GST_BIN(pipeline.get());
    // Each element joins the bin at once and belongs to it from then on; the pointers kept in the
    // capture are borrowed. A null is passed through, so that one test below covers them all.
    const auto make = [bin](const char* factory) {
        GstElement* e = gst_element_factory_make(factory, nullptr);
        if (e)
            gst_bin_add(bin, e);
        return e;
    };
    gst_bin_add(bin, source);
    GstElement* convert = make("audioconvert");
    GstElement* resample = make("audioresample");
    GstElement* format = make("capsfilter");
    // Null is expected here for a plain request, which is why the test below counts a missing
    // canceller as a failure just for the others.
    GstElement* dsp = request.plain ? nullptr : make("webrtcdsp");
    capture->m_gain = make("volume");
    GstElement* level = make("level");
    capture->m_send = make("volume");
    capture->m_tee = make("tee");
    GstElement* out = make("appsink");
    if (!convert || !resample || !format || (!request.plain && !dsp) || !capture->m_gain || !level || !capture->m_send
        || !capture->m_tee || !out) {
        qCWarning(lcGstCapture) << "an element of the capture is missing";
        return { nullptr, voice::CaptureFailure::Unavailable };
    }
    GstCaps* caps = gst_caps_from_string(kFormat);
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    if (dsp) {
        g_object_set(dsp, "echo-cancel", gboolean(request.echoCancellation), "gain-control",
            gboolean(request.autoGainControl), "noise-suppression", TRUE, "probe", probeName, nullptr);
        // The far end's sound reaches the microphone after a delay the canceller has to find itself.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(dsp), "delay-agnostic"))
            g_object_set(dsp, "delay-agnostic", TRUE, nullptr);
    }
    // The interval is in nanoseconds: 50 ms becomes 50000000. The cast matters, as a variadic call
    // does not convert and the property reads 64 bits.
    g_object_set(level, "interval", guint64(std::chrono::nanoseconds(request.levelInterval).count()), "post-messages",
        TRUE, nullptr);
    // No queue before the sink: the frames are handed over on the capture's own thread, which saves a
    // thread wake-up every period (the sink only copies them out).
    g_object_set(out, "sync", FALSE, "async", FALSE, "max-buffers", 20u, "drop", TRUE, nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = &GstCapture::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, capture.get(), nullptr);

    bool linked = gst_element_link_many(source, convert, resample, format, nullptr);
    GstElement* afterFormat = format;
    if (dsp) {
        linked = linked && gst_element_link(format, dsp);
        afterFormat = dsp;
    }
    // The order sets what each stage hears. The canceller works before the gain, so moving the
    // gain does not disturb it; the meter comes after the gain but before the send switch, so it
    // still shows the voice while sending is off. The tee comes last, so a loopback is silent then
    // too.
    linked = linked
        && gst_element_link_many(afterFormat, capture->m_gain, level, capture->m_send, capture->m_tee, out, nullptr);
    if (!linked)
        return { nullptr, voice::CaptureFailure::Unavailable };

    // Handed to the capture before the start, so that stop() can shut it down whichever way the
    // capture ends.
    capture->m_pipeline = std::move(pipeline);
    GstRef<GstBus> bus(gst_element_get_bus(capture->m_pipeline.get()));
    GstStateChangeReturn started = gst_element_set_state(capture->m_pipeline.get(), GST_STATE_PLAYING);
    // A start that is still under way blocks the caller for up to three seconds. Running out of
    // that time yields ASYNC again, not FAILURE, and so passes as started; a live source's
    // NO_PREROLL passes as well.
    if (started == GST_STATE_CHANGE_ASYNC)
        started = gst_element_get_state(capture->m_pipeline.get(), nullptr, nullptr, 3 * GST_SECOND);
    if (started == GST_STATE_CHANGE_FAILURE) {
        // The reason is read before the pipeline goes to NULL, because that step flushes the bus
        // and the error with it.
        const auto failure = failureOf(bus.get());
        gst_element_set_state(capture->m_pipeline.get(), GST_STATE_NULL);
        capture->m_pipeline.reset();
        return { nullptr, failure };
    }
    // Installed after the start, since the handler keeps messages out of the queue that failureOf
    // reads.
    gst_bus_set_sync_handler(bus.get(), &GstCapture::onBusMessage, capture.get(), nullptr);
    return { capture, voice::CaptureFailure::None };
}

GstCapture::~GstCapture()
{
    stop();
}

void GstCapture::stop()
{
    if (!m_pipeline)
        return;
    // Going to NULL waits for the streaming threads to finish, so onSample is not running once
    // this returns. The bus handler, which also holds a pointer to this object, is taken off next.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    GstRef<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    m_pipeline.reset();
    // An onEnded still in the event queue finds this false and stays quiet: a stop that was asked
    // for emits no ended().
    m_live = false;
}

void GstCapture::setGain(double gain)
{
    // The factor is linear with 1.0 as unchanged, and is held to the range the element accepts: 12
    // becomes 10, -1 becomes 0.
    if (m_gain)
        g_object_set(m_gain, "volume", std::clamp(gain, 0.0, 10.0), nullptr);
}

void GstCapture::setSending(bool sending)
{
    m_sending = sending;
    if (m_send)
        g_object_set(m_send, "mute", gboolean(!sending), nullptr);
}

void GstCapture::setFrameSink(FrameSink sink)
{
    // The lock is held while a frame is delivered, so once this returns the old sink is no longer
    // running and will not be called again. For the same reason a sink must not call this method
    // itself.
    std::lock_guard lock(m_sinkLock);
    m_sink = std::move(sink);
}

void GstCapture::setLoopback(bool on, const std::optional<QString>& outputDeviceId)
{
    if (!m_pipeline)
        return;
    // The branch is built when loopback is first turned on and stays in the pipeline; later calls
    // just switch its mute. The output device therefore counts in the call that builds it.
    if (!m_loopSink && on) {
        // The queue gives playback a thread of its own; without it the output would be written
        // from the capture's thread.
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        m_loopVolume = gst_element_factory_make("volume", nullptr);
        m_loopSink = gst_element_factory_make("pulsesink", nullptr);
        if (!queue || !m_loopVolume || !m_loopSink)
            return;
        g_object_set(m_loopSink, "client-name", "VEMRA", "buffer-time", gint64(40000), "latency-time", gint64(10000),
            "sync", FALSE, nullptr);
        if (outputDeviceId)
            g_object_set(m_loopSink, "device", outputDeviceId->toUtf8().constData(), nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline.get()), queue, m_loopVolume, m_loopSink, nullptr);
        gst_element_link_many(m_tee, queue, m_loopVolume, m_loopSink, nullptr);
        // Elements added to a running pipeline do not start by themselves. They are raised from
        // the sink upwards, so that each one finds the next ready to take data.
        for (GstElement* e : { m_loopSink, m_loopVolume, queue })
            gst_element_sync_state_with_parent(e);
    }
    if (m_loopVolume)
        g_object_set(m_loopVolume, "mute", gboolean(!on), nullptr);
}

GstFlowReturn GstCapture::onSample(GstAppSink* appsink, gpointer self)
{
    GstSample* sample = gst_app_sink_pull_sample(appsink);
    if (!sample)
        return GST_FLOW_OK;
    auto* capture = static_cast<GstCapture*>(self);
    {
        std::lock_guard lock(capture->m_sinkLock);
        // The sample is pulled even when no sink is set, which keeps old frames from piling up for
        // a sink that comes later.
        if (capture->m_sink) {
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                // This constructor copies the bytes, so the sink may keep the array after the
                // buffer is unmapped.
                capture->m_sink(QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size)));
                gst_buffer_unmap(buffer, &map);
            }
        }
    }
    // The buffer belongs to the sample, so the sample is released after the last use of it.
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstBusSyncReply GstCapture::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    auto* capture = static_cast<GstCapture*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT: {
        const GstStructure* s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "level")) {
            if (const auto rms = rmsOf(s)) {
                const double db = *rms;
                // The value is copied out because the message is freed below. With the capture as
                // context, Qt discards the call if the object is destroyed first.
                QMetaObject::invokeMethod(
                    capture, [capture, db] { Q_EMIT capture->levelMeasured(db); }, Qt::QueuedConnection);
            }
        }
        break;
    }
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_EOS:
        // The device went away (unplugged, or the server ended).
        QMetaObject::invokeMethod(capture, &GstCapture::onEnded, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    // A handler that answers DROP owns the message and has to release it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void GstCapture::onEnded()
{
    // One failure can post several messages; the first clears m_live, so ended() is emitted once.
    // The pipeline itself stays until stop().
    if (!m_live)
        return;
    qCInfo(lcGstCapture) << "the microphone stopped";
    m_live = false;
    Q_EMIT ended();
}

} // namespace vemra::client::media
