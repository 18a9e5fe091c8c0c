/*
 * Lets a test play the clock, the voice service and the media server by hand, with no real
 * waiting, network or audio. What the session calls is recorded in fields and lists the test can
 * read; what the test calls emits the signals or runs the stored callbacks the session is waiting
 * for. Timers run only inside `advance`, a socket sends only once `accept` has opened it, and a
 * room's `connect` stays unsettled until `succeed` or `fail`. Sockets given the same list of sent
 * frames share one order across reconnects.
 */
#pragma once

// Stand-ins for what the voice session drives: a clock advanced by hand, voice sockets the test
// opens, feeds and closes, and media rooms whose connects the test settles.

#include "voice/media_room.h"
#include "voice/voice_clock.h"
#include "voice/voice_socket.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <map>

namespace vemra::client::voice::test {

class VirtualClock final : public VoiceClock {
public:
    qint64 now() const override { return m_now; }
    Id callAfter(qint64 delayMs, std::function<void()> fn) override
    {
        const Id id = ++m_next;
        // A negative delay counts as zero. Even then the callback does not run here but in the
        // next `advance`, for which `advance(0)` is enough.
        m_due.emplace(std::make_pair(m_now + std::max<qint64>(0, delayMs), id), std::move(fn));
        return id;
    }
    // The map is ordered by time first, so finding an id takes a walk through it. An id that has
    // already run or is unknown changes nothing.
    void cancel(Id id) override
    {
        for (auto it = m_due.begin(); it != m_due.end(); ++it)
            if (it->first.second == id) {
                m_due.erase(it);
                return;
            }
    }
    // Runs everything due up to `ms` from now, in time order, then stands at that time.
    void advance(qint64 ms)
    {
        const qint64 until = m_now + ms;
        while (!m_due.empty() && m_due.begin()->first.first <= until) {
            auto first = m_due.begin();
            // The clock stands at the timer's own due time while it runs, so a timer re-armed
            // inside counts from there. One repeating every 300 ms, set at 100000, runs at 100300,
            // 100600 and 100900 during `advance(1000)`; the next is due at 101200 and the clock
            // ends at 101000.
            m_now = first->first.first;
            std::function<void()> fn = std::move(first->second);
            // Removed before it runs, so the callback may add or cancel timers freely; the loop
            // looks up the first entry afresh each round.
            m_due.erase(first);
            fn();
        }
        m_now = until;
    }
    // Takes a time on this clock, not a delay: at the start, `advanceTo(100500)` equals
    // `advance(500)`.
    void advanceTo(qint64 at) { advance(at - m_now); }
    int pending() const { return int(m_due.size()); }

private:
    qint64 m_now = 100000; // not zero: a "time 0" must not read as "never"
    Id m_next = 0;
    // Keyed by due time and then id, so the first entry is the next to run and timers due together
    // run in the order they were set.
    std::map<std::pair<qint64, Id>, std::function<void()>> m_due;
};

// Everything every fake socket sent, in order, with the socket that sent it.
struct SentFrame {
    int socket;
    QJsonObject message;
    QString type() const { return message.value(QLatin1String("type")).toString(); }
};

class FakeVoiceSocket final : public VoiceSocket {
    Q_OBJECT
public:
    // The list is not owned and has to outlive the socket; the index only labels its frames.
    FakeVoiceSocket(int index, QList<SentFrame>* sent)
        : m_index(index)
        , m_sent(sent)
    { }
    void open(const QUrl& url) override
    {
        m_url = url;
        m_state = State::Connecting;
    }
    void close() override
    {
        // No `closed` signal here, unlike `drop`; the flag lets a test tell the two endings apart.
        m_state = State::Closed;
        m_closedByClient = true;
    }
    State state() const override { return m_state; }
    bool send(const QJsonObject& message) override
    {
        // Before `accept` and after closing, nothing is recorded and the caller gets false.
        if (m_state != State::Open)
            return false;
        m_sent->append({ m_index, message });
        return true;
    }

    // The service's side.
    void accept()
    {
        // Set before the signal, or a slot that sends its first message straight away would be
        // refused.
        m_state = State::Open;
        Q_EMIT opened();
    }
    // The state is not checked, so a test can also deliver a message that comes after the close.
    void deliver(const QJsonObject& message) { Q_EMIT messageReceived(message); }
    void drop()
    {
        m_state = State::Closed;
        Q_EMIT closed();
    }
    QUrl url() const { return m_url; }
    bool closedByClient() const { return m_closedByClient; }

private:
    int m_index;
    QList<SentFrame>* m_sent;
    QUrl m_url;
    State m_state = State::Closed;
    bool m_closedByClient = false;
};

class FakeMediaRoom final : public MediaRoom {
    Q_OBJECT
public:
    explicit FakeMediaRoom(MediaRoomOptions options)
        : options(options)
    { }

    void connect(
        const QString& url, const QString& token, const IceServerList& iceServers, MediaCompletion done) override
    {
        connectedUrl = url;
        connectedToken = token;
        ice = iceServers;
        m_state = MediaRoomState::Connecting;
        // Kept until `succeed` or `fail`; neither `disconnect` nor `drop` settles it.
        m_pending = std::move(done);
    }
    void disconnect() override
    {
        // Counts every call, while the signal goes out only if the room was not already
        // disconnected.
        ++disconnects;
        if (m_state == MediaRoomState::Disconnected)
            return;
        m_state = MediaRoomState::Disconnected;
        Q_EMIT disconnected(DisconnectReason::ClientInitiated);
    }
    MediaRoomState state() const override { return m_state; }
    QString localIdentity() const override { return identity; }
    std::vector<LocalAudioPublication> localAudioPublications() const override { return published; }
    void publishTrack(std::shared_ptr<LocalAudioTrack>, TrackSource source, MediaCompletion done) override
    {
        // Failed attempts count too, so after one failure the first track published is
        // `TR_local2`.
        ++publishes;
        if (!publishError.isEmpty())
            return done(publishError);
        published.push_back({ QStringLiteral("TR_local%1").arg(publishes), source, true });
        done(std::nullopt);
    }
    void unpublishTrack(const QString& trackSid) override
    {
        std::erase_if(published, [&](const LocalAudioPublication& p) { return p.trackSid == trackSid; });
    }
    void setMicrophoneEnabled(bool enabled) override { microphoneEnabled = enabled; }
    void setScreenShareEnabled(bool enabled, bool, MediaCompletion done) override
    {
        screenShare = enabled;
        done(std::nullopt);
    }
    std::vector<RemoteParticipant> remoteParticipants() const override { return remotes; }
    void readTrackStats(const QString& trackSid, std::function<void(std::vector<RtcStatsEntry>)> done) override
    {
        ++statsReads;
        // The first entry carries the bytes set for this track, or 0 if none were. The second is a
        // decoy with a fixed 1073741824, so code that reads the wrong entry shows up.
        done({ { QStringLiteral("inbound-rtp"), QStringLiteral("audio"), false, bytesReceived.value(trackSid) },
            { QStringLiteral("remote-inbound-rtp"), QStringLiteral("audio"), true, 1 << 30 } });
    }
    void setPlaybackGain(const QString& who, TrackSource source, double gain) override
    {
        // Screen share audio has a gain of its own: for "bob" the keys are "bob/screen" and, for
        // any other source, "bob".
        gains[who + (source == TrackSource::ScreenShareAudio ? QStringLiteral("/screen") : QString())] = gain;
    }

    // The server's side.
    void succeed()
    {
        m_state = MediaRoomState::Connected;
        // Needs a pending connect, as calling an empty function throws. The member is emptied
        // before the call, so the completion may start a new `connect` without losing it.
        std::exchange(m_pending, nullptr)(std::nullopt);
    }
    void fail(const QString& reason)
    {
        m_state = MediaRoomState::Disconnected;
        // The reason reaches the session only through the completion; no `disconnected` signal is
        // emitted.
        std::exchange(m_pending, nullptr)(reason);
    }
    void drop(DisconnectReason reason)
    {
        m_state = MediaRoomState::Disconnected;
        Q_EMIT disconnected(reason);
    }
    void join(const RemoteParticipant& p)
    {
        // Listed before the signal, so a slot that reads `remoteParticipants` already finds the
        // newcomer.
        remotes.push_back(p);
        Q_EMIT participantConnected(p);
    }
    void leave(const QString& who)
    {
        for (auto it = remotes.begin(); it != remotes.end(); ++it)
            if (it->identity == who) {
                // Copied because erasing destroys the element, and the signal goes out only when
                // the list no longer holds it.
                const RemoteParticipant p = *it;
                remotes.erase(it);
                Q_EMIT participantDisconnected(p);
                return;
            }
    }
    bool connecting() const { return bool(m_pending); }
    // The state as read, without an event (a kit's room can read Disconnected before its connect settles).
    void setStateSilently(MediaRoomState state) { m_state = state; }

    MediaRoomOptions options;
    QString identity = QStringLiteral("me");
    QString connectedUrl;
    QString connectedToken;
    IceServerList ice;
    int disconnects = 0;
    int publishes = 0;
    int statsReads = 0;
    QString publishError;
    // Empty until the session first sets the microphone, which tells "never touched" from
    // "switched off".
    std::optional<bool> microphoneEnabled;
    bool screenShare = false;
    std::vector<LocalAudioPublication> published;
    std::vector<RemoteParticipant> remotes;
    QMap<QString, qint64> bytesReceived;
    QMap<QString, double> gains;

private:
    MediaRoomState m_state = MediaRoomState::Disconnected;
    MediaCompletion m_pending;
};

class FakeTrack final : public LocalAudioTrack {
public:
    void setEnabled(bool on) override { enabled = on; }
    void stop() override { stopped = true; }
    void setFrameSink(FrameSink sink) override { frameSink = std::move(sink); }
    bool enabled = true;
    // Kept public so a test can push frames into whatever sink was set.
    FrameSink frameSink;
    bool stopped = false;
};

class FakeSendStream final : public LocalSendStream {
public:
    // Hands out the same track on each call, so a test can check on `track` what was done to it.
    std::vector<std::shared_ptr<LocalAudioTrack>> audioTracks() const override { return { track }; }
    std::shared_ptr<FakeTrack> track = std::make_shared<FakeTrack>();
};

} // namespace vemra::client::voice::test
