/*
 * Carries a voice call over a LiveKitRoom behind the voice::MediaRoom interface. Outgoing sound
 * runs from the track's frame sink through a MicrophoneFeed into a GStreamer app source; incoming
 * sound runs from an app sink per participant into a PlaybackSink supplied by the client. The
 * room's signals drive the rest: they complete pending connect and publish calls, link voices and
 * trigger cleanup. connect() comes first and works once per object, and publishing needs a
 * connected room. Sound crosses media threads, so the feed is locked and the playback sinks are
 * shared.
 */
#include "livekit_media_room.h"

#include "livekit_room.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <mutex>

Q_LOGGING_CATEGORY(lcMediaRoom, "vemra.client.voice.mediaroom")

namespace vemra::client::livekit {

using voice::DisconnectReason;
using voice::MediaRoomState;
using voice::TrackKind;
using voice::TrackSource;

namespace {

constexpr char kFeedName[] = "microphone-feed";
constexpr char kPcmCaps[] = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

// The published microphone's app source, fed from the send stream's media thread; it may be
// detached (the room ended) at any moment.
class MicrophoneFeed {
public:
    ~MicrophoneFeed() { detach(); }
    // Takes over the caller's reference to `source` and releases the one held before. Null leaves
    // the feed empty, which is how detach() works.
    void attach(GstElement* source)
    {
        std::lock_guard lock(m_lock);
        if (m_source)
            gst_object_unref(m_source);
        m_source = source;
    }
    void detach() { attach(nullptr); }
    void push(const QByteArray& pcm)
    {
        // Held through the whole push, so detach() on another thread waits and cannot release the
        // source while a buffer is going into it.
        std::lock_guard lock(m_lock);
        // Frames that arrive before the source is attached, or after it is detached, are dropped.
        if (!m_source)
            return;
        // The samples are copied, so the buffer does not depend on `pcm` after this call.
        GstBuffer* buffer = gst_buffer_new_memdup(pcm.constData(), gsize(pcm.size()));
        GstFlowReturn result = GST_FLOW_OK;
        g_signal_emit_by_name(m_source, "push-buffer", buffer, &result);
        // The "push-buffer" action signal does not take ownership of the buffer, unlike
        // gst_app_src_push_buffer(), so our reference has to be released here.
        gst_buffer_unref(buffer);
    }

private:
    std::mutex m_lock;
    GstElement* m_source = nullptr;
};

// The ICE agent gathers on loopback alone for a media server on this machine: nothing else can
// reach it, and no traffic leaves the machine for it.
QStringList localAddressesFor(const QUrl& url)
{
    const QString host = url.host();
    // QHostAddress parses only literal addresses and does no lookup, so a host name other than
    // "localhost" is not loopback here. The empty list leaves gathering unrestricted by this
    // function.
    if (host == QLatin1String("localhost") || QHostAddress(host).isLoopback())
        return { QStringLiteral("127.0.0.1") };
    return {};
}

WebRtcPeer::Config peerConfigFor(const QUrl& url, const voice::IceServerList& servers)
{
    WebRtcPeer::Config config;
    config.localAddresses = localAddressesFor(url);
    for (const voice::IceServer& server : servers) {
        for (const QString& address : server.urls) {
            // Strips the scheme and the query: "turn:host:3478?transport=udp" becomes "host:3478".
            const QString hostPort = address.section(QLatin1Char(':'), 1).section(QLatin1Char('?'), 0, 0);
            // Only the first STUN server is kept, while TURN servers accumulate in the order
            // given.
            if (address.startsWith(QLatin1String("stun:")) && config.stunServer.isEmpty()) {
                config.stunServer = QStringLiteral("stun://") + hostPort;
            } else if (address.startsWith(QLatin1String("turn:")) || address.startsWith(QLatin1String("turns:"))) {
                const QString scheme = address.section(QLatin1Char(':'), 0, 0);
                // Percent-encoding keeps a ':' or '@' inside the username or credential from being
                // read as a separator in the address: a username "a:b" is written as "a%3Ab".
                config.turnServers << scheme + QStringLiteral("://")
                        + QString::fromUtf8(QUrl::toPercentEncoding(server.username)) + QLatin1Char(':')
                        + QString::fromUtf8(QUrl::toPercentEncoding(server.credential)) + QLatin1Char('@') + hostPort;
            }
        }
    }
    return config;
}

class LiveKitMediaRoom final : public voice::MediaRoom {
public:
    explicit LiveKitMediaRoom(voice::MediaRoomPlayback playback)
        : m_playback(std::move(playback))
    { }

    ~LiveKitMediaRoom() override
    {
        if (m_room) {
            // Signals are cut before leaving, so that closing the room cannot call
            // onDisconnected() on an object being destroyed. Completions still pending are
            // therefore dropped without being called, and playback and the track are released by
            // hand below.
            QObject::disconnect(m_room.get(), nullptr, this, nullptr);
            m_room->disconnectFromRoom();
        }
        endPlayback();
        detachTrack();
    }

    void connect(const QString& url, const QString& token, const voice::IceServerList& iceServers,
        voice::MediaCompletion done) override
    {
        // m_room is never reset, so this also refuses a second connect after the room has ended;
        // joining again takes a new object.
        if (m_room) {
            done(QStringLiteral("the room was connected before"));
            return;
        }
        const QUrl address(url);
        // Stored before connectTo(), since the result arrives through the signals wired up below.
        // While it is set, the attempt is still undecided, and onDisconnected() relies on that.
        m_connectDone = std::move(done);
        m_room = std::make_unique<LiveKitRoom>(peerConfigFor(address, iceServers), [](const QString&) {
            // Every voice ends in an app sink named alike; the stream's own bin tells them apart.
            return QStringLiteral("volume name=volume ! audioconvert ! audioresample ! capsfilter caps=\"%1\" ! "
                                  "appsink name=playback sync=false async=false max-buffers=50 drop=true")
                .arg(QLatin1String(kPcmCaps));
        });
        LiveKitRoom* room = m_room.get();
        QObject::connect(room, &LiveKitRoom::connected, this, [this] {
            // The exchange empties the member before the call, so the completion runs once at
            // most, even if it calls back into this object.
            if (auto done = std::exchange(m_connectDone, nullptr))
                done(std::nullopt);
        });
        QObject::connect(room, &LiveKitRoom::disconnected, this,
            [this](int reason, const QString& text) { onDisconnected(reason, text); });
        QObject::connect(room, &LiveKitRoom::participantConnected, this, [this](const QString& identity) {
            const auto participant = participantNamed(identity);
            if (!participant)
                return;
            // A copy is kept because the departure signal carries only the identity, and listeners
            // are given the name and metadata as well.
            m_known.insert(identity, *participant);
            Q_EMIT participantConnected(*participant);
        });
        QObject::connect(room, &LiveKitRoom::participantDisconnected, this, [this](const QString& identity) {
            // Playback ends before the departure is announced, so listeners do not find the sink
            // still routed.
            endPlaybackOf(identity);
            const voice::RemoteParticipant gone = m_known.take(identity);
            // take() gives a default-constructed participant for an identity not recorded here;
            // the identity alone is then reported.
            Q_EMIT participantDisconnected(gone.identity.isEmpty() ? voice::RemoteParticipant { identity } : gone);
        });
        QObject::connect(room, &LiveKitRoom::trackSubscribed, this,
            [this](const QString& identity, const QString& participantSid) { onSubscribed(identity, participantSid); });
        QObject::connect(room, &LiveKitRoom::localTrackPublished, this, [this] { onPublished(); });
        QObject::connect(room, &LiveKitRoom::activeSpeakersChanged, this,
            [this](const QStringList& identities) { Q_EMIT activeSpeakersChanged(identities); });
        room->connectTo(address, token);
    }

    void disconnect() override
    {
        if (m_room)
            m_room->disconnectFromRoom();
    }

    MediaRoomState state() const override
    {
        if (!m_room)
            return MediaRoomState::Disconnected;
        switch (m_room->state()) {
        case LiveKitRoom::State::Connecting:
            return MediaRoomState::Connecting;
        case LiveKitRoom::State::Connected:
            return MediaRoomState::Connected;
        case LiveKitRoom::State::Reconnecting:
            return MediaRoomState::Reconnecting;
        case LiveKitRoom::State::Disconnected:
            break;
        }
        return MediaRoomState::Disconnected;
    }

    QString localIdentity() const override { return m_room ? m_room->localIdentity() : QString(); }

    std::vector<voice::LocalAudioPublication> localAudioPublications() const override
    {
        // Both checks are needed: the room's stream remains after unpublishing, so m_published is
        // what says whether a track is using it.
        if (!m_room || !m_room->microphonePublished() || !m_published)
            return {};
        return { voice::LocalAudioPublication { m_room->microphoneSid(), TrackSource::Microphone, true } };
    }

    void publishTrack(
        std::shared_ptr<voice::LocalAudioTrack> track, TrackSource source, voice::MediaCompletion done) override
    {
        if (source != TrackSource::Microphone) {
            done(QStringLiteral("only the microphone is published"));
            return;
        }
        if (!m_room || m_room->state() != LiveKitRoom::State::Connected) {
            done(QStringLiteral("the room is not connected"));
            return;
        }
        // Publishing while already published succeeds at once and keeps the current track; the one
        // passed in is not used.
        if (m_published) {
            done(std::nullopt);
            return;
        }
        // m_publishDone is set until the room confirms, so a second request cannot overwrite the
        // first one's completion.
        if (m_publishDone) {
            done(QStringLiteral("a publication is under way"));
            return;
        }
        // The queue holds 19200 bytes, which is 0.2 s at 48000 samples of 2 bytes per second. With
        // block=false and a leaky queue, a stalled pipeline discards its oldest sound and does not
        // hold up the capture thread. The buffers carry no times of their own, so do-timestamp
        // stamps them on arrival.
        const QString description = QStringLiteral("appsrc name=%1 is-live=true format=time do-timestamp=true "
                                                   "block=false max-bytes=19200 leaky-type=downstream caps=\"%2\"")
                                        .arg(QLatin1String(kFeedName), QLatin1String(kPcmCaps));
        const bool streamThere = m_room->microphonePublished();
        QString error;
        if (!streamThere && !m_room->publishMicrophone(description, &error)) {
            done(error);
            return;
        }
        // Reached only once the stream exists or its publication has begun, so a failed publish
        // leaves the earlier track and feed untouched.
        detachTrack();
        m_track = std::move(track);
        m_feed = std::make_shared<MicrophoneFeed>();
        // The lambda owns a share of the feed, so a frame still in flight during detachTrack()
        // reaches a live object. Until onPublished() attaches a source, that object discards what
        // it gets.
        m_track->setFrameSink([feed = m_feed](const QByteArray& pcm) { feed->push(pcm); });
        // Must be set before the direct onPublished() call below, which takes it and reports
        // success.
        m_publishDone = std::move(done);
        // A track taking the place of an unpublished one sends into the stream that is there.
        if (streamThere)
            onPublished();
    }

    void unpublishTrack(const QString& trackSid) override
    {
        // An id that is not the current microphone's, or a repeated call, does nothing and emits
        // no signal.
        if (!m_room || trackSid != m_room->microphoneSid() || !m_published)
            return;
        // The stream itself stays negotiated and carries silence; a new track publishes into it.
        m_room->setMicrophoneMuted(true);
        // Cleared before the track is stopped, so anything that reacts to the stop already sees no
        // publication.
        m_published = false;
        if (m_track)
            m_track->stop();
        detachTrack();
        Q_EMIT localTrackUnpublished(trackSid, TrackKind::Audio, TrackSource::Microphone);
    }

    void setMicrophoneEnabled(bool enabled) override
    {
        // Mutes at the room only: the track, its feed and the capture behind it are left as they
        // are.
        if (m_room)
            m_room->setMicrophoneMuted(!enabled);
    }

    void setScreenShareEnabled(bool, bool, voice::MediaCompletion done) override
    {
        done(QStringLiteral("демонстрация экрана пока недоступна"));
    }

    std::vector<voice::RemoteParticipant> remoteParticipants() const override
    {
        std::vector<voice::RemoteParticipant> out;
        if (!m_room)
            return out;
        for (const LiveKitRoom::Participant& p : m_room->remoteParticipants())
            out.push_back(participantOf(p));
        return out;
    }

    void readTrackStats(const QString& trackSid, std::function<void(std::vector<voice::RtcStatsEntry>)> done) override
    {
        std::vector<voice::RtcStatsEntry> entries;
        // Completes before returning. An unknown track or a missing connection gives an empty
        // list, not an error.
        if (m_room && m_room->subscriber()) {
            for (const LiveKitRoom::Participant& p : m_room->remoteParticipants()) {
                const QString stream = m_room->streamOf(p.sid);
                // The request names a track, but bytes are counted per stream, so the participant
                // is the link between the two.
                if (p.audioTrackSid != trackSid || stream.isEmpty())
                    continue;
                entries.push_back(voice::RtcStatsEntry { QStringLiteral("inbound-rtp"), QStringLiteral("audio"), false,
                    qint64(m_room->subscriber()->bytesReceived(stream)) });
            }
        }
        done(std::move(entries));
    }

    void setPlaybackGain(const QString& identity, TrackSource source, double gain) override
    {
        if (source == TrackSource::ScreenShareAudio)
            return; // no shared screen's sound is received yet
        // Remembered even when the voice is not there yet, because onSubscribed() applies the
        // stored gain once it is linked.
        m_gains.insert(identity, gain);
        if (m_room)
            m_room->setParticipantVolume(identity, gain);
    }

private:
    // Needs m_room to exist; it is called from the room's own signals.
    std::optional<voice::RemoteParticipant> participantNamed(const QString& identity) const
    {
        for (const LiveKitRoom::Participant& p : m_room->remoteParticipants())
            if (p.identity == identity)
                return participantOf(p);
        return std::nullopt;
    }

    static voice::RemoteParticipant participantOf(const LiveKitRoom::Participant& p)
    {
        voice::RemoteParticipant out { p.identity, p.name, p.metadata, {} };
        // No track id means no publication, so a participant who has not published audio is listed
        // with none.
        if (!p.audioTrackSid.isEmpty())
            out.audioPublications.push_back({ p.audioTrackSid, TrackSource::Microphone, p.audioMuted });
        return out;
    }

    void onPublished()
    {
        // The element comes with a reference that must be given up: the feed takes it over, or it
        // is released when there is no feed to receive it.
        if (GstElement* source = m_room->publisherElement(QLatin1String(kFeedName)); source && m_feed)
            m_feed->attach(source);
        else if (source)
            gst_object_unref(source);
        // Set before the completion and the signal, so that both find the microphone in
        // localAudioPublications(). This runs for a new stream as well as for one being reused.
        m_published = true;
        if (auto done = std::exchange(m_publishDone, nullptr))
            done(std::nullopt);
        Q_EMIT localTrackPublished(m_room->microphoneSid(), TrackKind::Audio, TrackSource::Microphone);
    }

    // A participant's voice is linked: its frames go to a sink of the client's playback.
    void onSubscribed(const QString& identity, const QString& participantSid)
    {
        const QString stream = m_room->streamOf(participantSid);
        GstElement* appsink = m_room->subscriber() && !stream.isEmpty()
            ? m_room->subscriber()->sinkElement(stream, QStringLiteral("playback"))
            : nullptr;
        if (appsink) {
            std::shared_ptr<voice::PlaybackSink> sink;
            if (m_playback.openSink)
                sink = m_playback.openSink();
            if (sink) {
                // If this identity already had a sink, as after a new subscription, it is
                // forgotten before its replacement is routed and stored.
                endPlaybackOf(identity);
                if (m_playback.route)
                    m_playback.route(sink.get());
                m_sinks.insert(identity, sink);
                // The app sink gets its own heap-allocated share of the sink, deleted by the
                // destroy callback. The receiving thread can thus finish writing after
                // endPlaybackOf() has removed the entry from m_sinks.
                GstAppSinkCallbacks callbacks {};
                callbacks.new_sample = &LiveKitMediaRoom::onSample;
                gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks,
                    new std::shared_ptr<voice::PlaybackSink>(sink),
                    [](gpointer data) { delete static_cast<std::shared_ptr<voice::PlaybackSink>*>(data); });
            }
            gst_object_unref(appsink);
        }
        qCDebug(lcMediaRoom) << "hearing" << identity << "through" << stream << (appsink ? "a sink" : "nothing");
        // The gain may have been chosen before this voice was linked; 1.0 applies when none was.
        // The subscription is announced even if no playback sink could be opened.
        m_room->setParticipantVolume(identity, m_gains.value(identity, 1.0));
        Q_EMIT trackSubscribed(identity, trackSidOf(identity), TrackKind::Audio, TrackSource::Microphone);
    }

    QString trackSidOf(const QString& identity) const
    {
        for (const LiveKitRoom::Participant& p : m_room->remoteParticipants())
            if (p.identity == identity)
                return p.audioTrackSid;
        return {};
    }

    // On a receiving thread. Everything the sink holds is handed over, not just one frame: frames
    // that came before the callbacks were set would otherwise stay queued ahead of every later one,
    // and the voice would be heard that much late for the rest of the call.
    static GstFlowReturn onSample(GstAppSink* appsink, gpointer data)
    {
        // A timeout of 0 makes the pull return null as soon as the queue is empty, so the loop
        // does not wait for sound.
        while (GstSample* sample = gst_app_sink_try_pull_sample(appsink, 0))
            hand(sample, *static_cast<std::shared_ptr<voice::PlaybackSink>*>(data));
        return GST_FLOW_OK;
    }

    // Takes ownership of the sample and releases it even when its buffer cannot be mapped. The
    // buffer belongs to the sample and is not released separately.
    static void hand(GstSample* sample, const std::shared_ptr<voice::PlaybackSink>& sink)
    {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // QByteArray copies the mapped bytes, so the sink may hold on to them after the unmap.
            sink->write(QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size)));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }

    void endPlaybackOf(const QString& identity)
    {
        // take() removes the entry, so a repeated call finds nothing and forget() runs once per
        // stored sink. The local share keeps the sink alive during that call.
        const auto sink = m_sinks.take(identity);
        if (sink && m_playback.forget)
            m_playback.forget(sink.get());
    }

    void endPlayback()
    {
        // keys() returns a separate list, which lets endPlaybackOf() remove entries during the
        // loop.
        for (const QString& identity : m_sinks.keys())
            endPlaybackOf(identity);
    }

    void detachTrack()
    {
        // The source is let go first, so a frame arriving before the track drops its sink is
        // discarded. The track itself is not stopped here; only unpublishTrack() does that.
        if (m_feed)
            m_feed->detach();
        m_feed.reset();
        if (m_track)
            m_track->setFrameSink(nullptr);
        m_track.reset();
    }

    void onDisconnected(int reason, const QString& text)
    {
        // Sound in both directions is shut down and the state cleared before any callback runs, so
        // a callback sees a room that has already ended. The gains are kept.
        endPlayback();
        detachTrack();
        m_published = false;
        m_known.clear();
        const DisconnectReason mapped = disconnectReasonOf(reason);
        // A publication still waiting can no longer be confirmed, so its caller gets an error
        // instead of waiting forever.
        if (auto done = std::exchange(m_publishDone, nullptr))
            done(QStringLiteral("the room ended"));
        if (auto done = std::exchange(m_connectDone, nullptr)) {
            // Never connected: the attempt failed, and that is all there is to say.
            done(text.isEmpty() ? QStringLiteral("could not join the room") : text);
            return;
        }
        // Reached only after a successful join, so the disconnected signal is reserved for rooms
        // that were really entered.
        qCInfo(lcMediaRoom) << "room ended:" << int(mapped) << text;
        Q_EMIT disconnected(mapped);
    }

    voice::MediaRoomPlayback m_playback;
    std::unique_ptr<LiveKitRoom> m_room;
    voice::MediaCompletion m_connectDone;
    voice::MediaCompletion m_publishDone;
    std::shared_ptr<voice::LocalAudioTrack> m_track;
    std::shared_ptr<MicrophoneFeed> m_feed;
    bool m_published = false;
    QHash<QString, voice::RemoteParticipant> m_known; // by identity
    QHash<QString, std::shared_ptr<voice::PlaybackSink>> m_sinks; // by identity
    QHash<QString, double> m_gains; // by identity
};

} // namespace

voice::DisconnectReason disconnectReasonOf(int protocolReason)
{
    // Deleted and closed rooms share one reason, and a protocol value without a case of its own
    // becomes Unknown, so new server codes need no change here to be handled.
    switch (protocolReason) {
    case ::livekit::CLIENT_INITIATED:
        return DisconnectReason::ClientInitiated;
    case ::livekit::DUPLICATE_IDENTITY:
        return DisconnectReason::DuplicateIdentity;
    case ::livekit::SERVER_SHUTDOWN:
        return DisconnectReason::ServerShutdown;
    case ::livekit::PARTICIPANT_REMOVED:
        return DisconnectReason::ParticipantRemoved;
    case ::livekit::ROOM_DELETED:
    case ::livekit::ROOM_CLOSED:
        return DisconnectReason::RoomDeleted;
    case ::livekit::STATE_MISMATCH:
        return DisconnectReason::StateMismatch;
    case ::livekit::JOIN_FAILURE:
        return DisconnectReason::JoinFailure;
    default:
        return DisconnectReason::Unknown;
    }
}

std::unique_ptr<voice::MediaRoom> createMediaRoom(
    const voice::MediaRoomOptions&, const voice::MediaRoomPlayback& playback)
{
    // The options ask for nothing this client does differently: one audio stream each way, no
    // layers to adapt, and the two-connection form of the protocol.
    return std::make_unique<LiveKitMediaRoom>(playback);
}

} // namespace vemra::client::livekit
