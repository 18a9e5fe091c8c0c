/*
 * Turns the server's signalling messages into room state and drives two WebRTC connections from
 * them. connectTo opens the signalling, the join answer creates both peers and makes the room
 * Connected, and onResponse passes messages to the handler for their kind. Descriptions and
 * candidates that the peers produce travel back over the same signalling client. The microphone
 * goes out in two steps: a track request first, then the source and an offer once the server
 * confirms the track. Endings lead to endWith, which drops the peers and the per-connection state
 * before it reports disconnected().
 */
#include "livekit_room.h"

#include <QLoggingCategory>
#include <QUuid>
#include <gst/gst.h>

Q_LOGGING_CATEGORY(lcRoom, "vemra.client.voice.room")

namespace vemra::client::livekit {

namespace {
QString text(const std::string& s)
{
    return QString::fromStdString(s);
}
std::string bytes(const QString& s)
{
    return s.toStdString();
}
} // namespace

LiveKitRoom::LiveKitRoom(
    WebRtcPeer::Config peers, std::function<QString(const QString& participantSid)> sinkFor, QObject* parent)
    : QObject(parent)
    , m_peerConfig(std::move(peers))
    , m_sinkFor(std::move(sinkFor))
{
    connect(&m_signal, &SignalClient::received, this, &LiveKitRoom::onResponse);
    // The socket's own closing carries no protocol reason, so it is reported as 0 with the text
    // the signalling client found.
    connect(&m_signal, &SignalClient::closed, this, [this](const QString& reason) { endWith(0, reason); });
}

// Destruction emits no disconnected(): the peers are destroyed before m_signal, whose destructor
// marks its closing as wanted.
LiveKitRoom::~LiveKitRoom() = default;

// Ignored unless the room is Disconnected, so a second call cannot replace a running attempt. The
// outcome comes later, as connected() after the join or as disconnected().
void LiveKitRoom::connectTo(const QUrl& url, const QString& token)
{
    if (m_state != State::Disconnected)
        return;
    // Set before opening, because endWith ignores a Disconnected room and a refused connection
    // would then go unreported.
    setState(State::Connecting);
    m_signal.open(url, token);
}

void LiveKitRoom::disconnectFromRoom()
{
    if (m_state == State::Disconnected)
        return;
    ::livekit::SignalRequest leave;
    // The leave goes out before the close, since send() drops requests once the socket is not
    // open.
    leave.mutable_leave()->set_reason(::livekit::CLIENT_INITIATED);
    m_signal.send(leave);
    m_signal.close();
    // close() silences the client's closed signal, so the ending has to be reported from here.
    endWith(::livekit::CLIENT_INITIATED, QString());
}

// True means that the track was asked for; localTrackPublished() tells later that the source is in
// place. `error` is written when the room is not connected and must not be null.
bool LiveKitRoom::publishMicrophone(const QString& source, QString* error)
{
    if (m_state != State::Connected || !m_publisher) {
        *error = QStringLiteral("the room is not connected");
        return false;
    }
    if (!m_microphoneCid.isEmpty())
        return true; // asked for already
    // Kept because the pipeline is built in onTrackPublished, after the server's answer.
    m_pendingSource = source;
    // The id lets onTrackPublished match the server's answer to this request. Until endWith clears
    // it, it also turns repeated calls into no-ops.
    m_microphoneCid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ::livekit::SignalRequest request;
    auto* track = request.mutable_add_track();
    track->set_cid(bytes(m_microphoneCid));
    track->set_name("microphone");
    track->set_type(::livekit::AUDIO);
    track->set_source(::livekit::MICROPHONE);
    // A mute chosen before publishing reaches the server with the request itself.
    track->set_muted(m_microphoneMuted);
    m_signal.send(request);
    return true;
}

// The flag is kept even without a connection and survives endWith, so it also applies to a
// microphone published later. With a publisher the local sound is silenced too, and with a known
// track sid the server is told.
void LiveKitRoom::setMicrophoneMuted(bool muted)
{
    m_microphoneMuted = muted;
    if (m_publisher)
        m_publisher->setSendingMuted(muted);
    if (m_microphoneSid.isEmpty())
        return;
    ::livekit::SignalRequest request;
    request.mutable_mute()->set_sid(bytes(m_microphoneSid));
    request.mutable_mute()->set_muted(muted);
    m_signal.send(request);
}

void LiveKitRoom::onResponse(const ::livekit::SignalResponse& response)
{
    switch (response.message_case()) {
    case ::livekit::SignalResponse::kJoin:
        onJoin(response.join());
        break;
    case ::livekit::SignalResponse::kAnswer:
        // The server answers the publisher's offers and makes the subscriber's. Neither peer
        // exists before the join or after the end, and a description arriving then is skipped.
        if (m_publisher)
            m_publisher->setRemoteDescription(QStringLiteral("answer"), text(response.answer().sdp()));
        break;
    case ::livekit::SignalResponse::kOffer:
        if (m_subscriber)
            m_subscriber->setRemoteDescription(QStringLiteral("offer"), text(response.offer().sdp()));
        break;
    case ::livekit::SignalResponse::kTrickle:
        onTrickle(response.trickle());
        break;
    case ::livekit::SignalResponse::kUpdate:
        onParticipants(response.update().participants(), true);
        break;
    case ::livekit::SignalResponse::kTrackPublished:
        onTrackPublished(response.track_published());
        break;
    case ::livekit::SignalResponse::kSpeakersChanged:
        onSpeakers(response.speakers_changed());
        break;
    case ::livekit::SignalResponse::kLeave:
        // Closed before endWith, because a slot on disconnected() may call connectTo again, and a
        // later close would hit that new connection.
        m_signal.close();
        endWith(response.leave().reason(), QString());
        break;
    default:
        break; // pongs, token refreshes and the rest change nothing here
    }
}

void LiveKitRoom::onJoin(const ::livekit::JoinResponse& join)
{
    // The own sid has to be known before onParticipants runs, which uses it to leave this client
    // out of the remote list.
    m_local.sid = text(join.participant().sid());
    m_local.identity = text(join.participant().identity());
    m_local.name = text(join.participant().name());
    m_publisher = makePeer(::livekit::PUBLISHER);
    m_subscriber = makePeer(::livekit::SUBSCRIBER);
    // The room needs both directions, so one peer that fails to start ends the whole connect
    // attempt.
    if (!m_publisher || !m_subscriber) {
        m_signal.close();
        endWith(::livekit::JOIN_FAILURE, QStringLiteral("WebRTC is not available"));
        return;
    }
    // Those already present are stored without participantConnected(); the owner can read them
    // from remoteParticipants() when connected() arrives.
    onParticipants(join.other_participants(), false);
    setState(State::Connected);
    Q_EMIT connected();
}

// Returns null when the peer does not start. Connecting its signals after start() loses nothing,
// as the peer posts its GStreamer events through its own thread's event queue.
std::unique_ptr<WebRtcPeer> LiveKitRoom::makePeer(::livekit::SignalTarget target)
{
    auto peer = std::make_unique<WebRtcPeer>(m_peerConfig);
    QString error;
    if (!peer->start(&error)) {
        qCWarning(lcRoom) << "no peer connection:" << error;
        return nullptr;
    }
    WebRtcPeer* raw = peer.get();
    connect(raw, &WebRtcPeer::localCandidate, this,
        [this, target](
            int mline, const QString& mid, const QString& candidate) { sendCandidate(target, mline, mid, candidate); });
    if (target == ::livekit::PUBLISHER) {
        connect(raw, &WebRtcPeer::offerReady, this, [this](const QString& sdp) { sendDescription(true, sdp); });
    } else {
        connect(raw, &WebRtcPeer::answerReady, this, [this](const QString& sdp) { sendDescription(false, sdp); });
        // The factory runs on a streaming thread, so it holds its own copy of m_sinkFor instead of
        // reaching through `this`. It is given the part before the bar: "PA_1|TR_2" becomes
        // "PA_1".
        raw->setSinkFactory([sinkFor = m_sinkFor](
                                const QString& streamId) { return sinkFor(streamId.section(QLatin1Char('|'), 0, 0)); });
        connect(raw, &WebRtcPeer::remoteAudioAdded, this, [this](const QString& streamId) {
            // Stored before the signal, so that a slot on trackSubscribed() can already set the
            // participant's volume.
            m_streamOf.insert(streamId.section(QLatin1Char('|'), 0, 0), streamId);
            Q_EMIT trackSubscribed(identityOfStream(streamId), streamId.section(QLatin1Char('|'), 0, 0));
        });
    }
    connect(raw, &WebRtcPeer::stateChanged, this, [this, target](WebRtcPeer::State state) {
        qCDebug(lcRoom) << m_local.identity << (target == ::livekit::PUBLISHER ? "publisher" : "subscriber") << state;
    });
    connect(raw, &WebRtcPeer::failed, this, [](const QString& reason) { qCWarning(lcRoom) << "peer:" << reason; });
    return peer;
}

void LiveKitRoom::onParticipants(
    const google::protobuf::RepeatedPtrField<::livekit::ParticipantInfo>& list, bool announce)
{
    for (const ::livekit::ParticipantInfo& info : list) {
        const QString sid = text(info.sid());
        if (sid == m_local.sid)
            continue;
        // A departure is an update with state DISCONNECTED; one for an unknown sid is passed over.
        if (info.state() == ::livekit::ParticipantInfo::DISCONNECTED) {
            const auto gone = m_remote.find(sid);
            if (gone == m_remote.end())
                continue;
            // Copied out first, since erase destroys the entry the signal still needs the identity
            // from.
            const QString identity = gone->identity;
            m_remote.erase(gone);
            Q_EMIT participantDisconnected(identity);
            continue;
        }
        // Has to be asked before operator[], which inserts a missing entry.
        const bool isNew = !m_remote.contains(sid);
        Participant& p = m_remote[sid];
        p.sid = sid;
        p.identity = text(info.identity());
        p.name = text(info.name());
        p.metadata = text(info.metadata());
        // An update describes the participant's tracks afresh, so the sid is cleared first and
        // stays empty when no microphone track is listed. Screen sound is also AUDIO and is told
        // apart by its source.
        p.audioTrackSid.clear();
        for (const ::livekit::TrackInfo& track : info.tracks()) {
            if (track.type() == ::livekit::AUDIO && track.source() != ::livekit::SCREEN_SHARE_AUDIO) {
                p.audioTrackSid = text(track.sid());
                p.audioMuted = track.muted();
            }
        }
        if (isNew && announce)
            Q_EMIT participantConnected(p.identity);
    }
}

void LiveKitRoom::onTrackPublished(const ::livekit::TrackPublishedResponse& published)
{
    // Answers to other requests carry another cid and are ignored.
    if (text(published.cid()) != m_microphoneCid || !m_publisher)
        return;
    m_microphoneSid = text(published.track().sid());
    QString error;
    if (!m_publisher->addAudioSource(m_pendingSource, &error)) {
        qCWarning(lcRoom) << "microphone not published:" << error;
        return;
    }
    // The mute needs the element that addAudioSource just made, and the offer must follow the
    // source to contain its audio section.
    m_publisher->setSendingMuted(m_microphoneMuted);
    m_publisher->createOffer();
    Q_EMIT localTrackPublished();
}

void LiveKitRoom::onTrickle(const ::livekit::TrickleRequest& trickle)
{
    int mline = 0;
    QString candidate;
    if (!candidateFromJson(text(trickle.candidateinit()), &mline, &candidate))
        return;
    // Both connections gather candidates separately, so the target decides which peer gets this
    // one.
    WebRtcPeer* peer = trickle.target() == ::livekit::SUBSCRIBER ? m_subscriber.get() : m_publisher.get();
    if (peer)
        peer->addRemoteCandidate(mline, candidate);
}

void LiveKitRoom::onSpeakers(const ::livekit::SpeakersChanged& changed)
{
    QStringList speakers;
    for (const ::livekit::SpeakerInfo& speaker : changed.speakers()) {
        if (!speaker.active())
            continue;
        const QString sid = text(speaker.sid());
        if (sid == m_local.sid)
            speakers << m_local.identity;
        else if (const auto p = m_remote.constFind(sid); p != m_remote.cend())
            speakers << p->identity;
    }
    // A change lists only who changed: keep the others as they were.
    QStringList now = m_speakers;
    // Listed speakers are taken out and the active ones appended. With A and B speaking, a change
    // listing B as inactive and C as active leaves A, then gives A, C.
    for (const ::livekit::SpeakerInfo& speaker : changed.speakers()) {
        const QString sid = text(speaker.sid());
        const QString identity = sid == m_local.sid ? m_local.identity : m_remote.value(sid).identity;
        now.removeAll(identity);
    }
    now << speakers;
    if (now == m_speakers)
        return;
    m_speakers = now;
    Q_EMIT activeSpeakersChanged(now);
}

void LiveKitRoom::sendDescription(bool offer, const QString& sdp)
{
    ::livekit::SignalRequest request;
    ::livekit::SessionDescription* description = offer ? request.mutable_offer() : request.mutable_answer();
    description->set_type(offer ? "offer" : "answer");
    description->set_sdp(bytes(sdp));
    m_signal.send(request);
}

void LiveKitRoom::sendCandidate(::livekit::SignalTarget target, int mline, const QString& mid, const QString& candidate)
{
    ::livekit::SignalRequest request;
    request.mutable_trickle()->set_candidateinit(bytes(candidateToJson(mline, mid, candidate)));
    request.mutable_trickle()->set_target(target);
    m_signal.send(request);
}

void LiveKitRoom::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

// The one way to Disconnected. The state check makes it report an ending once, however many causes
// arrive.
void LiveKitRoom::endWith(int reason, const QString& text)
{
    if (m_state == State::Disconnected)
        return;
    // Everything is cleared before the signals, so a slot sees an empty room and may connect again
    // at once.
    m_publisher.reset();
    m_subscriber.reset();
    m_remote.clear();
    m_streamOf.clear();
    m_speakers.clear();
    m_microphoneCid.clear();
    m_microphoneSid.clear();
    setState(State::Disconnected);
    Q_EMIT disconnected(reason, text);
}

// Goes from identity to sid, from sid to stream id, and from there to the sink's element. The
// volume is not remembered, so after false the caller has to set it again once the stream plays.
bool LiveKitRoom::setParticipantVolume(const QString& identity, double volume)
{
    QString streamId;
    for (const Participant& p : std::as_const(m_remote)) {
        if (p.identity == identity)
            streamId = m_streamOf.value(p.sid);
    }
    GstElement* stage
        = m_subscriber && !streamId.isEmpty() ? m_subscriber->sinkElement(streamId, QStringLiteral("volume")) : nullptr;
    if (!stage)
        return false;
    g_object_set(stage, "volume", volume, nullptr);
    // sinkElement hands over a reference, which is given back here.
    gst_object_unref(stage);
    return true;
}

QString LiveKitRoom::identityOfStream(const QString& streamId) const
{
    // The server names a forwarded stream "<participant sid>|<track sid>".
    return m_remote.value(streamId.section(QLatin1Char('|'), 0, 0)).identity;
}

} // namespace vemra::client::livekit
