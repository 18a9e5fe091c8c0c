#include "media/gst_output.h"

namespace vemra::client::media {

namespace {

// Remote voices and the mix: 16-bit mono at 48 kHz, as the receivers hand them over.
constexpr int kRate = 48000;
constexpr const char* kFormat = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

GstElement* makeElement(const char* factory, const char* name = nullptr)
{
    return gst_element_factory_make(factory, name);
}

} // namespace

// Frames pushed from a receiving thread into an app source of the output.
class OutputFeed final : public voice::PlaybackSink {
public:
    OutputFeed(std::shared_ptr<GstOutput> output, GstElement* source)
        : m_output(std::move(output))
        , m_source(GST_ELEMENT(gst_object_ref(source)))
    { }
    ~OutputFeed() override
    {
        m_output->removeSource(m_source);
        gst_object_unref(m_source);
    }
    void setOutputDevice(const std::optional<QString>& deviceId) override { m_output->setOutputDevice(deviceId); }
    void write(const QByteArray& pcm) override
    {
        GstBuffer* buffer = gst_buffer_new_memdup(pcm.constData(), gsize(pcm.size()));
        if (!stamp(buffer, pcm.size() / 2)) {
            gst_buffer_unref(buffer);
            return;
        }
        GstFlowReturn result = GST_FLOW_OK;
        g_signal_emit_by_name(m_source, "push-buffer", buffer, &result);
        gst_buffer_unref(buffer);
    }

private:
    // A voice's frames follow one another without gaps or overlaps, whatever the jitter of their
    // arrival: stamped with the moment each came in, a frame would start a little before or after
    // the end of the last, and the mixer would cut into one or leave a hole. The first frame (and
    // the first after a pause) goes just after where the mixer is now. False when the frame is dropped: before
    // the output plays, and while the voice runs too far ahead of the mixer (a burst after a stall),
    // which would otherwise stay in the delay for good.
    bool stamp(GstBuffer* buffer, qsizetype samples)
    {
        const GstClockTime now = m_output->mixPosition();
        if (!GST_CLOCK_TIME_IS_VALID(now))
            return false;
        if (GST_CLOCK_TIME_IS_VALID(m_next) && m_next > now + kAhead)
            return false;
        if (!GST_CLOCK_TIME_IS_VALID(m_next) || m_next < now)
            m_next = now + kLead;
        const GstClockTime duration = gst_util_uint64_scale(guint64(samples), GST_SECOND, kRate);
        GST_BUFFER_PTS(buffer) = m_next;
        GST_BUFFER_DURATION(buffer) = duration;
        m_next += duration;
        return true;
    }

    // A voice starts one mixer step after the mixer's place (the mixer waits its latency for the next
    // frame, so more lead would only be more delay); a frame that finds the mixer past its place
    // (after a pause, or late) starts it anew, rather than being cut, with every frame after it, at
    // the same point.
    static constexpr GstClockTime kLead = 10 * GST_MSECOND;
    static constexpr GstClockTime kAhead = 80 * GST_MSECOND;
    std::shared_ptr<GstOutput> m_output;
    GstElement* m_source;
    GstClockTime m_next = GST_CLOCK_TIME_NONE; // on the writing thread only
};

std::shared_ptr<GstOutput> GstOutput::create(const std::optional<QString>& deviceId, const char* probeName)
{
    if (!ensureGstreamer())
        return nullptr;
    std::shared_ptr<GstOutput> output(new GstOutput);
    output->m_device = deviceId;
    if (!output->build(probeName))
        return nullptr;
    return output;
}

bool GstOutput::build(const char* probeName)
{
    m_pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("vemra-output"))));
    GstElement* silence = makeElement("audiotestsrc");
    m_mixer = makeElement("audiomixer");
    GstElement* convert = makeElement("audioconvert");
    GstElement* resample = makeElement("audioresample");
    GstElement* format = makeElement("capsfilter");
    GstElement* probe = makeElement("webrtcechoprobe", probeName);
    m_sink = makeElement("pulsesink");
    for (GstElement* e : { silence, m_mixer, convert, resample, format, probe, m_sink }) {
        if (!e) {
            for (GstElement* other : { silence, m_mixer, convert, resample, format, probe, m_sink }) {
                if (other)
                    gst_object_unref(gst_object_ref_sink(other));
            }
            return false;
        }
    }
    g_object_set(silence, "wave", 4 /* silence */, "is-live", TRUE, "samplesperbuffer", 480, nullptr);
    // A voice whose next frame is a little late is waited for this long rather than cut into.
    g_object_set(m_mixer, "latency", guint64(40 * GST_MSECOND), nullptr);
    GstCaps* caps = gst_caps_from_string(kFormat);
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // Low latency keeps the probe's picture of the far end close to what the microphone hears. The
    // sink plays the mix as it comes, paced by the silent source: made to wait for each buffer's
    // moment, it holds the mixer back by the mixer's whole latency, so the mixer has given up on a
    // voice by the time it gets there and cuts a piece out of it whenever a frame comes a little late.
    g_object_set(m_sink, "buffer-time", gint64(40000), "latency-time", gint64(10000), "sync", FALSE, nullptr);
    g_object_set(m_sink, "client-name", "VEMRA", nullptr);
    if (m_device)
        g_object_set(m_sink, "device", m_device->toUtf8().constData(), nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline.get()), silence, m_mixer, convert, resample, format, probe, m_sink, nullptr);
    if (!gst_element_link_many(silence, m_mixer, convert, resample, format, probe, m_sink, nullptr))
        return false;
    // Ready: the sink has reached the server, so a missing server fails here; nothing plays yet.
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        return false;
    }
    return true;
}

void GstOutput::follow()
{
    gst_element_set_state(m_pipeline.get(), m_sources > 0 ? GST_STATE_PLAYING : GST_STATE_READY);
}

GstOutput::~GstOutput()
{
    if (m_pipeline)
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
}

bool GstOutput::addSource(GstElement* source)
{
    GstElement* convert = makeElement("audioconvert");
    GstElement* resample = makeElement("audioresample");
    gst_bin_add_many(GST_BIN(m_pipeline.get()), source, convert, resample, nullptr);
    if (!gst_element_link_many(source, convert, resample, m_mixer, nullptr))
        return false;
    std::lock_guard lock(m_sourcesLock);
    if (++m_sources == 1) {
        follow();
        return true;
    }
    for (GstElement* e : { resample, convert, source })
        gst_element_sync_state_with_parent(e);
    return true;
}

std::unique_ptr<voice::PlaybackSink> GstOutput::openPlayback()
{
    GstElement* source = makeElement("appsrc");
    if (!source)
        return nullptr;
    GstCaps* caps = gst_caps_from_string(kFormat);
    // A short queue that drops the oldest sound: a stalled output must not hold up the receiver.
    g_object_set(source, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "block", FALSE,
        "max-bytes", guint64(kRate * 2 / 5), "leaky-type", 2 /* downstream */, nullptr);
    // A live source must say how late it may be (a frame, up to its queue): without that the mixer
    // cannot set its latency, stops being live and waits for a quiet voice, holding up every other
    // sound (and the sink then finds what it finally gets late).
    g_object_set(source, "min-latency", gint64(20 * GST_MSECOND), "max-latency", gint64(200 * GST_MSECOND), nullptr);
    gst_caps_unref(caps);
    gst_object_ref(source);
    if (!addSource(source)) {
        gst_object_unref(source);
        return nullptr;
    }
    auto feed = std::make_unique<OutputFeed>(shared_from_this(), source);
    gst_object_unref(source);
    return feed;
}

void GstOutput::removeSource(GstElement* source)
{
    // The source's converter chain goes with it; the mixer releases the pad it fed.
    GstRef<GstPad> out(gst_element_get_static_pad(source, "src"));
    GstElement* convert = nullptr;
    if (GstRef<GstPad> peer { gst_pad_get_peer(out.get()) })
        convert = gst_pad_get_parent_element(peer.get());
    GstElement* resample = nullptr;
    if (convert) {
        GstRef<GstPad> convertOut(gst_element_get_static_pad(convert, "src"));
        if (GstRef<GstPad> peer { gst_pad_get_peer(convertOut.get()) })
            resample = gst_pad_get_parent_element(peer.get());
    }
    GstPad* mixerPad = nullptr;
    if (resample) {
        GstRef<GstPad> resampleOut(gst_element_get_static_pad(resample, "src"));
        mixerPad = gst_pad_get_peer(resampleOut.get());
    }
    for (GstElement* e : { source, convert, resample }) {
        if (!e)
            continue;
        gst_element_set_state(e, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline.get()), e);
    }
    if (convert)
        gst_object_unref(convert);
    if (resample)
        gst_object_unref(resample);
    if (mixerPad) {
        gst_element_release_request_pad(m_mixer, mixerPad);
        gst_object_unref(mixerPad);
    }
    std::lock_guard lock(m_sourcesLock);
    if (m_sources > 0 && --m_sources == 0)
        follow();
}

GstClockTime GstOutput::mixPosition() const
{
    gint64 position = -1;
    if (!gst_element_query_position(m_mixer, GST_FORMAT_TIME, &position) || position < 0)
        return GST_CLOCK_TIME_NONE;
    return GstClockTime(position);
}

void GstOutput::setOutputDevice(const std::optional<QString>& deviceId)
{
    if (deviceId == m_device)
        return;
    m_device = deviceId;
    // The sink opens its stream on the way up. The whole pipeline goes down with it: a sink taken down
    // alone would leave the live sources stopped on a flushing pad.
    std::lock_guard lock(m_sourcesLock);
    gst_element_set_state(m_pipeline.get(), GST_STATE_READY);
    g_object_set(m_sink, "device", m_device ? m_device->toUtf8().constData() : nullptr, nullptr);
    follow();
}

} // namespace vemra::client::media
