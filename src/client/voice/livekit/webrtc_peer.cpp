/*
 * Wraps one webrtcbin pipeline: it sends an audio source, plays incoming audio through sinks, and
 * exchanges descriptions and candidates as text. start() has to succeed before the other
 * operations that use the pipeline. GStreamer calls back on its own threads, and most callbacks
 * post their facts to the peer's thread, where the signals are emitted. Incoming pads are the
 * exception, linked directly on the streaming thread. m_lock therefore guards what both sides use:
 * the remote description, the sinks and the per-stream counters.
 */
#include "webrtc_peer.h"

#define GST_USE_UNSTABLE_API
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gst/gst.h>
#include <gst/rtp/rtp.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

Q_LOGGING_CATEGORY(lcPeer, "vemra.client.voice.peer")

namespace vemra::client::livekit {

namespace {

// Used for the payloader, the caps filter behind it and the offered caps; they must agree, or the
// stream cannot negotiate.
constexpr int kOpusPayload = 111;
// The id in the offered extmap and on the payloader's extension must be the same, because
// receivers find the level in a packet by this number.
constexpr int kAudioLevelId = 1;
constexpr char kAudioLevelUri[] = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";

QString sdpText(const GstWebRTCSessionDescription* description)
{
    // The text is allocated by GStreamer and freed here once the QString has its copy.
    gchar* text = gst_sdp_message_as_text(description->sdp);
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// A value outside the listed ones counts as New.
WebRtcPeer::State stateOf(GstWebRTCPeerConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return WebRtcPeer::State::New;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return WebRtcPeer::State::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return WebRtcPeer::State::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return WebRtcPeer::State::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return WebRtcPeer::State::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return WebRtcPeer::State::Closed;
    }
    return WebRtcPeer::State::New;
}

// Runs `job` on the peer's thread, unless the peer is gone by then.
template <class Job> void onPeerThread(WebRtcPeer* peer, Job job)
{
    // Queued even when the caller is already on the peer's thread, so slots do not run inside a
    // GStreamer callback.
    QMetaObject::invokeMethod(
        peer,
        [peer = QPointer<WebRtcPeer>(peer), job = std::move(job)]() mutable {
            if (peer)
                job(peer.data());
        },
        Qt::QueuedConnection);
}

} // namespace

// GStreamer's callbacks, on its threads: each hands its facts to the peer's thread.
struct WebRtcPeer::Callbacks {
    static void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer self)
    {
        // The candidate's characters belong to the signal emission, so they are copied before the
        // job is posted.
        onPeerThread(static_cast<WebRtcPeer*>(self),
            [mline, text = QString::fromUtf8(candidate)](WebRtcPeer* peer) { peer->onCandidate(int(mline), text); });
    }

    static void onStateNotify(GstElement* webrtc, GParamSpec*, gpointer self)
    {
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "connection-state", &state, nullptr);
        onPeerThread(static_cast<WebRtcPeer*>(self), [state](WebRtcPeer* peer) {
            const State now = stateOf(state);
            // Compared on the peer's thread, where m_state is also written. Two notifications that
            // read the same state lead to one signal.
            if (now == peer->m_state)
                return;
            peer->m_state = now;
            Q_EMIT peer->stateChanged(now);
        });
    }

    // On a streaming thread: the pad must be linked before this returns, or its first data finds
    // no peer and the stream stops for good.
    static void onPadAdded(GstElement*, GstPad* pad, gpointer self)
    {
        // The pad requested in addAudioSource is a sink pad and is announced here as well; remote
        // media comes from source pads.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        auto* peer = static_cast<WebRtcPeer*>(self);
        const QString streamId = peer->linkIncomingPad(pad);
        // The id is null when linking failed or the remote description names no stream for the
        // pad; neither case is announced.
        if (!streamId.isNull())
            onPeerThread(peer, [streamId](WebRtcPeer* p) { Q_EMIT p->remoteAudioAdded(streamId); });
    }

    // The promise of create-offer / create-answer: set the description as ours, then tell it.
    static void onDescriptionCreated(GstPromise* promise, gpointer data)
    {
        // createOffer and onRemoteOfferSet allocate this pair and hand it over; it is freed here
        // before any early return.
        auto* context = static_cast<std::pair<WebRtcPeer*, bool>*>(data);
        WebRtcPeer* self = context->first;
        const bool offer = context->second;
        delete context;
        if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
            gst_promise_unref(promise);
            return;
        }
        const GstStructure* reply = gst_promise_get_reply(promise);
        GstWebRTCSessionDescription* description = nullptr;
        // gst_structure_get gives an own copy of the description, so the promise and its reply may
        // go before it is used.
        gst_structure_get(
            reply, offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        gst_promise_unref(promise);
        if (!description) {
            onPeerThread(self, [offer](WebRtcPeer* peer) {
                Q_EMIT peer->failed(offer ? QStringLiteral("no offer made") : QStringLiteral("no answer made"));
            });
            return;
        }
        // Handed to webrtcbin before the text is passed on, so the other side's response cannot
        // overtake it.
        g_signal_emit_by_name(self->m_webrtc, "set-local-description", description, nullptr);
        const QString sdp = sdpText(description);
        gst_webrtc_session_description_free(description);
        onPeerThread(self, [offer, sdp](WebRtcPeer* peer) { peer->onLocalDescription(offer, sdp); });
    }

    // The remote offer is set: make the answer.
    static void onRemoteOfferSet(GstPromise* promise, gpointer self)
    {
        gst_promise_unref(promise);
        auto* peer = static_cast<WebRtcPeer*>(self);
        // The false marks an answer: the shared handler then reads the "answer" field and the
        // result ends in answerReady().
        GstPromise* answer = gst_promise_new_with_change_func(
            onDescriptionCreated, new std::pair<WebRtcPeer*, bool>(peer, false), nullptr);
        g_signal_emit_by_name(peer->m_webrtc, "create-answer", nullptr, answer);
    }

    // Runs from the GLib main loop that the watch is attached to, not on a streaming thread, so it
    // emits directly. Returning TRUE keeps the watch for later messages.
    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer self)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = QString::fromUtf8(error ? error->message : "unknown error");
            g_clear_error(&error);
            qCWarning(lcPeer) << "pipeline error:" << text;
            Q_EMIT static_cast<WebRtcPeer*>(self)->failed(text);
        }
        return TRUE;
    }
};

WebRtcPeer::WebRtcPeer(Config config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
{ }

// The order matters. The watch goes first so that no message reaches a dying peer, and the
// handlers are disconnected before the state change, which would trigger them. The pipeline must
// be in the NULL state before its last reference goes, and it must stop while m_bytesReceived
// still exists, since the pad probes write to it.
WebRtcPeer::~WebRtcPeer()
{
    if (m_busWatch)
        g_source_remove(m_busWatch);
    // An own reference from addAudioSource, separate from the one its bin holds.
    if (m_sending)
        gst_object_unref(m_sending);
    if (m_pipeline) {
        g_signal_handlers_disconnect_by_data(m_webrtc, this);
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
}

// Builds the pipeline and sets it playing with webrtcbin alone in it; sources and sinks are added
// while it runs. On false `error` holds the reason.
bool WebRtcPeer::start(QString* error)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    m_pipeline = gst_pipeline_new(nullptr);
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!m_webrtc) {
        *error = QStringLiteral("GStreamer has no webrtcbin (gstreamer1.0-plugins-bad, gstreamer1.0-nice)");
        gst_object_unref(m_pipeline);
        // Nulled so that the destructor skips the part that needs m_webrtc.
        m_pipeline = nullptr;
        return false;
    }
    // The pipeline owns webrtcbin from here on; m_webrtc is a borrowed pointer.
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    // Max-bundle puts all media on one transport. The latency is the jitter buffer's, in
    // milliseconds: more of it rides out network jitter but delays the sound.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
        guint(m_config.jitterLatencyMs), nullptr);
    if (!m_config.stunServer.isEmpty())
        g_object_set(m_webrtc, "stun-server", m_config.stunServer.toUtf8().constData(), nullptr);
    for (const QString& turn : std::as_const(m_config.turnServers)) {
        // The signal returns a boolean, so the emission needs a place to write it.
        gboolean added = FALSE;
        g_signal_emit_by_name(m_webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
    }
    // With no addresses given, the ICE agent finds the local ones itself.
    if (!m_config.localAddresses.isEmpty()) {
        GstWebRTCICE* ice = nullptr;
        g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
        for (const QString& address : std::as_const(m_config.localAddresses)) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
        }
        if (ice)
            gst_object_unref(ice);
    }
    // Connected before the pipeline plays, so that no early event is missed.
    g_signal_connect(m_webrtc, "on-ice-candidate", G_CALLBACK(Callbacks::onIceCandidate), this);
    g_signal_connect(m_webrtc, "notify::connection-state", G_CALLBACK(Callbacks::onStateNotify), this);
    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(Callbacks::onPadAdded), this);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    m_busWatch = gst_bus_add_watch(bus, Callbacks::onBusMessage, this);
    gst_object_unref(bus);
    // On failure the pipeline is kept and the destructor releases it.
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = QStringLiteral("the WebRTC pipeline did not start");
        return false;
    }
    return true;
}

// Adds the source, encoder and payloader as one bin to the running pipeline and links it to a new
// webrtcbin pad. False comes with a reason in `error`. The connection sends nothing until an offer
// made afterwards has been answered.
bool WebRtcPeer::addAudioSource(const QString& source, QString* error)
{
    // The stream's SSRC is chosen here and named in the caps, so that the offer announces it and the
    // media server can tell this stream's packets from the start. Each packet carries the sound's
    // level (measured before encoding), from which the server tells who is speaking.
    const quint32 ssrc = QRandomGenerator::global()->bounded(1u, 0xFFFFFFF0u);
    // The random range gives 1 to 0xFFFFFFEF, so never 0. The same SSRC goes to the payloader
    // below, as its output has to pass a filter with these caps.
    const QString rtpCaps
        = QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=%1,ssrc=(uint)%2")
              .arg(kOpusPayload)
              .arg(ssrc);
    // The offer announces the extension as the payloader describes it (with voice activity).
    const QString offeredCaps = rtpCaps
        + QStringLiteral(",extmap-%1=(string)< \"\", \"%2\", \"vad=on\" >")
              .arg(kAudioLevelId)
              .arg(QLatin1String(kAudioLevelUri));
    // The mute stage sits before the level meter, so a muted microphone also reports silence to
    // the server. A 20 ms frame at 32000 bit/s averages 640 bits, or 80 bytes of Opus. The arg()
    // calls bind to the literal alone, so a percent sign in `source` is left as it is.
    const QString description = source
        + QStringLiteral(" ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1"
                         " ! volume name=sending ! level audio-level-meta=true post-messages=false ! opusenc "
                         "bitrate=32000 frame-size=20"
                         " ! rtpopuspay name=payloader pt=%1 ssrc=%2 ! capsfilter caps=\"%3\"")
              .arg(kOpusPayload)
              .arg(ssrc)
              .arg(rtpCaps);
    GError* parseError = nullptr;
    // TRUE exposes the unlinked end of the chain as the bin's "src" pad, which is fetched by that
    // name below.
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &parseError);
    if (!bin) {
        *error = QString::fromUtf8(parseError ? parseError->message : "bad source");
        g_clear_error(&parseError);
        return false;
    }
    // The extension is optional: without its plugin the microphone is still sent, but packets
    // carry no level. Its id has to be set before it is added.
    if (GstElement* level = gst_element_factory_make("rtphdrextclientaudiolevel", nullptr)) {
        GstElement* payloader = gst_bin_get_by_name(GST_BIN(bin), "payloader");
        gst_rtp_header_extension_set_id(GST_RTP_HEADER_EXTENSION(level), kAudioLevelId);
        g_signal_emit_by_name(payloader, "add-extension", level);
        gst_object_unref(payloader);
    }
    gst_bin_add(GST_BIN(m_pipeline), bin);
    // Holds a reference until the destructor, so setSendingMuted needs no search.
    m_sending = gst_bin_get_by_name(GST_BIN(bin), "sending");
    GstPad* out = gst_element_get_static_pad(bin, "src");
    GstPad* in = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    // Failure is remembered instead of returned at once, so that the references below are still
    // released.
    const bool linked = gst_pad_link(out, in) == GST_PAD_LINK_OK;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(in, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        // The offer can then be made before the first buffer has told webrtcbin the stream's format.
        GstCaps* caps = gst_caps_from_string(offeredCaps.toUtf8().constData());
        // Send-only, as no audio is expected back on this section.
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences", caps,
            nullptr);
        gst_caps_unref(caps);
        gst_object_unref(transceiver);
    }
    gst_object_unref(out);
    gst_object_unref(in);
    // The pipeline already plays while a new bin starts in the NULL state, so it has to be brought
    // along. Linking comes first, so the first buffers find a peer.
    gst_element_sync_state_with_parent(bin);
    if (!linked)
        *error = QStringLiteral("the audio source does not fit the peer connection");
    return linked;
}

// Returns at once; the result arrives as offerReady() or failed(). The handler frees the pair, in
// which true marks an offer.
void WebRtcPeer::createOffer()
{
    GstPromise* promise = gst_promise_new_with_change_func(
        Callbacks::onDescriptionCreated, new std::pair<WebRtcPeer*, bool>(this, true), nullptr);
    g_signal_emit_by_name(m_webrtc, "create-offer", nullptr, promise);
}

void WebRtcPeer::setRemoteDescription(const QString& type, const QString& sdp)
{
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray text = sdp.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()), guint(text.size()), message)
        != GST_SDP_OK) {
        // The message still belongs to this method here; after a good parse the description made
        // below takes it over and frees it.
        gst_sdp_message_free(message);
        Q_EMIT failed(QStringLiteral("the remote description does not parse"));
        return;
    }
    {
        // Stored before webrtcbin gets the description, because a pad may then appear on a
        // streaming thread and look up its stream id in this text.
        QMutexLocker lock(&m_lock);
        m_remoteSdp = sdp;
    }
    const bool offer = type == QLatin1String("offer");
    GstWebRTCSessionDescription* description
        = gst_webrtc_session_description_new(offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    // An offer needs an answer once it is applied, so its promise continues in onRemoteOfferSet.
    // An answer needs no next step and gets no promise.
    GstPromise* promise
        = offer ? gst_promise_new_with_change_func(Callbacks::onRemoteOfferSet, this, nullptr) : nullptr;
    g_signal_emit_by_name(m_webrtc, "set-remote-description", description, promise);
    gst_webrtc_session_description_free(description);
}

void WebRtcPeer::addRemoteCandidate(int mlineIndex, const QString& candidate)
{
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mlineIndex), candidate.toUtf8().constData());
}

quint64 WebRtcPeer::bytesReceived() const
{
    return m_bytesReceived.load();
}

quint64 WebRtcPeer::bytesReceived(const QString& streamId) const
{
    // The lock covers the table; the counter itself is atomic and written by the pad probe without
    // the lock. An unknown stream counts as 0.
    QMutexLocker lock(&m_lock);
    const auto counter = m_streamBytes.value(streamId);
    return counter ? counter->load() : 0;
}

// Searches nested bins too, so it finds elements inside the added source. The caller has to unref
// the result, which is null before start() or for an unknown name.
GstElement* WebRtcPeer::element(const QString& name) const
{
    return m_pipeline ? gst_bin_get_by_name(GST_BIN(m_pipeline), name.toUtf8().constData()) : nullptr;
}

void WebRtcPeer::setSendingMuted(bool muted)
{
    // Without a source there is nothing to mute and the value is not kept, so it has to be set
    // again after addAudioSource.
    if (m_sending)
        g_object_set(m_sending, "mute", gboolean(muted), nullptr);
}

GstElement* WebRtcPeer::sinkElement(const QString& streamId, const QString& name) const
{
    // Searches one stream's bin, since sinks made from the same description repeat their element
    // names. The lock keeps linkIncomingPad from changing the table meanwhile.
    QMutexLocker lock(&m_lock);
    GstElement* bin = m_sinks.value(streamId);
    return bin ? gst_bin_get_by_name(GST_BIN(bin), name.toUtf8().constData()) : nullptr;
}

void WebRtcPeer::onLocalDescription(bool offer, const QString& sdp)
{
    // Stored before the signals, because midOfLine reads it to name the section of each local
    // candidate.
    m_localSdp = sdp;
    if (offer)
        Q_EMIT offerReady(sdp);
    else
        Q_EMIT answerReady(sdp);
}

void WebRtcPeer::onCandidate(int mlineIndex, const QString& candidate)
{
    Q_EMIT localCandidate(mlineIndex, midOfLine(mlineIndex), candidate);
}

// Runs on the streaming thread that added the pad. It finds the stream id through the
// transceiver's mid, builds a decoding bin with the owner's sink and links it. Returns a null id
// when the bin cannot be built or linked.
QString WebRtcPeer::linkIncomingPad(GstPad* pad)
{
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    QString mid;
    if (transceiver) {
        gchar* text = nullptr;
        g_object_get(transceiver, "mid", &text, nullptr);
        mid = QString::fromUtf8(text);
        g_free(text);
        gst_object_unref(transceiver);
    }
    // Held until the return, also while the sink factory runs, so a factory should keep away from
    // the methods here that take this lock.
    QMutexLocker lock(&m_lock);
    const QString streamId = streamIdOfMid(mid);
    // Without a factory the sound is decoded and discarded.
    const QString sink = m_sinkFactory ? m_sinkFactory(streamId) : QStringLiteral("fakesink");
    // The queue gives decoding and playback a thread of their own, so they do not hold up
    // webrtcbin's. With plc the decoder fills in for lost packets.
    const QString description
        = QStringLiteral("queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! ") + sink;
    GError* parseError = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &parseError);
    if (!bin) {
        qCWarning(lcPeer) << "no sink for" << streamId << (parseError ? parseError->message : "");
        g_clear_error(&parseError);
        return {};
    }
    gst_bin_add(GST_BIN(m_pipeline), bin);
    GstPad* in = gst_element_get_static_pad(bin, "sink");
    // Count what arrives, in all and per stream, for the health check.
    struct Counters {
        std::atomic<quint64>* total;
        std::shared_ptr<std::atomic<quint64>> stream;
    };
    // Shared by the table and the probe, so the counter outlives whichever lets go first.
    auto streamBytes = std::make_shared<std::atomic<quint64>>(0);
    m_streamBytes.insert(streamId, streamBytes);
    // Set before linking, so the first packet counts too. It sits ahead of the depayloader and
    // therefore counts whole RTP packets, headers included. GStreamer runs the last function when
    // the probe goes, which frees the counters.
    gst_pad_add_probe(
        in, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            const gsize size = gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
            auto* counters = static_cast<Counters*>(data);
            counters->total->fetch_add(size);
            counters->stream->fetch_add(size);
            return GST_PAD_PROBE_OK;
        },
        new Counters { &m_bytesReceived, streamBytes }, [](gpointer data) { delete static_cast<Counters*>(data); });
    const bool linked = gst_pad_link(pad, in) == GST_PAD_LINK_OK;
    gst_object_unref(in);
    // Brings the new bin from NULL to the pipeline's state; until then its pad refuses data.
    gst_element_sync_state_with_parent(bin);
    if (!linked) {
        qCWarning(lcPeer) << "could not play the stream" << streamId;
        return {};
    }
    // Entered after a successful link, so sinkElement does not offer a stream that cannot play.
    // The pointer is borrowed from the pipeline.
    m_sinks.insert(streamId, bin);
    return streamId;
}

// Counts "m=" lines from 0 and returns the mid of the wanted section. For index 0 with "m=audio
// ..." followed by "a=mid:audio0" that is "audio0"; without such a line it is the index as text,
// "0".
QString WebRtcPeer::midOfLine(int mlineIndex) const
{
    int line = -1;
    for (const QString& raw : m_localSdp.split(QLatin1Char('\n'))) {
        const QString text = raw.trimmed();
        if (text.startsWith(QLatin1String("m=")))
            ++line;
        else if (line == mlineIndex && text.startsWith(QLatin1String("a=mid:")))
            return text.mid(6);
    }
    return QString::number(mlineIndex);
}

// Finds the section with this mid in the remote description and returns the first word of its
// msid: "a=msid:PA_1|TR_2 x" gives "PA_1|TR_2". Callers must hold m_lock.
QString WebRtcPeer::streamIdOfMid(const QString& mid) const
{
    QString sectionMid;
    QString msid;
    for (const QString& raw : m_remoteSdp.split(QLatin1Char('\n'))) {
        const QString text = raw.trimmed();
        if (text.startsWith(QLatin1String("m="))) {
            // A section is judged when the next one starts, because its mid and msid lines may
            // come in either order. The last section has no successor and is judged after the
            // loop.
            if (sectionMid == mid && !msid.isEmpty())
                return msid;
            sectionMid.clear();
            msid.clear();
        } else if (text.startsWith(QLatin1String("a=mid:"))) {
            sectionMid = text.mid(6);
        } else if (text.startsWith(QLatin1String("a=msid:"))) {
            msid = text.mid(7).section(QLatin1Char(' '), 0, 0);
        }
    }
    return sectionMid == mid ? msid : QString();
}

// Uses the field names of the browsers' ICE candidate object, which candidateFromJson reads back.
QString candidateToJson(int mlineIndex, const QString& mid, const QString& candidate)
{
    const QJsonObject init { { QStringLiteral("candidate"), candidate }, { QStringLiteral("sdpMid"), mid },
        { QStringLiteral("sdpMLineIndex"), mlineIndex } };
    return QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact));
}

// False when there is no candidate text, which covers broken JSON as well as an empty candidate. A
// missing line index becomes 0.
bool candidateFromJson(const QString& json, int* mlineIndex, QString* candidate)
{
    const QJsonObject init = QJsonDocument::fromJson(json.toUtf8()).object();
    *candidate = init.value(QLatin1String("candidate")).toString();
    // Accepts a candidate written as an SDP line: "a=candidate:1 ..." becomes "candidate:1 ...".
    if (candidate->startsWith(QLatin1String("a=")))
        *candidate = candidate->mid(2);
    *mlineIndex = init.value(QLatin1String("sdpMLineIndex")).toInt(0);
    return !candidate->isEmpty();
}

} // namespace vemra::client::livekit
