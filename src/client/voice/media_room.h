#pragma once

// The media-server room as the voice session uses it: the operations and events of a media-server
// client kit, nothing more. The session creates one room object per connect attempt (through a
// MediaRoomFactory), drives it, and disposes of it; the implementation owns the peer connections,
// the published microphone and the playback of what it receives. Completions and events come on
// the GUI thread; a completion may come inside the call that started it or later, and never after
// the object is gone. Note: connect() and disconnect() hide QObject's members of those names, so
// signal wiring on a room goes through QObject::connect/QObject::disconnect explicitly.

#include "voice/capture.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vemra::client::voice {

enum class MediaRoomState { Disconnected, Connecting, Connected, Reconnecting, SignalReconnecting };
enum class TrackKind { Audio, Video };
enum class TrackSource { Unknown, Microphone, Camera, ScreenShare, ScreenShareAudio };
// Why a room disconnected; only DuplicateIdentity changes what the session does.
enum class DisconnectReason {
    Unknown,
    ClientInitiated,
    DuplicateIdentity,
    ServerShutdown,
    ParticipantRemoved,
    RoomDeleted,
    StateMismatch,
    JoinFailure
};

// Fixed for every room the session creates.
struct MediaRoomOptions {
    bool adaptiveStream = false;
    bool dynacast = false;
    bool singlePeerConnection = false;
};

struct IceServer {
    QStringList urls;
    QString username;
    QString credential;
    bool operator==(const IceServer&) const = default;
};
using IceServerList = std::vector<IceServer>;

// One outgoing audio track of the local send stream (the processed microphone). Enabling it is the
// transmit rule's switch: a disabled track sends silence.
class LocalAudioTrack {
public:
    // The track's sound as mono signed 16-bit samples at 48 kHz, in short frames, called on a media
    // thread.
    using FrameSink = std::function<void(const QByteArray& pcm)>;

    virtual ~LocalAudioTrack() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual void stop() = 0;
    // Where the room that publishes the track takes its sound from; null: nowhere (unpublished).
    virtual void setFrameSink(FrameSink sink) = 0;
};

// What the microphone side hands the session to send.
class LocalSendStream {
public:
    virtual ~LocalSendStream() = default;
    virtual std::vector<std::shared_ptr<LocalAudioTrack>> audioTracks() const = 0;
};

struct LocalAudioPublication {
    QString trackSid;
    TrackSource source = TrackSource::Microphone;
    bool hasSender = false; // the published track has an RTP sender
};

struct RemoteAudioPublication {
    QString trackSid;
    TrackSource source = TrackSource::Microphone;
    bool isMuted = false;
};

struct RemoteParticipant {
    QString identity;
    QString name;
    QString metadata; // JSON text
    std::vector<RemoteAudioPublication> audioPublications;
};

// One entry of a track's RTC statistics report, with the fields the health check reads.
struct RtcStatsEntry {
    QString type; // "inbound-rtp", "rtp", "outbound-rtp", …
    QString kind; // "audio" or "video"
    bool isRemote = false;
    qint64 bytesReceived = 0;
};

// A failure's text, or nothing on success.
using MediaCompletion = std::function<void(std::optional<QString> error)>;

class MediaRoom : public QObject {
    Q_OBJECT
public:
    ~MediaRoom() override = default;

    virtual void connect(
        const QString& url, const QString& token, const IceServerList& iceServers, MediaCompletion done)
        = 0;
    // Leaves the room; a connected room reports Disconnected (ClientInitiated).
    virtual void disconnect() = 0;
    virtual MediaRoomState state() const = 0;

    // The local participant.
    virtual QString localIdentity() const = 0;
    virtual std::vector<LocalAudioPublication> localAudioPublications() const = 0;
    virtual void publishTrack(std::shared_ptr<LocalAudioTrack> track, TrackSource source, MediaCompletion done) = 0;
    // Unpublishes and stops the track.
    virtual void unpublishTrack(const QString& trackSid) = 0;
    virtual void setMicrophoneEnabled(bool enabled) = 0;
    virtual void setScreenShareEnabled(bool enabled, bool withAudio, MediaCompletion done) = 0;

    // Remote participants and their audio.
    virtual std::vector<RemoteParticipant> remoteParticipants() const = 0;
    virtual void readTrackStats(const QString& trackSid, std::function<void(std::vector<RtcStatsEntry>)> done) = 0;
    // The playback of a remote participant's subscribed audio of one source (Microphone: the voice,
    // ScreenShareAudio: the screen's sound): 0 is silent, 1 as received, up to 1.5 amplified.
    virtual void setPlaybackGain(const QString& identity, TrackSource source, double gain) = 0;

Q_SIGNALS:
    void trackSubscribed(const QString& identity, const QString& trackSid, vemra::client::voice::TrackKind kind,
        vemra::client::voice::TrackSource source);
    void trackUnsubscribed(const QString& identity, const QString& trackSid, vemra::client::voice::TrackKind kind,
        vemra::client::voice::TrackSource source);
    void localTrackPublished(
        const QString& trackSid, vemra::client::voice::TrackKind kind, vemra::client::voice::TrackSource source);
    void localTrackUnpublished(
        const QString& trackSid, vemra::client::voice::TrackKind kind, vemra::client::voice::TrackSource source);
    void participantConnected(const vemra::client::voice::RemoteParticipant& participant);
    void participantDisconnected(const vemra::client::voice::RemoteParticipant& participant);
    // Identities of the speakers, the local participant's among them when it speaks.
    void activeSpeakersChanged(const QStringList& identities);
    void reconnected();
    void signalReconnecting();
    void reconnecting();
    void disconnected(vemra::client::voice::DisconnectReason reason);
};

// Makes a room for one connect attempt; empty when the program has no media-server client.
using MediaRoomFactory = std::function<std::unique_ptr<MediaRoom>(const MediaRoomOptions& options)>;

// What a room needs from the rest of the client to play what it receives: a sink per remote sound
// (null when nothing can play), and the routing that keeps each sink on the chosen output device
// until the room forgets it.
struct MediaRoomPlayback {
    std::function<std::unique_ptr<PlaybackSink>()> openSink;
    std::function<void(PlaybackSink*)> route;
    std::function<void(PlaybackSink*)> forget;
};

// The program's media-server client: makes a room with the client's playback.
using MediaRoomMaker
    = std::function<std::unique_ptr<MediaRoom>(const MediaRoomOptions& options, const MediaRoomPlayback& playback)>;

} // namespace vemra::client::voice
