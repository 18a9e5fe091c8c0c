#pragma once

// A room on a media server that speaks LiveKit's signalling protocol, in its two-connection form:
// the publisher connection (ours to offer) carries the microphone, the subscriber connection (the
// server's to offer) brings the other participants' audio. Participants, speakers and the room's
// state are kept from what the server says; each remote audio stream plays through the sink the
// owner's factory describes.

#include "signal_client.h"
#include "webrtc_peer.h"

#include <QHash>
#include <QObject>
#include <memory>

namespace vemra::client::livekit {

class LiveKitRoom final : public QObject {
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected, Reconnecting };
    Q_ENUM(State)

    struct Participant {
        QString sid;
        QString identity;
        QString name;
        QString metadata;
        QString audioTrackSid; // the microphone track, when published
        bool audioMuted = false;
    };

    // `sinkFor(participantSid)`: the pipeline description that plays one participant's audio. It is
    // called on one of GStreamer's threads, so it must not touch the owner's changing state.
    LiveKitRoom(WebRtcPeer::Config peers, std::function<QString(const QString& participantSid)> sinkFor,
        QObject* parent = nullptr);
    ~LiveKitRoom() override;

    void connectTo(const QUrl& url, const QString& token);
    void disconnectFromRoom();
    State state() const { return m_state; }

    // Publishes a microphone fed by `source` (a pipeline description giving raw audio).
    bool publishMicrophone(const QString& source, QString* error);
    void setMicrophoneMuted(bool muted);
    bool microphonePublished() const { return !m_microphoneSid.isEmpty(); }
    QString microphoneSid() const { return m_microphoneSid; }
    // The element named `name` in the published microphone's source, or null; the caller owns it.
    GstElement* publisherElement(const QString& name) const
    {
        return m_publisher ? m_publisher->element(name) : nullptr;
    }
    // The stream that brings a participant's voice, once it is subscribed.
    QString streamOf(const QString& participantSid) const { return m_streamOf.value(participantSid); }

    // The gain of one participant's voice (1.0 as sent, up to 1.5 louder, 0 silent), through the
    // stage named "volume" in the sink description; false when there is none (yet).
    bool setParticipantVolume(const QString& identity, double volume);

    QString localIdentity() const { return m_local.identity; }
    QList<Participant> remoteParticipants() const { return m_remote.values(); }
    quint64 bytesReceived() const { return m_subscriber ? m_subscriber->bytesReceived() : 0; }
    WebRtcPeer* subscriber() const { return m_subscriber.get(); }

Q_SIGNALS:
    void stateChanged(vemra::client::livekit::LiveKitRoom::State state);
    void connected();
    // `reason` is the protocol's DisconnectReason (0 when unknown); `text` says why where known.
    void disconnected(int reason, const QString& text);
    void participantConnected(const QString& identity);
    void participantDisconnected(const QString& identity);
    void trackSubscribed(const QString& identity, const QString& participantSid);
    void localTrackPublished();
    void activeSpeakersChanged(const QStringList& identities);

private:
    void onResponse(const ::livekit::SignalResponse& response);
    void onJoin(const ::livekit::JoinResponse& join);
    void onParticipants(const google::protobuf::RepeatedPtrField<::livekit::ParticipantInfo>& list, bool announce);
    void onTrackPublished(const ::livekit::TrackPublishedResponse& published);
    void onTrickle(const ::livekit::TrickleRequest& trickle);
    void onSpeakers(const ::livekit::SpeakersChanged& changed);
    void sendDescription(bool offer, const QString& sdp);
    void sendCandidate(::livekit::SignalTarget target, int mline, const QString& mid, const QString& candidate);
    void setState(State state);
    void endWith(int reason, const QString& text);
    QString identityOfStream(const QString& streamId) const;
    std::unique_ptr<WebRtcPeer> makePeer(::livekit::SignalTarget target);

    WebRtcPeer::Config m_peerConfig;
    std::function<QString(const QString&)> m_sinkFor;
    SignalClient m_signal;
    std::unique_ptr<WebRtcPeer> m_publisher;
    std::unique_ptr<WebRtcPeer> m_subscriber;
    State m_state = State::Disconnected;
    Participant m_local;
    QHash<QString, Participant> m_remote; // by sid
    QHash<QString, QString> m_streamOf; // participant sid → the stream id of their voice
    QString m_pendingSource; // the microphone waiting for the server's track answer
    QString m_microphoneCid;
    QString m_microphoneSid;
    bool m_microphoneMuted = false;
    QStringList m_speakers;
};

} // namespace vemra::client::livekit
