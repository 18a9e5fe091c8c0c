#include "community/community_actions.h"
#include "devservice_process.h"
#include "net/api.h"
#include "net/api_client.h"
#include "net/node_list.h"
#include "service_support.h"
#include "state/app_store.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::test;
using vemra::client::net::test::DevServiceProcess;

namespace {

// One signed-in client's store and community actions against the local service.
struct Client {
    QNetworkAccessManager network;
    net::NodeList nodes;
    QString token;
    net::ApiClient apiClient;
    net::Api api;
    AppStore store { nullptr };
    CommunityActions actions { &store, &api };

    Client(const QString& baseUrl, const QJsonObject& account)
        : nodes(&network, baseUrl)
        , token(tokenOf(account))
        , apiClient(&network, &nodes, [this] { return token; })
        , api(apiClient)
    {
        store.setCurrentUser(CurrentUser::fromWire(account.value("user").toObject()));
    }
};

QJsonObject createServer(const QString& baseUrl, const QJsonObject& owner, const QString& name)
{
    return exchange(baseUrl + "/api/servers", "POST",
        { { "name", name },
            { "channels",
                QJsonArray { QJsonObject { { "name", "voice" }, { "type", "voice" } },
                    QJsonObject { { "name", "chat" }, { "type", "text" } } } } },
        tokenOf(owner))
        .value("server")
        .toObject();
}

void joinByLink(const QString& baseUrl, const QJsonObject& owner, const QString& serverId, const QJsonObject& member)
{
    const QString link
        = exchange(baseUrl + "/api/servers/" + serverId + "/invite-link", "POST", { { "maxUses", 0 } }, tokenOf(owner))
              .value("link")
              .toString();
    int status = 0;
    exchange(baseUrl + "/api/join-link", "POST", { { "code", link } }, tokenOf(member), &status);
    QCOMPARE(status, 200);
}

int serverCountAtService(const QString& baseUrl, const QJsonObject& account)
{
    return int(exchange(baseUrl + "/api/servers", "GET", {}, tokenOf(account)).value("servers").toArray().size());
}

} // namespace

// The community store actions against the real local service.
class TestCommunityActions : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    int m_users = 0;

    QString url() const { return m_service.baseUrl(); }
    QJsonObject newAccount(const char* prefix)
    {
        const QJsonObject account = registerAccount(url(), QString::fromLatin1(prefix) + QString::number(++m_users));
        [&] { QVERIFY(!tokenOf(account).isEmpty()); }();
        return account;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    void emptyListGetsOneFirstServerEvenWhenAskedTwice()
    {
        const QJsonObject me = newAccount("first");
        Client client(url(), me);
        // The second call comes while the first is still on its way and is dropped: one server.
        auto first = client.actions.refreshServers();
        auto second = client.actions.refreshServers();
        QVERIFY(awaitDone(std::move(second)));
        QVERIFY(awaitDone(std::move(first)));
        QTRY_COMPARE_WITH_TIMEOUT(client.store.state().servers->size(), 1u, 20000);
        const ServerPtr server = client.store.state().servers->front();
        QCOMPARE(server->name, QStringLiteral("Мой сервер"));
        QCOMPARE(server->myRole, QStringLiteral("owner"));
        QCOMPARE(client.store.state().activeServerId, server->id);
        const ChannelRecord* room = server->findChannel(client.store.state().activeRoom);
        QVERIFY(room);
        QCOMPARE(room->type, QStringLiteral("text"));
        QCOMPARE(serverCountAtService(url(), me), 1);
        QVERIFY(!client.store.serverRefreshRunning());

        // Later refreshes find it and create nothing more.
        QVERIFY(awaitDone(client.actions.refreshServers()));
        QCOMPARE(serverCountAtService(url(), me), 1);
    }

    void serversReconcileAndOpenTheFirstTextChannel()
    {
        const QJsonObject owner = newAccount("owner");
        const QJsonObject server = createServer(url(), owner, "Клуб");
        QVERIFY(!server.isEmpty());
        Client client(url(), owner);
        // A cached message of a room the user no longer has goes with the refresh.
        AppState cached = client.store.state();
        MessageRecord stray;
        stray.id = "m1";
        stray.channelId = "gone-channel";
        cached.messages = makeList(std::vector<MessagePtr> { std::make_shared<const MessageRecord>(stray) });
        client.store.apply(cached);

        QVERIFY(awaitDone(client.actions.refreshServers()));
        const AppState& state = client.store.state();
        QCOMPARE(state.servers->size(), 1u);
        QCOMPARE(state.servers->front()->id, server.value("id").toString());
        QCOMPARE(state.servers->front()->channels->size(), 2u);
        QCOMPARE(state.activeServerId, server.value("id").toString());
        QCOMPARE(state.activeRoom, state.servers->front()->channels->at(1).id);
        QVERIFY(state.messages->empty());
    }

    void membersAreStoredAndTheirPresenceMerged()
    {
        const QJsonObject owner = newAccount("host");
        const QJsonObject guest = newAccount("guest");
        const QString serverId = createServer(url(), owner, "Гости").value("id").toString();
        joinByLink(url(), owner, serverId, guest);

        Client client(url(), owner);
        QVERIFY(awaitDone(client.actions.refreshServerMembers(serverId)));
        const auto members = client.store.state().serverMembers->value(serverId);
        QVERIFY(members);
        QCOMPARE(members->size(), 2u);
        QCOMPARE(members->at(0).id, idOf(owner));
        QCOMPARE(members->at(0).role, QStringLiteral("owner"));
        QCOMPARE(members->at(1).name, guest.value("user").toObject().value("nickname").toString());
        // The other member's presence is merged (not connected: offline); mine never is.
        QCOMPARE(client.store.state().userStatuses->value(idOf(guest)).status, QStringLiteral("offline"));
        QVERIFY(!client.store.state().userStatuses->contains(idOf(owner)));

        // Someone who is not a member gets a refusal: logged, nothing stored.
        const QJsonObject outsider = newAccount("out");
        Client other(url(), outsider);
        QVERIFY(awaitDone(other.actions.refreshServerMembers(serverId)));
        QVERIFY(!other.store.state().serverMembers->contains(serverId));
    }

    void friendsAndRequests()
    {
        const QJsonObject me = newAccount("friendly");
        const QJsonObject asker = newAccount("asker");
        int status = 0;
        exchange(url() + "/api/users/" + idOf(me) + "/friend-request", "POST", {}, tokenOf(asker), &status);
        QCOMPARE(status, 200);

        Client client(url(), me);
        QVERIFY(awaitDone(client.actions.refreshFriends()));
        QVERIFY(client.store.state().friendProfiles->empty());
        QCOMPARE(client.store.state().friendRequests->size(), 1u);
        QCOMPARE(client.store.state().friendRequests->front().id, idOf(asker));
        QCOMPARE(client.store.state().friendRequests->front().name,
            asker.value("user").toObject().value("nickname").toString());

        exchange(url() + "/api/users/" + idOf(asker) + "/friend-request/accept", "POST", {}, tokenOf(me), &status);
        QCOMPARE(status, 200);
        QVERIFY(awaitDone(client.actions.refreshFriends()));
        QCOMPARE(client.store.state().friendRequests, emptyList<FriendRequestEntry>());
        QCOMPARE(client.store.state().friendProfiles->size(), 1u);
        const FriendProfile& friendProfile = client.store.state().friendProfiles->front();
        QCOMPARE(friendProfile.id, idOf(asker));
        QCOMPARE(friendProfile.name, asker.value("user").toObject().value("nickname").toString());
        QCOMPARE(client.store.state().userStatuses->value(idOf(asker)).status, QStringLiteral("offline"));
    }

    void addFriendByNickname()
    {
        const QJsonObject me = newAccount("adder");
        const QJsonObject target = newAccount("target");
        const QString targetName = target.value("user").toObject().value("nickname").toString();
        Client client(url(), me);
        const QString myName = client.store.state().currentUser->name;

        // One's own name in other letter case is refused before anything is asked.
        auto outcome = await(client.actions.addFriendByNickname("  " + myName.toUpper() + " "));
        QVERIFY(outcome);
        QCOMPARE(outcome->result, AddFriendResult::Self);

        outcome = await(client.actions.addFriendByNickname("nobody-by-this-name"));
        QVERIFY(outcome);
        QCOMPARE(outcome->result, AddFriendResult::NotFound);

        // Sent: the service holds the request, and the target sees it.
        outcome = await(client.actions.addFriendByNickname(" " + targetName + " "));
        QVERIFY(outcome);
        QCOMPARE(outcome->result, AddFriendResult::Sent);
        QCOMPARE(outcome->nickname, targetName);
        const QJsonArray theirRequests
            = exchange(url() + "/api/friend-requests", "GET", {}, tokenOf(target)).value("requests").toArray();
        QCOMPARE(theirRequests.size(), 1);
        QCOMPARE(theirRequests.first().toObject().value("id").toString(), idOf(me));

        outcome = await(client.actions.addFriendByNickname(targetName));
        QVERIFY(outcome);
        QCOMPARE(outcome->result, AddFriendResult::AlreadySent);

        // Once accepted, the lists were refreshed by the attempt itself.
        int status = 0;
        exchange(url() + "/api/users/" + idOf(me) + "/friend-request/accept", "POST", {}, tokenOf(target), &status);
        QCOMPARE(status, 200);
        outcome = await(client.actions.addFriendByNickname(targetName));
        QVERIFY(outcome);
        QCOMPARE(outcome->result, AddFriendResult::AlreadyFriends);
        QCOMPARE(client.store.state().friendProfiles->size(), 1u);
        QCOMPARE(client.store.state().friendProfiles->front().id, idOf(target));

        // Removing through the action leaves the store without the friend.
        QVERIFY(awaitDone(client.actions.removeFriend(idOf(target))));
        QVERIFY(client.store.state().friendProfiles->empty());

        // Blank input or nobody signed in: nothing is attempted.
        QVERIFY(!await(client.actions.addFriendByNickname("   ")));
        client.store.setCurrentUser(std::nullopt);
        QVERIFY(!await(client.actions.addFriendByNickname(targetName)));
    }

    void answerRequests()
    {
        const QJsonObject me = newAccount("answerer");
        const QJsonObject first = newAccount("first");
        const QJsonObject second = newAccount("second");
        for (const QJsonObject& asker : { first, second })
            exchange(url() + "/api/users/" + idOf(me) + "/friend-request", "POST", {}, tokenOf(asker));
        Client client(url(), me);
        QVERIFY(awaitDone(client.actions.refreshFriends()));
        QCOMPARE(client.store.state().friendRequests->size(), 2u);

        QVERIFY(awaitDone(client.actions.answerFriendRequest(idOf(first), true)));
        QVERIFY(awaitDone(client.actions.answerFriendRequest(idOf(second), false)));
        QVERIFY(client.store.state().friendRequests->empty());
        QCOMPARE(client.store.state().friendProfiles->size(), 1u);
        QCOMPARE(client.store.state().friendProfiles->front().id, idOf(first));
    }

    void answersForAnotherAccountAreDropped()
    {
        const QJsonObject me = newAccount("leaver");
        const QJsonObject asker = newAccount("asker");
        exchange(url() + "/api/users/" + idOf(me) + "/friend-request", "POST", {}, tokenOf(asker));
        createServer(url(), me, "Мой");

        Client client(url(), me);
        auto friends = client.actions.refreshFriends();
        auto servers = client.actions.refreshServers();
        client.store.setCurrentUser(std::nullopt);
        QVERIFY(awaitDone(std::move(friends)));
        QVERIFY(awaitDone(std::move(servers)));
        QVERIFY(client.store.state().friendRequests->empty());
        QVERIFY(client.store.state().servers->empty());
        QVERIFY(!client.store.serverRefreshRunning());
    }
};

QTEST_GUILESS_MAIN(TestCommunityActions)
#include "tst_community_actions.moc"
