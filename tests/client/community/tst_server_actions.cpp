/*
 * Runs the client's server, channel, invitation and discovery actions against a service process
 * started for this test program. Each slot registers accounts, wraps them in StoreUser objects and
 * awaits the actions, then looks at the local store, the error toasts and, in places, the service
 * itself through plain requests. All slots share the one process, so servers made by one slot can
 * still exist in the next. The process must be running before an account is made, which
 * initTestCase() ensures.
 */
#include "await_task.h"
#include "devservice_process.h"
#include "service_clients.h"
#include "service_support.h"
#include "store_user.h"
#include "test_main.h"

#include <QJsonArray>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::test;
using vemra::client::net::test::DevServiceProcess;
using vemra::client::net::test::RegisteredAccounts;

namespace {

// The server as the service gives it to `account`, or an empty object with the status set.
QJsonObject serverAtService(const QString& baseUrl, const QJsonObject& account, const QString& serverId, int* status)
{
    // A reply without a "server" key gives an undefined JSON value, which toObject() turns into an
    // empty object. The result alone does not tell a refusal from a missing server, so callers
    // compare the status.
    return exchange(baseUrl + "/api/servers/" + serverId, "GET", {}, tokenOf(account), status)
        .value("server")
        .toObject();
}

// Needed before an invitation, which the service accepts between friends only. QCOMPARE in a
// helper returns from the helper and not from the test, so after a failure here the test is marked
// as failed but runs on.
void makeFriends(const QString& baseUrl, const QJsonObject& a, const QJsonObject& b)
{
    int status = 0;
    exchange(baseUrl + "/api/users/" + idOf(b) + "/friend-request", "POST", {}, tokenOf(a), &status);
    QCOMPARE(status, 200);
    // The path names the one who asked and the token belongs to the one who accepts, the reverse
    // of the request above.
    exchange(baseUrl + "/api/users/" + idOf(a) + "/friend-request/accept", "POST", {}, tokenOf(b), &status);
    QCOMPARE(status, 200);
}

} // namespace

// The server, channel, invitation and discovery actions against the real local service.
class TestServerActions : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    // Declared after m_service because it is initialised with it, and members are initialised in
    // the order of their declaration.
    RegisteredAccounts account { m_service };

    // Asked for at each use and not stored at construction, since the service is started later, in
    // initTestCase().
    QString url() const { return m_service.baseUrl(); }

private Q_SLOTS:
    // Qt runs this once before the tests. If the start fails, the other slots are not run, so a
    // missing service shows up as one failure with its reason.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    void ownerEditsTheServer()
    {
        const QJsonObject me = account("owner");
        StoreUser owner(url(), me);
        const ServerPtr made = await(owner.servers.createServer(QStringLiteral("Клуб")));
        QVERIFY(made);
        // Creating a server also makes it the active one.
        QCOMPARE(owner.store.state().activeServerId, made->id);

        ServerEdit edit;
        edit.name = QStringLiteral("Клуб любителей");
        edit.description = QStringLiteral("Про настолки");
        edit.isPublic = true;
        // The wallpaper travels as JSON text inside a string, so the quotes are escaped and the
        // text must come back unchanged.
        edit.wallpaper = QStringLiteral("{\"emojis\":[\"🎲\",\"🏆\"]}");
        QVERIFY(await(owner.servers.renameServer(made->id, edit)));
        // The record is read from the store again, because the edit has to show up there; the
        // earlier handle is used only for the id.
        const ServerPtr local = owner.server(made->id);
        QCOMPARE(local->name, edit.name);
        QCOMPARE(local->description, *edit.description);
        QVERIFY(local->isPublic);
        QCOMPARE(local->wallpaper, *edit.wallpaper);
        QVERIFY(owner.errorToasts().isEmpty());

        int status = 0;
        // The local record alone would not prove that anything was sent. Reading the server back
        // from the service does.
        const QJsonObject stored = serverAtService(url(), me, made->id, &status);
        QCOMPARE(stored.value("name").toString(), edit.name);
        QCOMPARE(stored.value("isPublic").toBool(), true);
    }

    // A member is refused: the service answers 403, the user gets the toast, the record stays.
    void memberCannotEditOrManage()
    {
        const QJsonObject ownerAccount = account("owner");
        const QJsonObject memberAccount = account("member");
        StoreUser owner(url(), ownerAccount);
        StoreUser member(url(), memberAccount);
        // Creates the server as the owner and brings the member in, so the member has a local
        // record that the refused actions could damage.
        const ServerPtr made = shareNewServer(owner, memberAccount, &member);
        QVERIFY(made);
        const ServerPtr before = member.server(made->id);
        QVERIFY(before);

        int status = 0;
        // A plain request comes first, to show that the refusal is made by the service and not
        // only by the client.
        exchange(
            url() + "/api/servers/" + made->id, "PATCH", { { "name", "Захват" } }, tokenOf(memberAccount), &status);
        QCOMPARE(status, 403);

        ServerEdit edit;
        edit.name = QStringLiteral("Захват");
        QVERIFY(!await(member.servers.renameServer(made->id, edit)));
        QCOMPARE(member.errorToasts(), QStringList { QStringLiteral("Не удалось переименовать сервер") });
        // Compares the record handles and not single fields, so replacing the record would fail
        // the check even if the name had stayed the same.
        QVERIFY(member.server(made->id) == before);

        // Relies on a new server having at least one channel.
        const QString channelId = before->channels->front().id;
        QVERIFY(!await(member.servers.addChannel(made->id, QStringLiteral("x"), QStringLiteral("text"))));
        QVERIFY(!await(member.servers.renameChannel(made->id, channelId, QStringLiteral("y"))));
        QVERIFY(!await(member.servers.updateChannelPerms(made->id, channelId, { { "write_role", "owner" } })));
        // This is the fifth refused action for this user, counting the rename above. That is why
        // the first toast has been pushed out of the list compared below.
        QVERIFY(!await(member.servers.deleteServer(made->id)));
        // Four toasts are kept: the rename's has gone.
        QCOMPARE(member.errorToasts(),
            (QStringList { QStringLiteral("Не удалось создать канал"), QStringLiteral("Не удалось переименовать канал"),
                QStringLiteral("Не удалось изменить права канала"), QStringLiteral("Не удалось удалить сервер") }));
        QVERIFY(member.server(made->id) == before);
        // The owner reads the name, so the check does not depend on what the member's client has
        // stored.
        QCOMPARE(
            serverAtService(url(), ownerAccount, made->id, &status).value("name").toString(), QStringLiteral("Клуб"));
    }

    // The steps build on each other: the forum is created, renamed, configured, slowed down and
    // finally deleted, all under the same channel id.
    void channelsLifecycle()
    {
        const QJsonObject me = account("owner");
        StoreUser owner(url(), me);
        const ServerPtr made = await(owner.servers.createServer(QStringLiteral("Каналы")));
        QVERIFY(made);

        // The sidebar's typed name is normalised before it is sent.
        owner.servers.requestAddChannel(made->id, QStringLiteral("  Общий Чат "), QStringLiteral("text"));
        // The request offers nothing to await here, so the store is polled for up to 20 seconds.
        // The typed "  Общий Чат " loses its outer blanks, goes to lower case and gets a hyphen
        // for the inner blank.
        QTRY_VERIFY_WITH_TIMEOUT(owner.server(made->id)->channels->back().name == QStringLiteral("общий-чат"), 20000);
        QVERIFY(await(owner.servers.addChannel(made->id, QStringLiteral("Форум"), QStringLiteral("forum"),
            net::ChannelOptions { QStringLiteral("обсуждения"), QStringLiteral("moderator") })));
        // A copy and not a reference, because later actions update the server and forum.id is
        // still needed after the channel is gone.
        const ChannelRecord forum = owner.server(made->id)->channels->back();
        QCOMPARE(forum.type, QStringLiteral("forum"));
        QCOMPARE(forum.createPostsRole, QStringLiteral("moderator"));

        // A rename keeps capitals and spaces.
        QVERIFY(await(owner.servers.renameChannel(made->id, forum.id, QStringLiteral("Большой Форум"))));
        QCOMPARE(owner.server(made->id)->findChannel(forum.id)->name, QStringLiteral("Большой Форум"));

        QVERIFY(await(owner.servers.updateChannelPerms(made->id, forum.id,
            { { "write_role", "moderator" }, { "speak_role", "member" }, { "description", "тут обсуждают" } })));
        // Points into the current record and is read only before the next action is awaited. After
        // that the channel is looked up anew.
        const ChannelRecord* configured = owner.server(made->id)->findChannel(forum.id);
        QCOMPARE(configured->writeRole, QStringLiteral("moderator"));
        QCOMPARE(configured->description, QStringLiteral("тут обсуждают"));
        QCOMPARE(configured->name, QStringLiteral("Большой Форум")); // an empty name keeps it

        QVERIFY(await(owner.servers.setChannelSlowmode(made->id, forum.id, 30)));
        QCOMPARE(owner.server(made->id)->findChannel(forum.id)->slowmode, 30);
        // A refused value: the toast carries the service's own text.
        QVERIFY(!await(owner.servers.setChannelSlowmode(made->id, forum.id, -1)));
        // It is the first failure in this test, so the toast list holds exactly one entry and
        // front() is the one meant.
        QCOMPARE(owner.errorToasts().size(), 1);
        QVERIFY2(owner.errorToasts().front().startsWith(QStringLiteral("slowmode:")),
            qPrintable(owner.errorToasts().front()));
        // The refused -1 must not reach the local record, which keeps the 30 set before.
        QCOMPARE(owner.server(made->id)->findChannel(forum.id)->slowmode, 30);

        QVERIFY(await(owner.servers.deleteChannel(made->id, forum.id)));
        QVERIFY(!owner.server(made->id)->findChannel(forum.id));
        // Deleting it again: the service's text, and the list is refreshed from the service.
        QVERIFY(!await(owner.servers.deleteChannel(made->id, forum.id)));
        // The refresh has ended by the time the failed delete returns, so the store can be checked
        // at once without polling.
        QVERIFY(!owner.store.serverRefreshRunning());
        QVERIFY(!owner.server(made->id)->findChannel(forum.id));
    }

    // The owner is refused, the member leaves, and only then is the server deleted. The order
    // matters: the member's check after leaving needs a server that still exists.
    void leavingAndDeleting()
    {
        const QJsonObject ownerAccount = account("owner");
        const QJsonObject memberAccount = account("member");
        StoreUser owner(url(), ownerAccount);
        StoreUser member(url(), memberAccount);
        const ServerPtr made = shareNewServer(owner, memberAccount, &member);
        QVERIFY(made);

        // The owner may not leave: the message, nothing sent, nothing changed.
        QVERIFY(!await(owner.servers.leaveServer(made->id)));
        QCOMPARE(owner.errorToasts(),
            QStringList { QStringLiteral("Вы владелец сервера — чтобы удалить его, используйте «Настройки сервера» → "
                                         "«Удалить сервер».") });
        QVERIFY(owner.server(made->id));

        // The folder gives the leaving step something to clean up: the server's id must go from
        // the folder as well as from the server list.
        member.servers.moveServerToNewFolder(made->id, QStringLiteral("Игры"));
        QCOMPARE(member.store.state().serverFolders->front().serverIds, QStringList { made->id });
        QVERIFY(await(member.servers.leaveServer(made->id)));
        QVERIFY(!member.server(made->id));
        QCOMPARE(member.store.state().serverFolders->size(), 1u); // the folder stays, emptied
        QVERIFY(member.store.state().serverFolders->front().serverIds.isEmpty());
        int status = 0;
        serverAtService(url(), memberAccount, made->id, &status);
        // 403 means that the server still exists but is closed to this account. After the deletion
        // below, the owner gets 404 instead.
        QCOMPARE(status, 403);

        QVERIFY(await(owner.servers.deleteServer(made->id)));
        QVERIFY(!owner.server(made->id));
        // The deleted server must not stay selected. What is selected instead is left open here.
        QVERIFY(owner.store.state().activeServerId != made->id);
        serverAtService(url(), ownerAccount, made->id, &status);
        QCOMPARE(status, 404);
    }

    void invitationsFromAFriend()
    {
        const QJsonObject aAccount = account("inviter");
        const QJsonObject bAccount = account("friend");
        const QJsonObject strangerAccount = account("stranger");
        makeFriends(url(), aAccount, bAccount);
        StoreUser a(url(), aAccount);
        StoreUser b(url(), bAccount);
        const ServerPtr made = await(a.servers.createServer(QStringLiteral("Приглашение")));
        QVERIFY(made);

        // The stranger is registered but not a friend, so the service refuses. The outcome carries
        // ok and an error text for the caller to show.
        const ActionOutcome toStranger = await(a.servers.inviteToServer(idOf(strangerAccount), made->id));
        QVERIFY(!toStranger.ok);
        QVERIFY(!toStranger.error.isEmpty()); // the service's text: friends only

        QVERIFY(await(a.servers.inviteToServer(idOf(bAccount), made->id)).ok);
        // The second client does not learn of the invitation by itself here, so its list is
        // fetched before it is read.
        awaitDone(b.community.refreshServerInvites());
        QCOMPARE(b.store.state().serverInvites->size(), 1u);
        const QJsonObject invitation = b.store.state().serverInvites->front();
        QCOMPARE(invitation.value("server").toObject().value("name").toString(), QStringLiteral("Приглашение"));

        // Accepting does several things at once: it joins, selects the server, removes the
        // invitation and returns a record whose channels are already filled in.
        const ServerPtr joined = await(b.servers.acceptServerInvite(invitation));
        QVERIFY(joined);
        QCOMPARE(joined->id, made->id);
        QCOMPARE(b.store.state().activeServerId, made->id);
        QVERIFY(b.store.state().serverInvites->empty());
        QVERIFY(!joined->channels->empty());

        // A second invitation, declined; declining it again fails quietly.
        const ServerPtr second = await(a.servers.createServer(QStringLiteral("Второй")));
        QVERIFY(await(a.servers.inviteToServer(idOf(bAccount), second->id)).ok);
        awaitDone(b.community.refreshServerInvites());
        // The id is copied out first, because declining empties the list it comes from, and it is
        // needed again for the second try.
        const QString secondId = b.store.state().serverInvites->front().value("id").toString();
        QVERIFY(await(b.servers.declineServerInvite(secondId)));
        QVERIFY(b.store.state().serverInvites->empty());
        QVERIFY(!await(b.servers.declineServerInvite(secondId)));
        QVERIFY(b.errorToasts().isEmpty()); // only logged
        // Declining must not leave the server behind in the user's list.
        QVERIFY(!b.server(second->id));
    }

    void linksCountTheirUses()
    {
        const QJsonObject ownerAccount = account("owner");
        StoreUser owner(url(), ownerAccount);
        const ServerPtr made = await(owner.servers.createServer(QStringLiteral("Ссылка")));
        QVERIFY(made);
        // Without a link yet, the lookup gives an empty result and does not create one.
        QVERIFY(!await(owner.servers.serverInviteLink(made->id)));

        // The limit of 1 makes the link run out after a single join, which the rest of the test
        // depends on.
        const auto [link, error] = await(owner.servers.createServerInviteLink(made->id, 1));
        QVERIFY2(link, qPrintable(error));
        QCOMPARE(link->maxUses, 1);
        const std::optional<InviteLink> shown = await(owner.servers.serverInviteLink(made->id));
        QVERIFY(shown);
        // The lookup must return the link just made and not a fresh one with its own count.
        QCOMPARE(shown->url, link->url);

        StoreUser first(url(), account("first"));
        StoreUser second(url(), account("second"));
        // The first join takes the only use, so the count stands at 1 of 1 and the second account
        // is refused with a text.
        const JoinedServer in = await(first.community.joinServerByLink(link->url));
        QVERIFY(in.server);
        const JoinedServer refused = await(second.community.joinServerByLink(link->url));
        QVERIFY(!refused.server);
        QVERIFY(!refused.error.isEmpty());
        // An exhausted link is no longer shown.
        QVERIFY(!await(owner.servers.serverInviteLink(made->id)));
    }

    // Both names contain the word "Обзор" and only one server is published, so the search result
    // depends on the public flag and not on the name.
    void discoveryListsOnlyPublicServers()
    {
        const QJsonObject ownerAccount = account("owner");
        StoreUser owner(url(), ownerAccount);
        const ServerPtr open = await(owner.servers.createServer(QStringLiteral("Открытый Обзор")));
        const ServerPtr closed = await(owner.servers.createServer(QStringLiteral("Закрытый Обзор")));
        QVERIFY(open && closed);
        ServerEdit publish;
        // The name is sent again unchanged, since the edit carries the name along with the new
        // settings.
        publish.name = open->name;
        publish.isPublic = true;
        publish.description = QStringLiteral("Заходите");
        QVERIFY(await(owner.servers.renameServer(open->id, publish)));

        StoreUser guest(url(), account("guest"));
        // The search text is in lower case while the names have a capital, so a match also shows
        // that case is ignored.
        const auto [found, error] = await(guest.servers.discoverServers(QStringLiteral("обзор")));
        QVERIFY2(found, qPrintable(error));
        QCOMPARE(found->size(), 1u);
        QCOMPARE(found->front().id, open->id);
        QCOMPARE(found->front().description, QStringLiteral("Заходите"));
        // The one member is the owner; the guest has only searched so far.
        QCOMPARE(found->front().memberCount, 1);
        QVERIFY(!found->front().joined);

        // Knowing the id of a private server is not enough to join it. The service refuses and
        // gives a text.
        const ActionOutcome closedJoin = await(guest.servers.joinServer(closed->id));
        QVERIFY(!closedJoin.ok);
        QVERIFY(!closedJoin.error.isEmpty());
        QVERIFY(await(guest.servers.joinServer(open->id)).ok);
        QCOMPARE(guest.store.state().activeServerId, open->id);
        // An empty search text lists servers without a filter. Other slots may have left public
        // servers behind, so the entry is looked up by id and the size of the list is not checked.
        const auto [again, againError] = await(guest.servers.discoverServers(QString()));
        QVERIFY(again);
        const auto mine = std::find_if(again->begin(), again->end(), [&](const auto& s) { return s.id == open->id; });
        QVERIFY(mine != again->end());
        QVERIFY(mine->joined);
        // The same entry now counts the owner and the guest, so the 1 from the first search has
        // become 2.
        QCOMPARE(mine->memberCount, 2);
    }
};

VEMRA_TEST_GUILESS_MAIN(TestServerActions)
#include "tst_server_actions.moc"
