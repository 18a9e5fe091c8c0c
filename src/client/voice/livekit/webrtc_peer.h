#pragma once

// One WebRTC peer connection on GStreamer's webrtcbin, in a pipeline of its own. The offering side
// sends what its audio sources give, as Opus; the answering side plays each arriving audio stream
// through a sink made for it. ICE gathers on the configured local addresses only when some are
// given (loopback for a media server on this machine). Everything GStreamer reports on its own
// threads is handed to the thread that made the peer, so the signals arrive there.

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace vemra::client::livekit {

class WebRtcPeer final : public QObject {
    Q_OBJECT
public:
    struct Config {
        QStringList localAddresses; // empty: every address of the machine, as the ICE agent finds them
        QString stunServer; // "stun://host:port", or empty
        QStringList turnServers; // "turn(s)://user:password@host:port"
        int jitterLatencyMs = 40;
    };
    // The sink of one arriving audio stream: a pipeline description taking raw audio, for example
    // "volume name=v ! pulsesink". `streamId` is the sending side's stream id. Called on one of
    // GStreamer's threads: it must not touch state that the owner's thread changes.
    using SinkFactory = std::function<QString(const QString& streamId)>;

    enum class State { New, Connecting, Connected, Disconnected, Failed, Closed };
    Q_ENUM(State)

    explicit WebRtcPeer(Config config, QObject* parent = nullptr);
    ~WebRtcPeer() override;

    // Starts the pipeline; false with `error` when GStreamer lacks an element it needs.
    bool start(QString* error);
    // Adds a send-only audio stream fed by `source` (a pipeline description ending in raw audio).
    bool addAudioSource(const QString& source, QString* error);
    void setSinkFactory(SinkFactory factory) { m_sinkFactory = std::move(factory); }
    // Sends silence instead of the sources' sound (the stream itself goes on).
    void setSendingMuted(bool muted);

    void createOffer();
    // An "offer" is answered (answerReady); an "answer" completes our offer.
    void setRemoteDescription(const QString& type, const QString& sdp);
    void addRemoteCandidate(int mlineIndex, const QString& candidate);

    State state() const { return m_state; }
    // The bytes of audio received over RTP so far (all streams, or the one stream), for the health check.
    quint64 bytesReceived() const;
    quint64 bytesReceived(const QString& streamId) const;
    // The element named `name` inside the sink made for `streamId`, or null.
    GstElement* sinkElement(const QString& streamId, const QString& name) const;
    // The element named `name` anywhere in the peer's pipeline (a source's stage), or null; the
    // caller owns the reference.
    GstElement* element(const QString& name) const;

Q_SIGNALS:
    void offerReady(const QString& sdp);
    void answerReady(const QString& sdp);
    void localCandidate(int mlineIndex, const QString& mid, const QString& candidate);
    void remoteAudioAdded(const QString& streamId);
    void stateChanged(vemra::client::livekit::WebRtcPeer::State state);
    void failed(const QString& reason);

private:
    struct Callbacks;
    friend struct Callbacks;

    void onLocalDescription(bool offer, const QString& sdp);
    void onCandidate(int mlineIndex, const QString& candidate);
    // Links an arriving stream to its sink (on a streaming thread); its stream id, or null.
    QString linkIncomingPad(GstPad* pad);
    QString midOfLine(int mlineIndex) const;
    QString streamIdOfMid(const QString& mid) const;

    Config m_config;
    GstElement* m_pipeline = nullptr;
    GstElement* m_webrtc = nullptr;
    GstElement* m_sending = nullptr; // the volume stage of the sent audio
    SinkFactory m_sinkFactory;
    QString m_localSdp;
    QString m_remoteSdp;
    mutable QMutex m_lock; // the remote description and the sinks, shared with the streaming threads
    QHash<QString, GstElement*> m_sinks; // stream id → its sink bin (owned by the pipeline)
    State m_state = State::New;
    unsigned m_busWatch = 0;
    std::atomic<quint64> m_bytesReceived { 0 };
    QHash<QString, std::shared_ptr<std::atomic<quint64>>> m_streamBytes; // under m_lock
};

// The ICE candidate text of webrtcbin as the protocol's candidate JSON ({"candidate", "sdpMid",
// "sdpMLineIndex"}), and back.
QString candidateToJson(int mlineIndex, const QString& mid, const QString& candidate);
bool candidateFromJson(const QString& json, int* mlineIndex, QString* candidate);

} // namespace vemra::client::livekit
