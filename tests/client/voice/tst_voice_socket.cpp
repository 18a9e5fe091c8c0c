// The voice socket against the local service: identification and joining, the token for the
// media server, the room's users coming and going, a refused room, and chat sent into the room.

#include "devservice_process.h"
#include "net/node_list.h"
#include "net/token_store.h"
#include "service_clients.h"
#include "test_main.h"
#include "voice/voice_session.h"
#include "voice/voice_state.h"
#include "voice_fakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::voice;
using vemra::client::net::test::DevServiceProcess;
using vemra::client::net::test::ServiceAccount;
using SocketTestRoom = vemra::client::voice::test::FakeMediaRoom;
namespace service = vemra::client::net::test;

namespace {

// A voice session of its own for an account, with a store apart from the account's root (whose
// own session would otherwise hold the same user's seat).
struct VoiceClient {
    // The members above the session have to outlive it: members are destroyed in reverse order, so
    // the session goes first, while the store, clock and lists its callbacks use are still there.
    AppStore store { nullptr };
    QtVoiceClock clock;
    QList<VoiceCue> cues;
    QStringList toasts;
    QStringList logs;
    // The session owns its rooms, so these pointers only watch them; an entry turns null once its
    // room is deleted.
    std::vector<QPointer<SocketTestRoom>> rooms;
    std::unique_ptr<VoiceSession> session;

    // The account has to be signed in already, as its current user is dereferenced, and its root
    // has to outlive this object, because the callbacks keep raw pointers into it. Without
    // `mediaClient`, `makeRoom` stays unset and the session has no way to build a room.
    VoiceClient(const ServiceAccount& account, bool mediaClient)
    {
        store.setCurrentUser(*account.root->store()->state().currentUser);
        QObject::connect(&store, &AppStore::changed, [this](const AppState& old, const AppState& now) {
            // Only growth counts, so removing a toast adds nothing here. If one change adds
            // several, just the last is kept.
            if (now.toasts->size() > old.toasts->size())
                toasts << now.toasts->back().text;
        });
        VoiceSessionParts parts;
        parts.store = &store;
        parts.clock = &clock;
        net::NodeList* nodes = account.root->nodes();
        // Read on each call rather than stored, so the session gets the address and token as they
        // are at that moment.
        parts.gatewayUrl = [nodes] { return QUrl(nodes->gatewayUrl()); };
        net::TokenStore* tokens = account.root->tokens();
        parts.sessionToken = [tokens] { return std::optional(tokens->token()); };
        parts.makeSocket = [] { return std::make_unique<WebVoiceSocket>(); };
        if (mediaClient)
            parts.makeRoom = [this](const MediaRoomOptions& options) {
                auto room = std::make_unique<SocketTestRoom>(options);
                // The raw pointer is noted before ownership passes to the caller with the return.
                rooms.push_back(room.get());
                return room;
            };
        parts.playCue = [this](VoiceCue c) { cues << c; };
        parts.log = [this](const QString& text) { logs << text; };
        session = std::make_unique<VoiceSession>(std::move(parts));
    }
    QStringList userIds() const
    {
        QStringList ids;
        for (const VoiceUser& u : *store.state().usersInRoom)
            ids << u.id;
        return ids;
    }
};

// Decodes the middle one of the three dot-separated parts and leaves the signature unchecked. Any
// other number of parts gives an empty object, whose claims read as empty strings and fail the
// comparisons.
QJsonObject jwtClaims(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).object();
}

// Gives the first voice channel of that server as the root's store holds it, so the server list
// has to be refreshed beforehand. An empty string means the server or such a channel was not
// found.
QString voiceChannelOf(ClientRoot& root, const QString& serverId)
{
    for (const ServerPtr& server : *root.store()->state().servers)
        if (server->id == serverId)
            for (const ChannelRecord& channel : *server->channels)
                if (channel.type == QLatin1String("voice"))
                    return channel.id;
    return {};
}

} // namespace

// One service process runs for all the test functions, so each makes accounts under names of its
// own.
class TestVoiceSocket : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before the start. The media address is what the join test later expects in
        // `connectedUrl`; the fake room only records it, so nothing needs to listen there.
        m_service.setExtraArguments({ QStringLiteral("--media-url"), QStringLiteral("ws://127.0.0.1:7880"),
            QStringLiteral("--media-api-key"), QStringLiteral("devkey"), QStringLiteral("--media-api-secret"),
            QStringLiteral("devsecret-devsecret-devsecret-00") });
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    void joinsTheRoomAndFollowsWhoComesAndGoes()
    {
        auto owner = service::makeAccount(m_service, QStringLiteral("anna"));
        auto member = service::makeAccount(m_service, QStringLiteral("boris"));
        const auto shared = service::shareServer(*owner->root, *member->root, QStringLiteral("Голос"));
        service::refreshServerList(*owner->root);
        const QString channel = voiceChannelOf(*owner->root, shared.serverId);
        QVERIFY(!channel.isEmpty());

        // The first one in stays on the socket path (no media-server client): the socket's roster is the room's.
        VoiceClient anna(*owner, false);
        // Changing the store is all it takes to join: the session follows its state, and no method
        // of the session is called.
        anna.store.update(joinVoice, channel, shared.serverId);
        // Its token, the last answer to the join, has nothing to connect with.
        QTRY_VERIFY(anna.logs.join(QLatin1Char(' ')).contains(QLatin1String("no media-server client")));
        // A roster leaves out the user it belongs to, so someone alone in the room sees an empty
        // one.
        QVERIFY(anna.userIds().isEmpty());

        // The second one gets the room's users, then a token naming them in this room.
        VoiceClient boris(*member, true);
        boris.store.update(joinVoice, channel, shared.serverId);
        // Only the room's creation has to be waited for. The roster came before the token, so it
        // can be compared at once.
        QTRY_COMPARE(boris.rooms.size(), 1u);
        QCOMPARE(boris.userIds(), QStringList { owner->id() });
        QCOMPARE(boris.rooms[0]->connectedUrl, QStringLiteral("ws://127.0.0.1:7880"));
        // The `sub` claim has to name the joining user and `video.room` the channel.
        const QJsonObject claims = jwtClaims(boris.rooms[0]->connectedToken);
        QCOMPARE(claims.value(QLatin1String("sub")).toString(), member->id());
        QCOMPARE(claims.value(QLatin1String("video")).toObject().value(QLatin1String("room")).toString(), channel);
        QTRY_COMPARE(anna.userIds(), QStringList { member->id() });
        // The whole list is compared, so this also shows that Anna's own join played no cue.
        QCOMPARE(anna.cues, QList<VoiceCue> { VoiceCue::UserJoined });

        // Chat said in the room reaches the service, which keeps a voice channel free of text.
        anna.session->sendChat(QStringLiteral("слышно?"));
        // The refusal is the proof that the message arrived, and the full comparison shows that no
        // other toast came before it.
        QTRY_COMPARE(anna.toasts, QStringList { QStringLiteral("В этот канал нельзя писать сообщения") });
        QCOMPARE(anna.store.state().toasts->back().type, QStringLiteral("error"));

        // Leaving tells the other one.
        boris.store.update([](const AppState& s) { return leaveVoice(s).state; });
        QTRY_VERIFY(anna.userIds().isEmpty());
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(anna.cues, (QList<VoiceCue> { VoiceCue::UserJoined, VoiceCue::UserLeft }));
        // The session may have deleted the room or still hold it; if it is still there, it must
        // have been disconnected at least once.
        QVERIFY(boris.rooms.empty() || boris.rooms[0].isNull() || boris.rooms[0]->disconnects > 0);
    }

    // The stranger is not a member of the server. The refusal should give exactly one toast, keep
    // the chosen voice connection in the state and never lead to a media room.
    void aRoomOneMayNotJoinIsToldAndStaysSet()
    {
        auto owner = service::makeAccount(m_service, QStringLiteral("vera"));
        auto stranger = service::makeAccount(m_service, QStringLiteral("gosha"));
        const net::ApiResult made = service::awaitApi(owner->root->api().createServer(QStringLiteral("Закрытый")));
        QVERIFY2(made.ok(), qPrintable(service::describe(made)));
        service::refreshServerList(*owner->root);
        QString serverId;
        for (const ServerPtr& server : *owner->root->store()->state().servers)
            if (server->name == QStringLiteral("Закрытый"))
                serverId = server->id;
        const QString channel = voiceChannelOf(*owner->root, serverId);
        // On failure the message is the number of servers in the owner's store, which tells an
        // empty list from a server without a voice channel.
        QVERIFY2(!channel.isEmpty(), qPrintable(QString::number(owner->root->store()->state().servers->size())));

        // Created with a media client on purpose: without one, `rooms` would be empty whatever the
        // service answered.
        VoiceClient gosha(*stranger, true);
        gosha.store.update(joinVoice, channel, serverId);
        QTRY_COMPARE(gosha.toasts.size(), 1);
        QVERIFY(!gosha.toasts[0].isEmpty());
        QVERIFY(gosha.store.state().voiceConnection);
        QVERIFY(gosha.rooms.empty());
    }
};

VEMRA_TEST_GUILESS_MAIN(TestVoiceSocket)
#include "tst_voice_socket.moc"
