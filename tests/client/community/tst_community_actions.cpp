/*
 * Runs the community actions of a store client against a locally started service and checks both
 * ends: what the store holds afterwards and what the service answers when asked directly. A test
 * registers fresh accounts, prepares data at the service with raw HTTP calls, builds a StoreUser
 * for one account, runs an action to its end with await or awaitDone, and then reads
 * client.store.state(). The service process is shared by the whole class, so tests stay apart
 * through their own accounts. The profile failure test talks to a scripted HTTP server instead,
 * because it needs exact answers on demand.
 */
#include "devservice_process.h"
#include "http_test_server.h"
#include "service_clients.h"
#include "service_support.h"
#include "store_user.h"
#include "test_main.h"

#include <QJsonArray>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::test;
using vemra::client::net::test::DevServiceProcess;
using vemra::client::net::test::HttpTestServer;
using vemra::client::net::test::RegisteredAccounts;
using vemra::client::net::test::Scripted;

namespace {

// Each toast as "text/type".
QStringList toastsOf(const StoreUser& user)
{
    // Store order is kept, so comparing the result with an expected list checks number, order,
    // text and type at once.
    QStringList out;
    for (const ToastRecord& toast : *user.store.state().toasts)
        out << toast.text + QLatin1Char('/') + toast.type;
    return out;
}

// Creates the server straight at the service, without the store under test knowing. The voice
// channel is listed before the text one, so a client that just opens the first channel ends up in
// the wrong room. An answer without a "server" object gives an empty object here.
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

// Takes both accounts because the owner's token makes the link and the member's token redeems it.
// A QCOMPARE that fails in here marks the test as failed but returns only from this helper, so the
// calling test goes on.
void joinByLink(const QString& baseUrl, const QJsonObject& owner, const QString& serverId, const QJsonObject& member)
{
    const QString link
        = exchange(baseUrl + "/api/servers/" + serverId + "/invite-link", "POST", { { "maxUses", 0 } }, tokenOf(owner))
              .value("link")
              .toString();
    int status = 0;
    // The link goes into "code" exactly as the service returned it.
    exchange(baseUrl + "/api/join-link", "POST", { { "code", link } }, tokenOf(member), &status);
    QCOMPARE(status, 200);
}

// Counts at the service and not in the store, so a second server created by mistake shows up even
// when the store lists one.
int serverCountAtService(const QString& baseUrl, const QJsonObject& account)
{
    return int(exchange(baseUrl + "/api/servers", "GET", {}, tokenOf(account)).value("servers").toArray().size());
}

} // namespace

// The community store actions against the real local service.
class TestCommunityActions : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    // Must stay below m_service: members are built in declaration order and this one is built from
    // it. Tests reuse labels such as "asker", so the real nickname is read from the returned
    // account and not assumed to equal the label.
    RegisteredAccounts newAccount { m_service };

    QString url() const { return m_service.baseUrl(); }

private Q_SLOTS:
    // Qt Test runs this once before the tests and skips them all if it fails, so no test needs its
    // own check that the service is up.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    // A fresh account has no server at the service, so the refresh itself has to create one and
    // open it at a text channel.
    void emptyListGetsOneFirstServerEvenWhenAskedTwice()
    {
        const QJsonObject me = newAccount("first");
        StoreUser client(url(), me);
        // The second call comes while the first is still on its way and is dropped: one server.
        auto first = client.community.refreshServers();
        auto second = client.community.refreshServers();
        // The dropped call is awaited first: its task has to finish too and not hang.
        QVERIFY(awaitDone(std::move(second)));
        QVERIFY(awaitDone(std::move(first)));
        // Polled because the finished tasks alone do not promise that the new server is already in
        // the store.
        QTRY_COMPARE_WITH_TIMEOUT(client.store.state().servers->size(), 1u, 20000);
        const ServerPtr server = client.store.state().servers->front();
        QCOMPARE(server->name, QStringLiteral("Мой сервер"));
        QCOMPARE(server->myRole, QStringLiteral("owner"));
        QCOMPARE(client.store.state().activeServerId, server->id);
        // The active room is looked up inside this server, which also proves that it is one of its
        // channels. The null check must come before the type is read.
        const ChannelRecord* room = server->findChannel(client.store.state().activeRoom);
        QVERIFY(room);
        QCOMPARE(room->type, QStringLiteral("text"));
        QCOMPARE(serverCountAtService(url(), me), 1);
        // A refresh that has ended leaves no running mark behind. The sign-out test checks the
        // same for one whose answer was dropped.
        QVERIFY(!client.store.serverRefreshRunning());

        // Later refreshes find it and create nothing more.
        QVERIFY(awaitDone(client.community.refreshServers()));
        QCOMPARE(serverCountAtService(url(), me), 1);
    }

    void serversReconcileAndOpenTheFirstTextChannel()
    {
        const QJsonObject owner = newAccount("owner");
        const QJsonObject server = createServer(url(), owner, "Клуб");
        QVERIFY(!server.isEmpty());
        StoreUser client(url(), owner);
        // A cached message of a room the user no longer has goes with the refresh.
        AppState cached = client.store.state();
        MessageRecord stray;
        stray.id = "m1";
        stray.channelId = "gone-channel";
        // The message list is replaced as a whole and its records are const. The edited copy of
        // the state takes effect only through apply().
        cached.messages = makeList(std::vector<MessagePtr> { std::make_shared<const MessageRecord>(stray) });
        client.store.apply(cached);

        QVERIFY(awaitDone(client.community.refreshServers()));
        const AppState& state = client.store.state();
        QCOMPARE(state.servers->size(), 1u);
        QCOMPARE(state.servers->front()->id, server.value("id").toString());
        QCOMPARE(state.servers->front()->channels->size(), 2u);
        QCOMPARE(state.activeServerId, server.value("id").toString());
        // Index 1 is "chat": createServer lists voice at 0 and text at 1, and that order has to
        // survive the trip through the service.
        QCOMPARE(state.activeRoom, state.servers->front()->channels->at(1).id);
        QVERIFY(state.messages->empty());
    }

    void membersAreStoredAndTheirPresenceMerged()
    {
        const QJsonObject owner = newAccount("host");
        const QJsonObject guest = newAccount("guest");
        const QString serverId = createServer(url(), owner, "Гости").value("id").toString();
        joinByLink(url(), owner, serverId, guest);

        StoreUser client(url(), owner);
        QVERIFY(awaitDone(client.community.refreshServerMembers(serverId)));
        // Looking up a server without an entry yields a null list, so it is verified before its
        // size is read.
        const auto members = client.store.state().serverMembers->value(serverId);
        QVERIFY(members);
        QCOMPARE(members->size(), 2u);
        // The owner is expected first and the joined guest second; the checks by index depend on
        // this order.
        QCOMPARE(members->at(0).id, idOf(owner));
        QCOMPARE(members->at(0).role, QStringLiteral("owner"));
        QCOMPARE(members->at(1).name, guest.value("user").toObject().value("nickname").toString());
        // The other member's presence is merged (not connected: offline); mine never is.
        QCOMPARE(client.store.state().userStatuses->value(idOf(guest)).status, QStringLiteral("offline"));
        QVERIFY(!client.store.state().userStatuses->contains(idOf(owner)));

        // Someone who is not a member gets a refusal: logged, nothing stored.
        const QJsonObject outsider = newAccount("out");
        StoreUser other(url(), outsider);
        QVERIFY(awaitDone(other.community.refreshServerMembers(serverId)));
        // Checks for the missing key and not for an empty list, because a refusal must not look
        // like a server without members. The awaitDone above still succeeds, so the refusal does
        // not break the task.
        QVERIFY(!other.store.state().serverMembers->contains(serverId));
    }

    void friendsAndRequests()
    {
        const QJsonObject me = newAccount("friendly");
        const QJsonObject asker = newAccount("asker");
        int status = 0;
        // The path names the receiver and the token names the sender. The accept call further down
        // works the other way round: the path names the asker and the token the one who accepts.
        exchange(url() + "/api/users/" + idOf(me) + "/friend-request", "POST", {}, tokenOf(asker), &status);
        QCOMPARE(status, 200);

        StoreUser client(url(), me);
        QVERIFY(awaitDone(client.community.refreshFriends()));
        QVERIFY(client.store.state().friendProfiles->empty());
        QCOMPARE(client.store.state().friendRequests->size(), 1u);
        QCOMPARE(client.store.state().friendRequests->front().id, idOf(asker));
        QCOMPARE(client.store.state().friendRequests->front().name,
            asker.value("user").toObject().value("nickname").toString());

        exchange(url() + "/api/users/" + idOf(asker) + "/friend-request/accept", "POST", {}, tokenOf(me), &status);
        QCOMPARE(status, 200);
        // The acceptance went straight to the service, so this refresh alone has to move the asker
        // from the requests to the friends.
        QVERIFY(awaitDone(client.community.refreshFriends()));
        QCOMPARE(client.store.state().friendRequests, emptyList<FriendRequestEntry>());
        QCOMPARE(client.store.state().friendProfiles->size(), 1u);
        const FriendProfile& friendProfile = client.store.state().friendProfiles->front();
        QCOMPARE(friendProfile.id, idOf(asker));
        QCOMPARE(friendProfile.name, asker.value("user").toObject().value("nickname").toString());
        // Refreshing friends also fills in their presence. The asker has an account but no
        // connection, hence offline.
        QCOMPARE(client.store.state().userStatuses->value(idOf(asker)).status, QStringLiteral("offline"));
    }

    void addFriendByNickname()
    {
        const QJsonObject me = newAccount("adder");
        const QJsonObject target = newAccount("target");
        const QString targetName = target.value("user").toObject().value("nickname").toString();
        StoreUser client(url(), me);
        // This name is sent below in upper case with spaces around it, so the self check has to
        // trim the input and ignore letter case.
        const QString myName = client.store.state().currentUser->name;

        // One's own name in other letter case is refused before anything is asked.
        auto outcome = await(client.community.addFriendByNickname("  " + myName.toUpper() + " "));
        // The outcome is optional. A value means the attempt was answered, refusals included; no
        // value means nothing was attempted, as with blank input at the end of this test.
        QVERIFY(outcome);
        QCOMPARE(outcome->result, AddFriendResult::Self);

        outcome = await(client.community.addFriendByNickname("nobody-by-this-name"));
        QVERIFY(outcome);
        QCOMPARE(outcome->result, AddFriendResult::NotFound);

        // Sent: the service holds the request, and the target sees it.
        outcome = await(client.community.addFriendByNickname(" " + targetName + " "));
        QVERIFY(outcome);
        QCOMPARE(outcome->result, AddFriendResult::Sent);
        QCOMPARE(outcome->nickname, targetName);
        // Read with the target's token, so it shows what the receiver gets and not what the
        // sender's store believes.
        const QJsonArray theirRequests
            = exchange(url() + "/api/friend-requests", "GET", {}, tokenOf(target)).value("requests").toArray();
        QCOMPARE(theirRequests.size(), 1);
        QCOMPARE(theirRequests.first().toObject().value("id").toString(), idOf(me));

        // The same nickname again while the request is still open: the result must tell the two
        // attempts apart.
        outcome = await(client.community.addFriendByNickname(targetName));
        QVERIFY(outcome);
        QCOMPARE(outcome->result, AddFriendResult::AlreadySent);

        // Once accepted, the lists were refreshed by the attempt itself.
        int status = 0;
        // The target accepts directly at the service, so the client's store has no such friend yet
        // when the next attempt starts.
        exchange(url() + "/api/users/" + idOf(me) + "/friend-request/accept", "POST", {}, tokenOf(target), &status);
        QCOMPARE(status, 200);
        outcome = await(client.community.addFriendByNickname(targetName));
        QVERIFY(outcome);
        QCOMPARE(outcome->result, AddFriendResult::AlreadyFriends);
        QCOMPARE(client.store.state().friendProfiles->size(), 1u);
        QCOMPARE(client.store.state().friendProfiles->front().id, idOf(target));

        // Removing through the action leaves the store without the friend.
        QVERIFY(awaitDone(client.community.removeFriend(idOf(target))));
        QVERIFY(client.store.state().friendProfiles->empty());

        // Blank input or nobody signed in: nothing is attempted.
        QVERIFY(!await(client.community.addFriendByNickname("   ")));
        // The nickname passed next is a valid one, so the missing user is the sole reason left for
        // refusing.
        client.store.setCurrentUser(std::nullopt);
        QVERIFY(!await(client.community.addFriendByNickname(targetName)));
    }

    // One request is accepted and the other declined. Both must leave the request list, but only
    // the accepted asker becomes a friend.
    void answerRequests()
    {
        const QJsonObject me = newAccount("answerer");
        const QJsonObject first = newAccount("first");
        const QJsonObject second = newAccount("second");
        for (const QJsonObject& asker : { first, second })
            exchange(url() + "/api/users/" + idOf(me) + "/friend-request", "POST", {}, tokenOf(asker));
        StoreUser client(url(), me);
        QVERIFY(awaitDone(client.community.refreshFriends()));
        QCOMPARE(client.store.state().friendRequests->size(), 2u);

        // No refreshFriends call follows the answers, so the action itself has to bring both lists
        // up to date. True accepts and false declines.
        QVERIFY(awaitDone(client.community.answerFriendRequest(idOf(first), true)));
        QVERIFY(awaitDone(client.community.answerFriendRequest(idOf(second), false)));
        QVERIFY(client.store.state().friendRequests->empty());
        QCOMPARE(client.store.state().friendProfiles->size(), 1u);
        QCOMPARE(client.store.state().friendProfiles->front().id, idOf(first));
    }

    void answersForAnotherAccountAreDropped()
    {
        const QJsonObject me = newAccount("leaver");
        const QJsonObject asker = newAccount("asker");
        // The account gets a waiting request and a server at the service. Without them the empty
        // lists at the end would prove nothing, since the answers would be empty as well.
        exchange(url() + "/api/users/" + idOf(me) + "/friend-request", "POST", {}, tokenOf(asker));
        createServer(url(), me, "Мой");

        StoreUser client(url(), me);
        auto friends = client.community.refreshFriends();
        auto servers = client.community.refreshServers();
        // Nothing has been awaited since the two refreshes started, so their answers are handled
        // after the user is gone.
        client.store.setCurrentUser(std::nullopt);
        // Dropping an answer still ends the task normally, so awaitDone must succeed for both.
        QVERIFY(awaitDone(std::move(friends)));
        QVERIFY(awaitDone(std::move(servers)));
        QVERIFY(client.store.state().friendRequests->empty());
        QVERIFY(client.store.state().servers->empty());
        QVERIFY(!client.store.serverRefreshRunning());
    }

    // The own presence is stored whatever the connection; a frame goes out only while it is open,
    // each call its own (a status change leaves out the call switch).
    void ownPresenceIsStoredAndSentWhileConnected()
    {
        const QJsonObject me = newAccount("present");
        StoreUser client(url(), me);
        client.community.setMyStatus("dnd");
        client.community.setMyCustomStatus("в пути");
        QCOMPARE(client.store.state().myStatus, QStringLiteral("dnd"));
        QCOMPARE(client.store.state().myCustomStatus, QStringLiteral("в пути"));
        // The gateway is closed at this point, so both values are in the store and no frame was
        // recorded.
        QVERIFY(client.frames.isEmpty());

        // Opening does not send the values set earlier: the expected list starts with "offline"
        // and has no "dnd".
        client.gatewayOpen = true;
        client.community.setMyStatus("offline");
        client.community.setMyActivity("CS2");
        // Two custom statuses in a row must give two frames. Joining quick changes into one would
        // break the expected list.
        client.community.setMyCustomStatus("в");
        client.community.setMyCustomStatus("в о");
        // An empty activity is a real change and is sent as an empty string, which clears the
        // earlier "CS2".
        client.community.setMyActivity("");
        const QList<QJsonObject> expected {
            { { "type", "SetStatus" }, { "status", "offline" } },
            { { "type", "SetActivity" }, { "activity", "CS2" } },
            { { "type", "SetCustomStatus" }, { "custom_status", "в" } },
            { { "type", "SetCustomStatus" }, { "custom_status", "в о" } },
            { { "type", "SetActivity" }, { "activity", "" } },
        };
        QCOMPARE(client.frames, expected);
        QCOMPARE(client.store.state().myStatus, QStringLiteral("offline"));
        QCOMPARE(client.store.state().myActivity, QString());
        QCOMPARE(client.store.state().myCustomStatus, QStringLiteral("в о"));
    }

    void updateUserProfileRebuildsTheUserAndRefreshesFriends()
    {
        const QJsonObject me = newAccount("profiled");
        const QJsonObject asker = newAccount("asker");
        StoreUser client(url(), me);
        // With the gateway open a frame would be recorded, which gives the later check for no
        // frames its meaning.
        client.gatewayOpen = true;
        AppState seeded = client.store.state();
        seeded.myCustomStatus = "старый";
        // The store holds the user as const, so a copy is edited and put back. The badge exists
        // only in the store; finding it after the update shows that the fields outside the change
        // are carried over.
        CurrentUser user = *seeded.currentUser;
        user.badge = "partner";
        seeded.currentUser = std::make_shared<const CurrentUser>(user);
        client.store.apply(seeded);
        // A request the store has not heard of yet: the update's background refresh brings it.
        exchange(url() + "/api/users/" + idOf(me) + "/friend-request", "POST", {}, tokenOf(asker));

        const QString newName = QStringLiteral("renamed");
        net::ProfileChanges changes;
        changes.nickname = newName;
        changes.avatarFrame = "neon";
        changes.callPolicy = "friends";
        QVERIFY(await(client.community.updateUserProfile(changes)));
        // A reference into the user the store holds now, so it is used only before the later calls
        // that may replace that user.
        const CurrentUser& now = *client.store.state().currentUser;
        QCOMPARE(now.id, idOf(me));
        QCOMPARE(now.name, newName);
        QCOMPARE(now.avatarFrame, QStringLiteral("neon"));
        QCOMPARE(now.callPolicy, QStringLiteral("friends"));
        // This policy was not among the changes and must come through the update with its usual
        // value.
        QCOMPARE(now.friendRequestsPolicy, QStringLiteral("everyone"));
        QCOMPARE(now.badge, QStringLiteral("partner"));
        // The service keeps no custom status for this user: stored as empty, and not sent.
        QCOMPARE(client.store.state().myCustomStatus, QString());
        QVERIFY(client.frames.isEmpty());
        QVERIFY(toastsOf(client).isEmpty());
        // The update does not wait for the friends refresh it starts, so the result is polled for.
        QTRY_COMPARE_WITH_TIMEOUT(client.store.state().friendRequests->size(), 1u, 15000);
        QCOMPARE(client.store.state().friendRequests->front().id, idOf(asker));

        // A taken nickname: the service's message as an error toast, the user unchanged.
        net::ProfileChanges taken;
        taken.nickname = asker.value("user").toObject().value("nickname").toString();
        QVERIFY(!await(client.community.updateUserProfile(taken)));
        QCOMPARE(client.store.state().currentUser->name, newName);
        QCOMPARE(toastsOf(client), QStringList { "Этот ник уже занят/error" });

        // Nobody signed in: false, nothing asked.
        client.store.setCurrentUser(std::nullopt);
        QVERIFY(!await(client.community.updateUserProfile(changes)));
        // The count is still one, the toast from the taken nickname: being signed out is refused
        // without telling the user.
        QCOMPARE(toastsOf(client).size(), 1);
    }

    // The toast column holds the text alone; the test adds "/error" to it.
    void updateUserProfileFailures_data()
    {
        QTest::addColumn<Scripted>("answer");
        QTest::addColumn<QString>("toast");
        // Status 200 is not enough for success. A missing user and one of the wrong JSON type end
        // in the same message.
        QTest::newRow("answer without user") << Scripted { 200, "{}" } << "Сервер не вернул обновлённый профиль";
        QTest::newRow("user that is no object")
            << Scripted { 200, R"({"user":"u1"})" } << "Сервер не вернул обновлённый профиль";
        QTest::newRow("service message") << Scripted { 400, R"({"error":"Некорректное изображение"})" }
                                         << "Некорректное изображение";
        // With no body to take a message from, the toast is built from the status: 502 gives
        // "Ошибка 502".
        QTest::newRow("bare status") << Scripted { 502, "" } << "Ошибка 502";
    }
    void updateUserProfileFailures()
    {
        QFETCH(Scripted, answer);
        QFETCH(QString, toast);
        HttpTestServer server;
        QVERIFY(server.start());
        // The fallback answers whatever path is asked, so the row decides the outcome and the
        // recorded requests show what was sent.
        server.setFallback(answer);
        // Built by hand in the shape newAccount returns, a token beside a user object; the id "u1"
        // reappears in the request path below.
        const QJsonObject account { { "token", "t" },
            { "user", QJsonObject { { "id", "u1" }, { "nickname", "Аня" } } } };
        StoreUser client(server.baseUrl(), account);
        // A copy and not a reference, so it keeps the old values even if the update wrongly
        // replaces the user.
        const CurrentUser before = *client.store.state().currentUser;
        net::ProfileChanges changes;
        changes.nickname = "Новая";
        QVERIFY(!await(client.community.updateUserProfile(changes)));
        QCOMPARE(*client.store.state().currentUser, before);
        // Exactly one request: a failed update is not repeated.
        QCOMPARE(server.requestsTo("/api/users/u1").size(), 1);
        QCOMPARE(server.requestsTo("/api/users/u1").front().method, QByteArray("PATCH"));
        QCOMPARE(toastsOf(client), QStringList { toast + "/error" });
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated .moc has to be included after
// it.
VEMRA_TEST_GUILESS_MAIN(TestCommunityActions)
#include "tst_community_actions.moc"
