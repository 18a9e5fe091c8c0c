/*
 * Drives a VoiceSession with no real network, audio or time. The constructor signs a user into the
 * store and hands the session factories that capture the rig, so each socket and room the session
 * asks for is a fake the rig can still reach. A test then plays the service in order: `join` puts
 * the room in the store, `identify` accepts the socket, `token` delivers the media address, and
 * `room()->succeed()` completes the connection. What the session sends, plays, logs or shows
 * collects in the lists. The helpers that deliver need an existing socket.
 */
#pragma once

// A voice session on a virtual clock with fake sockets and rooms, in a store with a signed-in user.

#include "state/app_store.h"
#include "voice/voice_session.h"
#include "voice/voice_state.h"
#include "voice_fakes.h"

#include <QJsonArray>
#include <QTest>
#include <memory>

namespace vemra::client::voice::test {

// The store and clock are passed by address and the callbacks capture `this`, so a rig must stay
// where it was built: no copies or moves.
struct VoiceRig {
    VirtualClock clock;
    AppStore store { nullptr };
    QList<SentFrame> sent;
    // The session owns the sockets. An entry turns null when its socket is destroyed, yet the size
    // still tells how many were made.
    std::vector<QPointer<FakeVoiceSocket>> sockets;
    std::vector<QPointer<FakeMediaRoom>> rooms;
    QList<VoiceCue> cues;
    QStringList logs;
    QStringList toasts;
    std::shared_ptr<FakeSendStream> mic = std::make_shared<FakeSendStream>();
    // Declared last so that it is destroyed first, while the clock, store and lists its callbacks
    // use still exist.
    std::unique_ptr<VoiceSession> session;

    // Without a media client, or with one whose module could not be loaded (it makes no rooms).
    enum class MediaClient { Working, Absent, Unloadable };
    explicit VoiceRig(MediaClient mediaClient = MediaClient::Working)
    {
        store.setCurrentUser(CurrentUser { QStringLiteral("u1"), QStringLiteral("Анна"), {}, {} });
        // A toast is new when its id is missing from the old state, so it is recorded once and
        // stays here after the store drops it.
        QObject::connect(&store, &AppStore::changed, [this](const AppState& old, const AppState& now) {
            for (const ToastRecord& t : *now.toasts)
                if (std::none_of(
                        old.toasts->begin(), old.toasts->end(), [&](const ToastRecord& o) { return o.id == t.id; }))
                    toasts << t.text;
        });
        VoiceSessionParts parts;
        parts.store = &store;
        parts.clock = &clock;
        parts.gatewayUrl = [] { return QUrl(QStringLiteral("ws://127.0.0.1:9/ws")); };
        parts.sessionToken = [] { return std::optional(QStringLiteral("session-token")); };
        parts.makeSocket = [this] {
            // The size is read before the push, so the first socket gets index 0. The sockets
            // share one `sent` list, which keeps the order across reconnects.
            auto socket = std::make_unique<FakeVoiceSocket>(int(sockets.size()), &sent);
            sockets.push_back(socket.get());
            return socket;
        };
        // For `Absent` neither branch runs and `makeRoom` stays unset, which differs from a
        // factory that returns null.
        if (mediaClient == MediaClient::Unloadable)
            parts.makeRoom = [](const MediaRoomOptions&) { return std::unique_ptr<MediaRoom>(); };
        if (mediaClient == MediaClient::Working)
            parts.makeRoom = [this](const MediaRoomOptions& options) {
                auto room = std::make_unique<FakeMediaRoom>(options);
                rooms.push_back(room.get());
                return room;
            };
        parts.acquireSendStream = [this](QString*) { return std::static_pointer_cast<LocalSendStream>(mic); };
        parts.playCue = [this](VoiceCue c) { cues << c; };
        parts.log = [this](const QString& text) { logs << text; };
        parts.iceServers = { IceServer { { QStringLiteral("stun:127.0.0.1:3478") }, {}, {} } };
        session = std::make_unique<VoiceSession>(std::move(parts));
    }

    FakeVoiceSocket* socket() const { return sockets.empty() ? nullptr : sockets.back().data(); }
    FakeMediaRoom* room() const { return rooms.empty() ? nullptr : rooms.back().data(); }

    void join(const QString& roomId) { store.update(joinVoice, roomId, QStringLiteral("s1")); }
    // The service accepts the socket and the identification.
    void identify()
    {
        socket()->accept();
        socket()->deliver({ { QStringLiteral("type"), QStringLiteral("Identified") } });
    }
    void enter(const QString& roomId = QStringLiteral("A"))
    {
        join(roomId);
        identify();
    }
    void token(const QString& token)
    {
        socket()->deliver({ { QStringLiteral("type"), QStringLiteral("VoiceToken") },
            { QStringLiteral("url"), QStringLiteral("ws://127.0.0.1:7880") }, { QStringLiteral("token"), token } });
    }
    void deliver(const QString& type, QJsonObject fields = {})
    {
        fields.insert(QStringLiteral("type"), type);
        socket()->deliver(fields);
    }
    // Connected through a first token, the microphone published.
    void connected(const QString& roomId = QStringLiteral("A"))
    {
        enter(roomId);
        token(QStringLiteral("t0"));
        room()->succeed();
    }
    int sentCount(const QString& type) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [&](const SentFrame& f) { return f.type() == type; }));
    }
    int joins() const { return sentCount(QStringLiteral("JoinRoom")); }
    QStringList userIds() const
    {
        QStringList ids;
        for (const VoiceUser& u : *store.state().usersInRoom)
            ids << u.id;
        return ids;
    }
    // Advances until `until` holds, at most `limitMs`; answers the time it took, or -1.
    template <class Pred> qint64 advanceUntil(Pred until, qint64 limitMs)
    {
        const qint64 start = clock.now();
        // The condition is tested before time moves, so one that already holds gives 0. Time goes
        // in steps of 10: with a limit of 25 the checks fall at 0, 10, 20 and 30, so an answer can
        // pass the limit slightly.
        while (!until()) {
            if (clock.now() - start >= limitMs)
                return -1;
            clock.advance(10);
        }
        return clock.now() - start;
    }
};

// The last parameter is ignored. The identity goes into the JSON unescaped, so it must hold no
// quotes or backslashes.
inline RemoteParticipant participant(const QString& identity, const QString& name, qint64 = 0)
{
    return RemoteParticipant { identity, name, QStringLiteral("{\"uid\":\"%1\",\"avatar\":\"a.png\"}").arg(identity),
        { RemoteAudioPublication { QStringLiteral("TR_") + identity, TrackSource::Microphone, false } } };
}

} // namespace vemra::client::voice::test
