/*
 * Runs the user's stay in one voice room from start to end. reconcile() compares user, room and
 * node generation with the current run and stops or starts it; a run holds the microphone stream,
 * a voice socket and at most one current media room. The socket identifies, joins and gets a
 * token, connectMedia() uses the token, and room events then feed the user list, the speakers and
 * the screen shares. Timers retry after failures. Since answers arrive late, callbacks check the
 * attempt number, the room id or m_alive before acting.
 */
#include "voice/voice_session.h"

#include "state/app_store.h"
#include "state/list_ops.h"
#include "state/slice_ops.h"
#include "voice/voice_state.h"
#include "wire/gateway_inbound.h"
#include "wire/gateway_outbound.h"
#include "wire/voice_inbound.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

namespace vemra::client::voice {

namespace {

namespace vin = wire::voice_inbound;

AppState withMicMuted(const AppState& state, bool muted)
{
    AppState next = state;
    next.micMuted = muted;
    return next;
}

AppState withDeafened(const AppState& state, bool deafened)
{
    AppState next = state;
    next.deafened = deafened;
    return next;
}

AppState withUsersInRoom(const AppState& state, List<VoiceUser> users)
{
    AppState next = state;
    next.usersInRoom = std::move(users);
    return next;
}

AppState withSpeakingUsers(const AppState& state, QMap<QString, bool> speakers)
{
    if (*state.speakingUsers == speakers)
        return state;
    AppState next = state;
    next.speakingUsers = speakers.isEmpty() ? emptyMap<bool>() : makeMap(std::move(speakers));
    return next;
}

AppState withUserVolume(const AppState& state, const QString& userId, double volume)
{
    AppState next = state;
    // Volume is a factor, 1.0 being the default: 2.0 is stored as 1.5 and -0.2 as 0.0.
    next.userVolumes = slice::insert(state.userVolumes, userId, std::clamp(volume, 0.0, 1.5));
    return next;
}

List<VoiceUser> withoutUser(const List<VoiceUser>& users, const QString& userId)
{
    return slice::removeIf(users, [&](const VoiceUser& u) { return u.id == userId; });
}

bool holds(const List<VoiceUser>& users, const QString& userId)
{
    return std::any_of(users->begin(), users->end(), [&](const VoiceUser& u) { return u.id == userId; });
}

VoiceUser voiceUserOf(const vin::RoomUser& user)
{
    return VoiceUser { user.id, user.name, user.avatar, user.avatarFrame, {} };
}

QString roomIdOf(const AppState& state)
{
    return state.voiceConnection ? state.voiceConnection->roomId : QString();
}

} // namespace

// Reduces a reason to one line for a toast: runs of white space become one space, an empty result
// gets a stock phrase, and 200 characters are cut to 140 plus an ellipsis.
QString failureText(const QString& reason)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString text = QString(reason).replace(space, QStringLiteral(" ")).trimmed();
    if (text.isEmpty())
        return QStringLiteral("неизвестная ошибка");
    if (text.size() > 140)
        text = text.left(140) + QStringLiteral("…");
    return text;
}

QString mediaFailureText(const QString& reason)
{
    if (reason.contains(QLatin1String("could not establish pc connection"), Qt::CaseInsensitive))
        return QStringLiteral(
            "не удалось установить аудио-соединение — проверьте VPN/файрвол (сервер голоса доступен)");
    return failureText(reason);
}

// The timers are built on the clock in m_parts, which must not be null and must outlive them. The
// closing reconcile() is needed because the store may already hold a user and a room, for which no
// change signal would come.
VoiceSession::VoiceSession(VoiceSessionParts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_store(m_parts.store)
    , m_socketReconnect(*m_parts.clock)
    , m_watchdog(*m_parts.clock)
    , m_health(*m_parts.clock)
    , m_retry(*m_parts.clock)
    , m_rejoin(*m_parts.clock)
    , m_publicationCheck(*m_parts.clock)
{
    connect(m_store, &AppStore::changed, this, &VoiceSession::onStoreChanged);
    reconcile();
}

VoiceSession::~VoiceSession()
{
    // The store is unhooked first, since stopRun() updates it and each update would call back into
    // this object. Passing the run's own room means no leave message is sent.
    disconnect(m_store, nullptr, this, nullptr);
    if (m_alive)
        stopRun(m_runRoom);
}

void VoiceSession::setNodeGeneration(quint64 generation)
{
    m_generation = generation;
    reconcile();
}

void VoiceSession::setPushToTalkHeld(bool held)
{
    m_pttHeld = held;
    applyTransmit();
}

void VoiceSession::onStoreChanged(const AppState& old, const AppState& now)
{
    if (old.deafened != now.deafened) {
        // Leaving a room clears deafen with it; the leave cue says all there is to say then.
        const bool leaving = old.voiceConnection && !now.voiceConnection;
        if (now.soundEnabled && !leaving)
            cue(now.deafened ? VoiceCue::Deafen : VoiceCue::Undeafen);
        applyPlayback();
        applyTransmit();
    }
    if (old.userVolumes != now.userVolumes)
        applyPlayback();
    // Only a changed user or room matters to the run here, so the updates a run itself makes to
    // users and speakers do not lead back to reconcile().
    if (currentUserId(old) != currentUserId(now) || roomIdOf(old) != roomIdOf(now))
        reconcile();
}

// Brings the run in line with the store. Moving from room A to B stops the run with `nextRoom` B,
// which sends a leave if the socket is open, then starts a new one; a changed user or generation
// in the same room restarts it without the leave. Calling it again with nothing changed does
// nothing.
void VoiceSession::reconcile()
{
    const AppState& state = m_store->state();
    const QString user = currentUserId(state);
    const QString room = roomIdOf(state);
    // Running steps compare against this to notice the change.
    m_roomId = room;
    const bool wanted = !user.isEmpty() && !room.isEmpty();
    if (m_alive && (!wanted || user != m_runUser || room != m_runRoom || m_generation != m_runGeneration))
        stopRun(room);
    if (wanted && !m_alive) {
        m_runUser = user;
        m_runRoom = room;
        m_runGeneration = m_generation;
        startRun();
    }
}

void VoiceSession::startRun()
{
    m_alive = true;
    m_token.reset();
    m_failedReuses = 0;
    m_toldNoMediaClient = false;
    // A refused microphone is only logged: the run goes on and the user can still listen. The
    // stream is taken before the socket opens because publishMicrophone() later draws its tracks
    // from it.
    if (m_parts.acquireSendStream) {
        QString error;
        m_sendStream = m_parts.acquireSendStream(&error);
        if (!m_sendStream)
            log(QStringLiteral("Mic unavailable: ") + error);
    }
    applyTransmit();
    openSocket();
    m_watchdog.start(
        m_timing.watchdog, [this] { watchdogTick(); }, true);
    m_health.start(
        m_timing.healthCheck, [this] { healthTick(); }, true);
}

// Undoes what a run set up. m_alive falls first, so a late callback that checks stale() or m_alive
// drops out; the timers follow, so nothing new begins while the rest is taken down.
void VoiceSession::stopRun(const QString& nextRoom)
{
    m_alive = false;
    m_watchdog.stop();
    m_health.stop();
    m_socketReconnect.stop();
    m_retry.stop();
    m_rejoin.stop();
    m_publicationCheck.stop();
    m_healthRunning = false;
    m_lastBytes.reset();
    m_stalled = 0;
    // A room that stays the same (user or node change) is left to the service's cleanup.
    if (nextRoom != m_runRoom && m_socket && m_socket->isOpen())
        m_socket->send(wire::outbound::leaveRoom());
    if (m_socket) {
        // Signals are cut before the close, so closing on purpose does not reach onSocketClosed()
        // and schedule a reconnect.
        m_socket->disconnect(this);
        m_socket->close();
        m_socket.reset();
    }
    m_mediaMode = false;
    disposeAll();
    m_guard.reset();
    clearBackoff(m_runRoom);
    m_lastNotice.remove(m_runRoom);
    if (!m_screenShares.isEmpty()) {
        m_screenShares.clear();
        Q_EMIT screenSharesChanged();
    }
    if (!m_peerStates.isEmpty()) {
        m_peerStates.clear();
        Q_EMIT peerConnectionStatesChanged();
    }
    m_store->update(withUsersInRoom, emptyList<VoiceUser>());
    m_store->update(withSpeakingUsers, QMap<QString, bool> {});
    m_userOfIdentity.clear();
    if (m_sendStream) {
        for (const auto& track : m_sendStream->audioTracks())
            track->stop();
        m_sendStream.reset();
    }
    if (!m_mutedUsers.isEmpty()) {
        m_mutedUsers.clear();
        Q_EMIT mutedUsersChanged();
    }
    setSpeaking(false);
}

// ---- The voice socket ----

void VoiceSession::openSocket()
{
    if (m_socket
        && (m_socket->state() == VoiceSocket::State::Open || m_socket->state() == VoiceSocket::State::Connecting))
        return;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->close();
    }
    m_socket = m_parts.makeSocket();
    VoiceSocket* socket = m_socket.get();
    connect(socket, &VoiceSocket::opened, this, [this, socket] {
        // `socket` is compared with the current one so that an event of a replaced socket is
        // ignored. Identify is the first message; the join waits for its answer in
        // onSocketMessage().
        if (socket == m_socket.get())
            socket->send(wire::outbound::identify(m_parts.sessionToken ? m_parts.sessionToken() : std::nullopt));
    });
    connect(socket, &VoiceSocket::messageReceived, this, [this, socket](const QJsonObject& message) {
        if (socket == m_socket.get())
            onSocketMessage(message);
    });
    connect(socket, &VoiceSocket::closed, this, [this, socket] {
        if (socket == m_socket.get())
            onSocketClosed();
    });
    connect(socket, &VoiceSocket::errorOccurred, this,
        [this](const QString& text) { log(QStringLiteral("voice ws error: ") + text); });
    socket->open(m_parts.gatewayUrl ? m_parts.gatewayUrl() : QUrl());
}

void VoiceSession::onSocketClosed()
{
    if (!m_alive)
        return;
    // The media room is left alone while the socket is down. Once the new socket has identified,
    // sendJoinRoom() runs again, and connectMedia() ignores a token that arrives while the room is
    // still live.
    m_socketReconnect.start(m_timing.socketReconnect, [this] {
        if (!m_alive)
            return;
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->close();
            m_socket.reset();
        }
        openSocket();
    });
}

void VoiceSession::sendJoinRoom()
{
    if (!m_roomId.isEmpty() && m_socket && m_socket->isOpen())
        m_socket->send(wire::outbound::joinRoom(m_roomId));
}

// Reads the voice protocol by message type. In media mode the media server's events decide who is
// in the room, so the socket's joins and departures do not change membership; otherwise the
// socket's list is the one shown.
void VoiceSession::onSocketMessage(const QJsonObject& message)
{
    const QString type = message.value(QLatin1String("type")).toString();
    if (type == wire::inbound::Identified::type) {
        sendJoinRoom();
    } else if (type == vin::VoiceToken::type) {
        const vin::VoiceToken token = vin::VoiceToken::fromJson(message);
        if (!token.usable())
            return;
        // Kept with its room and arrival time, because during back-off it is not used now but by
        // the retry or the watchdog, which check that it still fits.
        m_token = CachedToken { token.url, token.token, m_roomId, now() };
        if (!inBackoff(m_roomId))
            connectMedia(token.url, token.token);
    } else if (type == vin::RoomUsers::type) {
        const vin::RoomUsers users = vin::RoomUsers::fromJson(message);
        std::vector<VoiceUser> list;
        for (const vin::RoomUser& user : users.users) {
            m_avatars.insert(user.id, { user.avatar, user.avatarFrame });
            list.push_back(voiceUserOf(user));
        }
        // Without the media server the list is the room's; the peer connections follow it.
        if (!m_mediaMode)
            m_store->update(withUsersInRoom, list.empty() ? emptyList<VoiceUser>() : makeList(std::move(list)));
    } else if (type == vin::UserJoined::type) {
        const vin::UserJoined joined = vin::UserJoined::fromJson(message);
        if (joined.user.id.isEmpty())
            return;
        // Cached even in media mode, since userOf() prefers these pictures to the participant's
        // metadata.
        m_avatars.insert(joined.user.id, { joined.user.avatar, joined.user.avatarFrame });
        const List<VoiceUser>& users = m_store->state().usersInRoom;
        if (m_mediaMode) {
            m_store->update(withUsersInRoom, slice::mapIf(users, [&](const VoiceUser& u) -> std::optional<VoiceUser> {
                if (u.id != joined.user.id)
                    return std::nullopt;
                VoiceUser next = u;
                next.name = joined.user.name;
                next.avatar = joined.user.avatar;
                next.avatarFrame = joined.user.avatarFrame;
                return next;
            }));
            return;
        }
        if (!holds(users, joined.user.id))
            m_store->update(withUsersInRoom, slice::append(users, voiceUserOf(joined.user)));
        if (joined.user.id != currentUserId(m_store->state()) && m_store->state().soundEnabled)
            cue(VoiceCue::UserJoined);
    } else if (type == vin::UserLeft::type) {
        const vin::UserLeft left = vin::UserLeft::fromJson(message);
        if (m_mediaMode || left.userId.isEmpty())
            return;
        if (left.userId != currentUserId(m_store->state()) && m_store->state().soundEnabled)
            cue(VoiceCue::UserLeft);
        m_avatars.remove(left.userId);
        m_store->update(withUsersInRoom, withoutUser(m_store->state().usersInRoom, left.userId));
    } else if (type == wire::inbound::ChatDenied::type || type == vin::VoiceDenied::type) {
        m_store->pushToast(
            vin::refusalText(message.value(QLatin1String("message")).toString()), QStringLiteral("error"));
    }
}

void VoiceSession::sendChat(const QString& text, const QString& replyTo)
{
    if (m_socket && m_socket->isOpen())
        m_socket->send(wire::outbound::voiceChatMessage(text, replyTo));
}

void VoiceSession::join(const QString& roomId, const QString& serverId)
{
    if (roomId.isEmpty())
        return;
    // Joining the room one is already in only brings it into view; a real change goes through the
    // store, whose change signal makes reconcile() start the run.
    if (roomId == m_roomId) {
        m_store->setActiveServer(serverId);
        m_store->setActiveRoom(roomId);
        return;
    }
    m_store->update(joinVoice, roomId, serverId);
}

void VoiceSession::leave()
{
    if (m_parts.leaveRoom)
        m_parts.leaveRoom();
}

// ---- Back-off ----

bool VoiceSession::inBackoff(const QString& roomId) const
{
    const auto it = m_backoff.constFind(roomId);
    // A failure at 10000 ms with a pause of 1500 ms blocks until 11499 ms; at 11500 ms the room
    // may be tried again.
    return it != m_backoff.constEnd() && it->lastFailure + it->ms > now();
}

void VoiceSession::recordFailure(const QString& roomId)
{
    Backoff& b = m_backoff[roomId];
    // The pause doubles with each failure, as far as maxBackoff allows: 750 × 2 = 1500 ms, then
    // 3000, then 6000. clearBackoff() removes the entry, so the next failure begins at 1500 again.
    b.ms = std::min(m_timing.maxBackoff, (b.ms > 0 ? b.ms : 750) * 2);
    b.lastFailure = now();
}

void VoiceSession::clearBackoff(const QString& roomId)
{
    m_backoff.remove(roomId);
}

// ---- The media-server path ----

bool VoiceSession::stale(quint64 attempt, const QString& roomId) const
{
    // True when the result of an attempt no longer matters: a newer attempt has begun, the room
    // has changed or the run has ended.
    return attempt != m_attempt || roomId != m_roomId || !m_alive;
}

// By value: the url and the token are often the cached token's own, which this clears.
void VoiceSession::connectMedia(QString url, QString token, std::function<void()> ended)
{
    // Early exits report through this; once a connect has started, `ended` is moved into its
    // callback and this must not be used any more.
    auto end = [&ended] {
        if (ended)
            ended();
    };
    // Using the cached token spends it, before the checks below, so a later try needs a new one.
    if (m_token && m_token->token == token)
        m_token.reset();
    if (m_roomId.isEmpty())
        return end();
    if (!hasMediaClient()) {
        if (!m_toldNoMediaClient)
            log(QStringLiteral("voice: no media-server client in this build; staying on the voice socket"));
        m_toldNoMediaClient = true;
        return end();
    }
    // A second request for the same room shortly after the first is dropped, since a connect is
    // still in progress; the guard is lifted once that settles.
    if (m_guard && m_guard->roomId == m_roomId && now() - m_guard->at < m_timing.connectGuard)
        return end();
    m_guard = Guard { m_roomId, now() };
    // A live room wins over the new token. The guard set just above is lifted again because no
    // attempt follows from it.
    if (m_room) {
        if (m_room->state() != MediaRoomState::Disconnected) {
            m_guard.reset();
            return end();
        }
        dispose(m_room);
        m_mediaMode = false;
    }
    disposeAll();

    const quint64 attempt = ++m_attempt;
    const QString roomId = m_roomId;
    AttemptWindow& window = m_windows[roomId];
    // The window starts at its first attempt and does not slide. With a limit of 3, say, the
    // fourth attempt inside it is refused and the room is put in back-off; once the window has run
    // out, the next attempt opens a new one with a count of 1.
    if (window.count == 0 || now() - window.start > m_timing.attemptWindow)
        window = AttemptWindow { now(), 1 };
    else
        ++window.count;
    if (window.count > m_timing.attemptsPerWindow) {
        m_guard.reset();
        m_mediaMode = false;
        m_backoff[roomId] = Backoff { now(), m_timing.refusedBackoff };
        return end();
    }

    if (!m_peerStates.isEmpty()) {
        m_peerStates.clear();
        Q_EMIT peerConnectionStatesChanged();
    }

    std::unique_ptr<MediaRoom> created = m_parts.makeRoom(MediaRoomOptions {});
    if (!created) {
        // The media stack cannot be had here (its module failed to load), nor will it later: from now
        // on as without a client.
        log(QStringLiteral("voice: the media-server client is not available; staying on the voice socket"));
        m_mediaUnavailable = true;
        m_toldNoMediaClient = true;
        m_guard.reset();
        return end();
    }
    MediaRoom* room = created.get();
    // m_rooms owns the room; m_room only points at the current one. Media mode begins before the
    // connect settles, so user lists from the socket are ignored from now on, and the handlers are
    // attached before connect() so that no event is missed.
    m_rooms.push_back(std::move(created));
    m_room = room;
    m_mediaMode = true;
    subscribe(room, attempt);
    QPointer<MediaRoom> guarded(room);
    room->connect(url, token, m_parts.iceServers,
        [this, guarded, attempt, roomId, ended = std::move(ended)](std::optional<QString> error) {
            // The room may be deleted before the answer comes. `ended` runs after the outcome has
            // been handled, so it sees the new mode and back-off.
            if (!guarded)
                return;
            if (error)
                onConnectFailed(guarded, attempt, roomId, *error);
            else
                onConnected(guarded, attempt, roomId);
            if (ended)
                ended();
        });
}

// Falls back to the socket and plans a retry. The room is disposed of and media mode ended before
// sendJoinRoom(), so that the user list in the answer is accepted; the token in the same answer is
// only stored, as the room is in back-off by then.
void VoiceSession::onConnectFailed(MediaRoom* room, quint64 attempt, const QString& roomId, const QString& error)
{
    m_guard.reset();
    if (stale(attempt, roomId))
        return;
    dispose(room);
    m_mediaMode = false;
    recordFailure(roomId);
    // The slack lets the timer fire after the back-off has expired, so a first failure waits 1500
    // ms plus the slack; without it retryAfterBackoff() could still find the room blocked.
    m_retry.start(m_backoff.value(roomId).ms + m_timing.retrySlack, [this, roomId] {
        if (m_alive && !m_mediaMode && roomId == m_roomId)
            retryAfterBackoff();
    });
    // Repeated failures in one room show a toast at most once per failureNoticeEvery; stopRun()
    // forgets the time, so a new run tells the user again.
    const auto told = m_lastNotice.constFind(roomId);
    if (told == m_lastNotice.constEnd() || now() - *told >= m_timing.failureNoticeEvery) {
        toastError(QStringLiteral("Не удалось подключиться к голосовому серверу (SFU): ") + mediaFailureText(error));
        m_lastNotice.insert(roomId, now());
    }
    // The answer brings a fresh token (kept for the retry) and the user list for the peer mesh.
    sendJoinRoom();
}

void VoiceSession::retryAfterBackoff()
{
    if (!inBackoff(m_roomId) && m_token && m_token->roomId == m_roomId)
        connectMedia(m_token->url, m_token->token);
    else
        sendJoinRoom();
}

void VoiceSession::onConnected(MediaRoom* room, quint64 attempt, const QString& roomId)
{
    if (stale(attempt, roomId)) {
        dispose(room);
        m_token.reset();
        m_guard.reset();
        return;
    }
    clearBackoff(roomId);
    m_failedReuses = 0;
    m_token.reset();
    m_guard.reset();
    QPointer<MediaRoom> guarded(room);
    publishMicrophone(room, [this, guarded, attempt, roomId](std::optional<QString> error) {
        if (!guarded || stale(attempt, roomId)) {
            if (guarded)
                dispose(guarded);
            return;
        }
        if (error)
            toastError(QStringLiteral("Микрофон не опубликован: ") + failureText(*error)
                + QStringLiteral(". Вы можете слышать собеседников."));
        checkPublication(guarded, attempt, roomId, m_timing.publicationChecks);
    });
}

// Repeats until the microphone is published or no checks are left, waiting publicationCheck
// between tries. With 2 left and nothing published it waits, publishes, goes on with 1, then 0,
// and at 0 lists the participants anyway, so a missing microphone does not hide the others.
void VoiceSession::checkPublication(QPointer<MediaRoom> room, quint64 attempt, const QString& roomId, int checksLeft)
{
    if (!room)
        return;
    if (stale(attempt, roomId))
        return dispose(room);
    if (checksLeft == 0 || !room->localAudioPublications().empty())
        return listRemoteParticipants(room);
    m_publicationCheck.start(m_timing.publicationCheck, [this, room, attempt, roomId, checksLeft] {
        if (!room || stale(attempt, roomId) || room != m_room)
            return;
        publishMicrophone(room, [this, room, attempt, roomId, checksLeft](std::optional<QString> error) {
            if (error)
                log(QStringLiteral("mic (re)publish failed: ") + *error);
            checkPublication(room, attempt, roomId, checksLeft - 1);
        });
    });
}

void VoiceSession::listRemoteParticipants(MediaRoom* room)
{
    // People who were in the room before this client are picked up here, without a join cue;
    // addToRoom() skips those already listed.
    for (const RemoteParticipant& participant : room->remoteParticipants())
        addToRoom(userOf(participant));
    applyPlayback();
}

// Calls `done` with nothing once a microphone track is published, else with the last error. A
// publication that exists already counts as success, so callers may repeat the call. With two
// tracks, a refused first one leads to step 1, a refused second one to step 2, which equals the
// track count and ends the search.
void VoiceSession::publishMicrophone(MediaRoom* room, std::function<void(std::optional<QString>)> done)
{
    if (!room->localAudioPublications().empty())
        return done(std::nullopt);
    std::vector<std::shared_ptr<LocalAudioTrack>> tracks;
    if (m_sendStream)
        tracks = m_sendStream->audioTracks();
    if (tracks.empty())
        return done(QStringLiteral("микрофон недоступен"));
    // One track after the other until one is published. The step holds itself only through the
    // publication it waits for, so nothing is left behind when the last one answers.
    using Step = std::function<void(std::size_t, std::optional<QString>)>;
    auto step = std::make_shared<Step>();
    std::weak_ptr<Step> weak = step;
    QPointer<MediaRoom> guarded(room);
    *step = [this, guarded, tracks, done, weak](std::size_t i, std::optional<QString> lastError) {
        if (!guarded)
            return done(lastError);
        const bool published = !guarded->localAudioPublications().empty();
        if (published || i == tracks.size()) {
            // With push-to-talk on, the microphone starts closed; setPushToTalkHeld() opens it
            // through applyTransmit().
            if (m_store->state().audioSettings.pttEnabled) {
                for (const auto& track : tracks)
                    track->setEnabled(false);
                guarded->setMicrophoneEnabled(false);
            } else if (published) {
                guarded->setMicrophoneEnabled(transmitting());
            }
            return done(published ? std::nullopt : lastError);
        }
        guarded->publishTrack(tracks[i], TrackSource::Microphone,
            [self = weak.lock(), i](std::optional<QString> error) { (*self)(i + 1, error); });
    };
    (*step)(0, std::nullopt);
}

void VoiceSession::subscribe(MediaRoom* room, quint64 attempt)
{
    // Events from a room that has been replaced must not touch the present state.
    auto current = [this, room, attempt] { return attempt == m_attempt && room == m_room; };
    connect(room, &MediaRoom::participantConnected, this, [this, current](const RemoteParticipant& p) {
        if (current())
            onParticipantConnected(p);
    });
    connect(room, &MediaRoom::participantDisconnected, this, [this, current](const RemoteParticipant& p) {
        if (current())
            onParticipantDisconnected(p);
    });
    connect(room, &MediaRoom::activeSpeakersChanged, this, [this, current, room](const QStringList& ids) {
        if (current())
            onActiveSpeakers(room, ids);
    });
    connect(room, &MediaRoom::trackSubscribed, this,
        [this, current](const QString& identity, const QString&, TrackKind kind, TrackSource source) {
            if (current())
                onTrackSubscribed(identity, kind, source);
        });
    connect(room, &MediaRoom::trackUnsubscribed, this,
        [this, current](const QString& identity, const QString&, TrackKind kind, TrackSource source) {
            if (current())
                onTrackUnsubscribed(identity, kind, source);
        });
    connect(
        room, &MediaRoom::localTrackPublished, this, [this, current](const QString&, TrackKind, TrackSource source) {
            if (current() && source == TrackSource::ScreenShare) {
                const Shared<CurrentUser>& me = m_store->state().currentUser;
                const QString name = me && !me->name.isEmpty() ? me->name : QStringLiteral("Вы");
                setScreenShare(selfShareKey(), name);
            }
        });
    connect(
        room, &MediaRoom::localTrackUnpublished, this, [this, current](const QString&, TrackKind, TrackSource source) {
            if (current() && source == TrackSource::ScreenShare)
                setScreenShare(selfShareKey(), std::nullopt);
        });
    connect(room, &MediaRoom::reconnected, this, [this, current, room] {
        if (!current())
            return;
        // If the publication survived the reconnect, publishMicrophone() answers at once. The
        // microphone state is then set again, because applyTransmit() skips a room that is not
        // Connected and a change made meanwhile would be lost.
        QPointer<MediaRoom> guarded(room);
        publishMicrophone(room, [this, guarded](std::optional<QString> error) {
            if (error)
                log(QStringLiteral("mic (re)publish failed: ") + *error);
            if (guarded && guarded == m_room)
                guarded->setMicrophoneEnabled(transmitting());
        });
    });
    auto dropIfStale = [this, room, attempt, roomId = m_roomId] {
        if (stale(attempt, roomId))
            room->disconnect();
    };
    connect(room, &MediaRoom::signalReconnecting, this, dropIfStale);
    connect(room, &MediaRoom::reconnecting, this, dropIfStale);
    // Not filtered by current(): onRoomDisconnected() makes its own check and also drops an
    // outdated pointer.
    connect(room, &MediaRoom::disconnected, this,
        [this, room, attempt](DisconnectReason reason) { onRoomDisconnected(room, attempt, reason); });
}

// Order matters: the room leaves m_room and m_rooms first, then its signals are cut, then it
// disconnects, so its disconnected signal cannot come back to onRoomDisconnected(). A room already
// disposed of is not in the list and is left alone.
void VoiceSession::dispose(MediaRoom* room)
{
    const auto it = std::find_if(m_rooms.begin(), m_rooms.end(), [room](const auto& r) { return r.get() == room; });
    if (room == m_room)
        m_room = nullptr;
    if (it == m_rooms.end())
        return;
    std::unique_ptr<MediaRoom> owned = std::move(*it);
    m_rooms.erase(it);
    QObject::disconnect(owned.get(), nullptr, this, nullptr);
    owned->disconnect();
    // It may be the sender of the event being handled.
    owned.release()->deleteLater();
}

void VoiceSession::disposeAll()
{
    while (!m_rooms.empty())
        dispose(m_rooms.back().get());
    m_room = nullptr;
}

// ---- Room events ----

VoiceUser VoiceSession::userOf(const RemoteParticipant& participant) const
{
    // The user id comes from a string `uid` in the metadata, else from the identity: identity "s1"
    // with {"uid":"42"} gives 42. Invalid JSON or a missing uid leaves "s1". An empty name is
    // replaced by the id.
    QString id = participant.identity;
    QJsonObject metadata;
    const QJsonDocument doc = QJsonDocument::fromJson(participant.metadata.toUtf8());
    if (doc.isObject()) {
        metadata = doc.object();
        if (metadata.value(QLatin1String("uid")).isString())
            id = metadata.value(QLatin1String("uid")).toString();
    }
    VoiceUser user;
    user.id = id;
    user.name = participant.name.isEmpty() ? id : participant.name;
    // Pictures from the voice socket win; an empty cached one falls back to the metadata.
    const auto cached = m_avatars.constFind(id);
    user.avatar = cached != m_avatars.constEnd() && !cached->first.isEmpty()
        ? cached->first
        : metadata.value(QLatin1String("avatar")).toString();
    user.avatarFrame = cached != m_avatars.constEnd() && !cached->second.isEmpty()
        ? cached->second
        : metadata.value(QLatin1String("frame")).toString();
    return user;
}

void VoiceSession::addToRoom(const VoiceUser& user)
{
    const List<VoiceUser>& users = m_store->state().usersInRoom;
    if (!holds(users, user.id))
        m_store->update(withUsersInRoom, slice::append(users, user));
    if (m_peerStates.value(user.id) != QLatin1String("connected")) {
        m_peerStates.insert(user.id, QStringLiteral("connected"));
        Q_EMIT peerConnectionStatesChanged();
    }
}

void VoiceSession::onParticipantConnected(const RemoteParticipant& participant)
{
    const VoiceUser user = userOf(participant);
    // Later events carry just the identity, so the mapping is stored for them.
    m_userOfIdentity.insert(participant.identity, user.id);
    addToRoom(user);
    if (m_store->state().soundEnabled)
        cue(VoiceCue::UserJoined);
}

void VoiceSession::onParticipantDisconnected(const RemoteParticipant& participant)
{
    const QString id = userOf(participant).id;
    m_userOfIdentity.remove(participant.identity);
    m_store->update(withUsersInRoom, withoutUser(m_store->state().usersInRoom, id));
    if (m_peerStates.remove(id) > 0)
        Q_EMIT peerConnectionStatesChanged();
    setScreenShare(id, std::nullopt);
}

void VoiceSession::onActiveSpeakers(MediaRoom* room, const QStringList& identities)
{
    const AppState& state = m_store->state();
    const QString me = currentUserId(state);
    QMap<QString, bool> speakers;
    for (const QString& identity : identities) {
        // The local identity is reported under the store's user id, and not at all while muted, so
        // a muted user is not shown as speaking.
        if (identity == room->localIdentity()) {
            if (!state.micMuted && !me.isEmpty())
                speakers.insert(me, true);
            continue;
        }
        speakers.insert(m_userOfIdentity.value(identity, identity), true);
    }
    setSpeaking(speakers.contains(me));
    m_store->update(withSpeakingUsers, std::move(speakers));
}

void VoiceSession::onTrackSubscribed(const QString& identity, TrackKind kind, TrackSource source)
{
    const QString userId = m_userOfIdentity.value(identity, identity);
    // A video track of any source is taken as a screen share. The user id serves as the name
    // unless the room lists this participant with a name.
    if (kind == TrackKind::Video) {
        if (!m_screenShares.contains(userId)) {
            QString name = userId;
            if (m_room)
                for (const RemoteParticipant& p : m_room->remoteParticipants())
                    if (p.identity == identity && !p.name.isEmpty())
                        name = p.name;
            setScreenShare(userId, name);
        }
        return;
    }
    // A new track gets its gain at once; otherwise a locally muted user, or anyone while deafened,
    // could be heard until the next applyPlayback(). Audio from a source other than the screen
    // share is treated as a microphone.
    if (m_room)
        m_room->setPlaybackGain(identity, source == TrackSource::ScreenShareAudio ? source : TrackSource::Microphone,
            effectiveVolume(userId));
}

void VoiceSession::onTrackUnsubscribed(const QString& identity, TrackKind kind, TrackSource)
{
    if (kind == TrackKind::Video)
        setScreenShare(m_userOfIdentity.value(identity, identity), std::nullopt);
}

void VoiceSession::onRoomDisconnected(MediaRoom* room, quint64 attempt, DisconnectReason reason)
{
    // A room of an earlier attempt must not disturb the newer one; just the pointer is cleared if
    // it still refers to it.
    if (attempt != m_attempt) {
        if (room == m_room)
            m_room = nullptr;
        return;
    }
    if (!m_screenShares.isEmpty()) {
        m_screenShares.clear();
        Q_EMIT screenSharesChanged();
    }
    m_store->update(withSpeakingUsers, QMap<QString, bool> {});
    setSpeaking(false);
    dispose(room);
    // A room lost before its connect settled ends that attempt: nothing is in progress any more.
    m_guard.reset();
    if (!(m_mediaMode && m_alive && !m_roomId.isEmpty()))
        return;
    m_mediaMode = false;
    m_store->update(withUsersInRoom, emptyList<VoiceUser>());
    clearBackoff(m_roomId);
    if (reason == DisconnectReason::DuplicateIdentity) {
        // The other session of this identity is still leaving; joining at once would evict it back.
        m_rejoin.start(m_timing.duplicateIdentityDelay, [this] {
            if (m_alive && !m_roomId.isEmpty())
                sendJoinRoom();
        });
    } else {
        sendJoinRoom();
    }
}

// ---- Watchdog and health ----

void VoiceSession::watchdogTick()
{
    if (m_roomId.isEmpty() || !hasMediaClient())
        return;
    // In media mode a live room needs nothing; one lost without its disconnected event being
    // handled is cleared away and joined again from scratch.
    if (m_mediaMode) {
        if (m_room && m_room->state() != MediaRoomState::Disconnected)
            return;
        m_mediaMode = false;
        if (m_room)
            dispose(m_room);
        clearBackoff(m_roomId);
        m_token.reset();
        m_failedReuses = 0;
        sendJoinRoom();
        return;
    }
    if (!m_socket || !m_socket->isOpen() || inBackoff(m_roomId))
        return;
    // Out of media mode, a recent token is tried again, which saves a round trip; an old or
    // missing one is replaced through a join.
    if (m_token && m_token->roomId == m_roomId && now() - m_token->at < m_timing.tokenFreshFor) {
        const CachedToken token = *m_token;
        connectMedia(token.url, token.token, [this, token] {
            if (m_mediaMode || !inBackoff(token.roomId))
                return;
            // Counts reuses that ended in back-off. After the second without a success in between,
            // the stored token is dropped, so a later tick asks for a new one.
            if (++m_failedReuses >= 2) {
                m_failedReuses = 0;
                m_token.reset();
            }
        });
        return;
    }
    sendJoinRoom();
}

void VoiceSession::healthTick()
{
    // One check at a time: m_healthRunning stays set until the last statistics answer.
    if (m_healthRunning || !m_room || m_room->state() != MediaRoomState::Connected || m_roomId.isEmpty())
        return;
    MediaRoom* room = m_room;
    const AppState& state = m_store->state();
    // A user who ought to be heard must have a publication with a sender; if not, this tick calls
    // publishMicrophone() and leaves the byte check to a later one.
    if (!state.micMuted && !state.deafened) {
        const auto publications = room->localAudioPublications();
        if (publications.empty() || !publications.front().hasSender) {
            publishMicrophone(room, [this](std::optional<QString> error) {
                if (error)
                    log(QStringLiteral("mic (re)publish failed: ") + *error);
            });
            return;
        }
    }
    QStringList tracks;
    for (const RemoteParticipant& participant : room->remoteParticipants())
        for (const RemoteAudioPublication& publication : participant.audioPublications)
            if (!publication.isMuted)
                tracks << publication.trackSid;
    // With no unmuted track to listen to, a still counter is normal, so the comparison starts
    // over.
    if (tracks.isEmpty()) {
        m_lastBytes.reset();
        m_stalled = 0;
        return;
    }
    // Read every track's statistics, then judge the largest count once.
    m_healthRunning = true;
    struct Reading {
        int pending = 0;
        std::optional<qint64> best;
    };
    auto reading = std::make_shared<Reading>();
    // Set in full before the first read, so an answer given at once cannot end the count early.
    reading->pending = int(tracks.size());
    QPointer<MediaRoom> guarded(room);
    for (const QString& sid : tracks) {
        room->readTrackStats(sid, [this, reading, guarded](std::vector<RtcStatsEntry> entries) {
            for (const RtcStatsEntry& e : entries)
                if ((e.type == QLatin1String("inbound-rtp") || e.type == QLatin1String("rtp"))
                    && e.kind == QLatin1String("audio") && !e.isRemote)
                    reading->best = std::max(reading->best.value_or(e.bytesReceived), e.bytesReceived);
            if (--reading->pending > 0)
                return;
            m_healthRunning = false;
            if (!guarded || guarded != m_room)
                return;
            if (reading->best) {
                // Equal counts mean no audio arrived between ticks. For 5000, 5000, 5000 the stall
                // count goes 0, 1, 2, and at 2 the room is disconnected; a different count sets it
                // back to 0.
                m_stalled = m_lastBytes == reading->best ? m_stalled + 1 : 0;
                m_lastBytes = reading->best;
            }
            if (m_stalled >= 2) {
                log(QStringLiteral("voice health: audio direction stalled — forcing re-join"));
                m_stalled = 0;
                m_lastBytes.reset();
                guarded->disconnect();
            }
        });
    }
}

// ---- Mute, deafen, volumes ----

bool VoiceSession::transmitting() const
{
    const AppState& state = m_store->state();
    // With push-to-talk on, an unmuted user transmits only while the key is held; mute and deafen
    // win over the key.
    return !state.micMuted && !state.deafened && (!state.audioSettings.pttEnabled || m_pttHeld);
}

void VoiceSession::applyTransmit()
{
    // The state goes to the tracks and to the room: the tracks exist before any room, and a room
    // that is not yet connected gets it later from publishMicrophone() or the reconnected handler.
    const bool on = transmitting();
    if (m_sendStream)
        for (const auto& track : m_sendStream->audioTracks())
            track->setEnabled(on);
    if (m_room && m_room->state() == MediaRoomState::Connected)
        m_room->setMicrophoneEnabled(on);
}

double VoiceSession::effectiveVolume(const QString& userId) const
{
    const AppState& state = m_store->state();
    // Deafen and the local mute win over the stored volume, which is kept for later; a user
    // without one plays at 1.0.
    if (state.deafened || m_mutedUsers.value(userId))
        return 0.0;
    return state.userVolumes->value(userId, 1.0);
}

void VoiceSession::applyPlayback()
{
    if (!m_room)
        return;
    for (const RemoteParticipant& participant : m_room->remoteParticipants()) {
        const double volume = effectiveVolume(m_userOfIdentity.value(participant.identity, userOf(participant).id));
        m_room->setPlaybackGain(participant.identity, TrackSource::Microphone, volume);
        m_room->setPlaybackGain(participant.identity, TrackSource::ScreenShareAudio, volume);
    }
}

void VoiceSession::setMuted(bool muted)
{
    const AppState& state = m_store->state();
    // Compared before the update, as afterwards the old value is gone; setting the same value
    // makes no sound.
    if (muted != state.micMuted && state.soundEnabled)
        cue(muted ? VoiceCue::Mute : VoiceCue::Unmute);
    m_store->update(withMicMuted, muted);
    applyTransmit();
    if (muted)
        setSpeaking(false);
}

void VoiceSession::setDeafened(bool deafened)
{
    // The cue and the re-application follow the store change, whoever makes it.
    m_store->update(withDeafened, deafened);
}

void VoiceSession::toggleUserMute(const QString& userId)
{
    if (userId.isEmpty())
        return;
    // Unmuting removes the entry rather than storing false, so the map holds just the muted users.
    // stopRun() empties it, so these mutes last for one run.
    if (m_mutedUsers.value(userId))
        m_mutedUsers.remove(userId);
    else
        m_mutedUsers.insert(userId, true);
    Q_EMIT mutedUsersChanged();
    applyPlayback();
}

void VoiceSession::setUserVolume(const QString& userId, double volume)
{
    if (userId.isEmpty())
        return;
    m_store->update(withUserVolume, userId, volume);
    applyPlayback();
}

void VoiceSession::setSpeaking(bool speaking)
{
    if (m_isSpeaking == speaking)
        return;
    m_isSpeaking = speaking;
    Q_EMIT isSpeakingChanged();
}

void VoiceSession::setScreenShare(const QString& key, const std::optional<QString>& name)
{
    // Returns when nothing would change. The extra contains() is needed because a missing key
    // reads as an empty name, which would equal a new share with an empty name.
    if (name ? m_screenShares.value(key) == *name && m_screenShares.contains(key) : !m_screenShares.contains(key))
        return;
    if (name)
        m_screenShares.insert(key, *name);
    else
        m_screenShares.remove(key);
    Q_EMIT screenSharesChanged();
}

// ---- Reporting ----

void VoiceSession::toastError(const QString& text)
{
    m_store->pushToast(text, QStringLiteral("error"));
}

void VoiceSession::log(const QString& text) const
{
    if (m_parts.log)
        m_parts.log(text);
}

void VoiceSession::cue(VoiceCue which) const
{
    // Does not look at soundEnabled; the callers check it first.
    if (m_parts.playCue)
        m_parts.playCue(which);
}

QVariantMap VoiceSession::mutedUsersForView() const
{
    QVariantMap out;
    for (auto it = m_mutedUsers.cbegin(); it != m_mutedUsers.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QVariantMap VoiceSession::peerConnectionStatesForView() const
{
    QVariantMap out;
    for (auto it = m_peerStates.cbegin(); it != m_peerStates.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QVariantMap VoiceSession::screenSharesForView() const
{
    QVariantMap out;
    for (auto it = m_screenShares.cbegin(); it != m_screenShares.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace vemra::client::voice
