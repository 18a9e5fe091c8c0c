#pragma once

// The client's side of a voice room. One per signed-in application: it does nothing until the
// store names a room, then runs the room part until the room is cleared or changes, or the user or
// the service node changes (each of which starts it afresh). The room part keeps a voice socket to
// the service, joins the room there, takes the media server's token, and connects a MediaRoom with
// it behind a connect guard, an attempt window and a per-room back-off; a watchdog and a health
// check bring a lost or stalled room back. The rules live here; time comes from a VoiceClock, the
// socket and the room from factories, so tests run all of it on a virtual clock against fakes.

#include "state/app_state.h"
#include "voice/media_room.h"
#include "voice/voice_clock.h"
#include "voice/voice_socket.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace vemra::client {

class AppStore;

namespace voice {

// The cues the session plays itself; the caller maps them to its cue player.
enum class VoiceCue { Mute, Unmute, Deafen, Undeafen, UserJoined, UserLeft };

struct VoiceSessionParts {
    AppStore* store = nullptr;
    VoiceClock* clock = nullptr;
    std::function<QUrl()> gatewayUrl;
    std::function<std::optional<QString>()> sessionToken;
    VoiceSocketFactory makeSocket;
    // Empty: the program has no media-server client; the session stays on the voice socket.
    MediaRoomFactory makeRoom;
    // The local send stream; null with the reason in `error` when the microphone is unavailable.
    std::function<std::shared_ptr<LocalSendStream>(QString* error)> acquireSendStream;
    std::function<void(VoiceCue)> playCue;
    // Leaves the room the way every view does (store, call end, leave cue).
    std::function<void()> leaveRoom;
    IceServerList iceServers;
    std::function<void(const QString&)> log;
};

class VoiceSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    Q_PROPERTY(QVariantMap mutedUsers READ mutedUsersForView NOTIFY mutedUsersChanged)
    Q_PROPERTY(QVariantMap peerConnectionStates READ peerConnectionStatesForView NOTIFY peerConnectionStatesChanged)
    Q_PROPERTY(QVariantMap screenShares READ screenSharesForView NOTIFY screenSharesChanged)
    Q_PROPERTY(bool isScreenSharing READ isScreenSharing NOTIFY screenSharesChanged)
public:
    struct Timing {
        qint64 watchdog = 10000;
        qint64 healthCheck = 15000;
        qint64 socketReconnect = 2000;
        qint64 connectGuard = 12000;
        qint64 attemptWindow = 30000;
        int attemptsPerWindow = 4;
        qint64 refusedBackoff = 8000;
        qint64 maxBackoff = 8000;
        qint64 retrySlack = 80;
        qint64 failureNoticeEvery = 60000;
        qint64 tokenFreshFor = 60000;
        qint64 publicationCheck = 3000;
        int publicationChecks = 3;
        qint64 duplicateIdentityDelay = 1500;
    };

    explicit VoiceSession(VoiceSessionParts parts, QObject* parent = nullptr);
    ~VoiceSession() override;

    // The service node list changed (a switch of node rebuilds a running room part).
    void setNodeGeneration(quint64 generation);
    // Push-to-talk's key state, from the microphone side.
    void setPushToTalkHeld(bool held);

    // The store the session reads and writes (per-user volumes, the room's people).
    AppStore* store() const { return m_store; }
    bool isRunning() const { return m_alive; }
    bool mediaServerMode() const { return m_mediaMode; }
    MediaRoom* currentRoom() const { return m_room; }
    int roomObjects() const { return int(m_rooms.size()); }
    VoiceSocket* socket() const { return m_socket.get(); }
    bool inBackoff(const QString& roomId) const;

    bool isSpeaking() const { return m_isSpeaking; }
    const QMap<QString, bool>& mutedUsers() const { return m_mutedUsers; }
    const QMap<QString, QString>& peerConnectionStates() const { return m_peerStates; }
    const QMap<QString, QString>& screenShares() const { return m_screenShares; }
    bool isScreenSharing() const { return m_screenShares.contains(selfShareKey()); }
    static QString selfShareKey() { return QStringLiteral("__self__"); }

    // Joins a voice room (a channel of `serverId`, or a call when it is empty); the room already
    // joined is only brought to the front.
    Q_INVOKABLE void join(const QString& roomId, const QString& serverId);
    Q_INVOKABLE void setMuted(bool muted);
    Q_INVOKABLE void setDeafened(bool deafened);
    Q_INVOKABLE void toggleUserMute(const QString& userId);
    Q_INVOKABLE void setUserVolume(const QString& userId, double volume);
    Q_INVOKABLE void sendChat(const QString& text, const QString& replyTo = {});
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void isSpeakingChanged();
    void mutedUsersChanged();
    void peerConnectionStatesChanged();
    void screenSharesChanged();

private:
    struct CachedToken {
        QString url;
        QString token;
        QString roomId;
        qint64 at = 0;
    };
    struct Backoff {
        qint64 lastFailure = 0;
        qint64 ms = 0;
    };
    struct AttemptWindow {
        qint64 start = 0;
        int count = 0;
    };
    struct Guard {
        QString roomId;
        qint64 at = 0;
    };

    void onStoreChanged(const AppState& old, const AppState& now);
    void reconcile();
    void startRun();
    void stopRun(const QString& nextRoom);

    // The voice socket.
    void openSocket();
    void onSocketMessage(const QJsonObject& message);
    void onSocketClosed();
    void sendJoinRoom();

    // The media-server path.
    void connectMedia(QString url, QString token, std::function<void()> ended = {});
    void onConnected(MediaRoom* room, quint64 attempt, const QString& roomId);
    void onConnectFailed(MediaRoom* room, quint64 attempt, const QString& roomId, const QString& error);
    void checkPublication(QPointer<MediaRoom> room, quint64 attempt, const QString& roomId, int checksLeft);
    void listRemoteParticipants(MediaRoom* room);
    void retryAfterBackoff();
    bool stale(quint64 attempt, const QString& roomId) const;
    void subscribe(MediaRoom* room, quint64 attempt);
    void dispose(MediaRoom* room);
    void disposeAll();
    void recordFailure(const QString& roomId);
    void clearBackoff(const QString& roomId);
    void publishMicrophone(MediaRoom* room, std::function<void(std::optional<QString>)> done);

    // Room events.
    void onParticipantConnected(const RemoteParticipant& participant);
    void onParticipantDisconnected(const RemoteParticipant& participant);
    void onActiveSpeakers(MediaRoom* room, const QStringList& identities);
    void onRoomDisconnected(MediaRoom* room, quint64 attempt, DisconnectReason reason);
    void onTrackSubscribed(const QString& identity, TrackKind kind, TrackSource source);
    void onTrackUnsubscribed(const QString& identity, TrackKind kind, TrackSource source);
    VoiceUser userOf(const RemoteParticipant& participant) const;
    void addToRoom(const VoiceUser& user);

    void watchdogTick();
    void healthTick();

    // Mute, deafen and volumes.
    bool transmitting() const;
    void applyTransmit();
    void applyPlayback();
    double effectiveVolume(const QString& userId) const;
    void setSpeaking(bool speaking);
    void setScreenShare(const QString& key, const std::optional<QString>& name);

    void toastError(const QString& text);
    void log(const QString& text) const;
    void cue(VoiceCue cue) const;
    qint64 now() const { return m_parts.clock->now(); }
    QVariantMap mutedUsersForView() const;
    QVariantMap peerConnectionStatesForView() const;
    QVariantMap screenSharesForView() const;

    VoiceSessionParts m_parts;
    Timing m_timing;
    AppStore* m_store;

    // What the running room part serves, and what the store asks for now.
    bool m_alive = false;
    QString m_runUser;
    QString m_runRoom;
    quint64 m_runGeneration = 0;
    quint64 m_generation = 0;
    QString m_roomId;

    std::unique_ptr<VoiceSocket> m_socket;
    ClockTimer m_socketReconnect;
    ClockTimer m_watchdog;
    ClockTimer m_health;
    ClockTimer m_retry;
    ClockTimer m_rejoin;
    bool m_healthRunning = false;
    std::optional<qint64> m_lastBytes;
    int m_stalled = 0;

    bool m_mediaMode = false;
    MediaRoom* m_room = nullptr;
    std::vector<std::unique_ptr<MediaRoom>> m_rooms;
    ClockTimer m_publicationCheck;
    quint64 m_attempt = 0;
    std::optional<CachedToken> m_token;
    QHash<QString, Backoff> m_backoff;
    QHash<QString, AttemptWindow> m_windows;
    std::optional<Guard> m_guard;
    int m_failedReuses = 0;
    QHash<QString, qint64> m_lastNotice;
    bool m_toldNoMediaClient = false;
    bool m_mediaUnavailable = false; // the factory made no room: the media stack cannot be loaded
    bool hasMediaClient() const { return m_parts.makeRoom && !m_mediaUnavailable; }

    QHash<QString, std::pair<QString, QString>> m_avatars; // user id → avatar, frame
    QHash<QString, QString> m_userOfIdentity;
    std::shared_ptr<LocalSendStream> m_sendStream;
    bool m_pttHeld = false;

    QMap<QString, bool> m_mutedUsers;
    QMap<QString, QString> m_peerStates;
    QMap<QString, QString> m_screenShares;
    bool m_isSpeaking = false;
};

// The text of a failure reason as shown to the user: white space folded, at most 140 characters
// and "…", "неизвестная ошибка" when empty.
QString failureText(const QString& reason);
// The same for the media-server failure notice, which names a blocked connection plainly.
QString mediaFailureText(const QString& reason);

} // namespace voice
} // namespace vemra::client
