/*
 * Drives the moderation, role and appearance actions as two users of one freshly made server, each
 * with a store of its own, and compares those stores with what the running service accepted or
 * refused. The service is started once, before the tests, and serves all of them. Each test signs
 * in an owner and a member, has the member join a new server, then awaits actions one by one,
 * since later steps build on the state earlier ones left. Error toasts are the second thing
 * watched: none after accepted actions, one for each refused one.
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

// The moderation and role actions against the real local service: what the store holds after
// each, and what a refusal leaves behind.
class TestModerationActions : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    // Declared after the service because it is built from it; members are destroyed in reverse
    // order, so the accounts go before the service does.
    RegisteredAccounts account { m_service };

    QString url() const { return m_service.baseUrl(); }
    // A server of `owner` that `member` joined by link.
    static QString sharedServer(StoreUser& owner, const QJsonObject& memberAccount)
    {
        // A failed share comes back as an empty id, not as a test failure: QVERIFY returns without
        // a value, so it can't be used in a function that returns a string. Callers check the id
        // first.
        const ServerPtr made = shareNewServer(owner, memberAccount);
        return made ? made->id : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // A failure here makes Qt Test skip the test functions, so none runs without a service.
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    // Create, assign, move and delete a role: the store's roles and members follow each step.
    void rolesLifeInTheStore()
    {
        const QJsonObject memberAccount = account("member");
        StoreUser owner(url(), account("owner"));
        StoreUser member(url(), memberAccount);
        const QString server = sharedServer(owner, memberAccount);
        QVERIFY(!server.isEmpty());

        QVERIFY(await(owner.moderation.createRole(server, "Стража", "#57F287", { "kickMembers" })));
        QVERIFY(await(owner.moderation.createRole(server, "Гости", "#ED4245")));
        QCOMPARE(owner.roleNames(server), (QStringList { "Стража", "Гости" }));
        // A copy, not a reference: the id is still needed after later steps have changed the
        // stored list.
        const RoleRecord guard = owner.store.state().serverRoles->value(server)->front();
        QCOMPARE(guard.permissions, QStringList { "kickMembers" });

        QVERIFY(await(owner.moderation.assignMemberRoles(server, member.id, { guard.id })));
        const auto held = owner.member(server, member.id);
        QVERIFY(held);
        QCOMPARE(held->roles.size(), size_t(1));
        QCOMPARE(held->roles.front().id, guard.id);
        QCOMPARE(held->roleColor.toUpper(), QStringLiteral("#57F287"));

        // Reordering: the second role moves to the top.
        const RoleRecord guests = owner.store.state().serverRoles->value(server)->back();
        // Guests stood second; position 1 puts it first, so the expected order flips from Стража,
        // Гости to Гости, Стража.
        QVERIFY(await(owner.moderation.updateRole(server, guests.id, { { "position", 1 } })));
        QCOMPARE(owner.roleNames(server), (QStringList { "Гости", "Стража" }));

        // The member still holds this role, so deleting it must also take it off the member, with
        // no separate unassign.
        QVERIFY(await(owner.moderation.deleteRole(server, guard.id)));
        QCOMPARE(owner.roleNames(server), QStringList { "Гости" });
        QVERIFY(owner.member(server, member.id)->roles.empty());
        QVERIFY(owner.errorToasts().isEmpty());
    }

    // A member without rights is refused by the service: the toast carries its text and the
    // store keeps what it had.
    void refusalsLeaveTheStore()
    {
        const QJsonObject memberAccount = account("member");
        StoreUser owner(url(), account("owner"));
        StoreUser member(url(), memberAccount);
        const QString server = sharedServer(owner, memberAccount);
        QVERIFY(!server.isEmpty());
        awaitDone(member.community.refreshServerRoles(server));
        // Taken after the refresh, so that loading the roles isn't mistaken for a change made by
        // the refused calls.
        const AppState before = member.store.state();

        QVERIFY(!await(member.moderation.createRole(server, "Мятеж", "#000000")));
        QVERIFY(!await(member.moderation.kickMember(server, owner.id)));
        QVERIFY(!await(member.moderation.timeoutMember(server, owner.id, 10)));
        const QStringList toasts = member.errorToasts();
        QCOMPARE(toasts.size(), 3);
        for (const QString& text : toasts)
            QVERIFY2(!text.startsWith(QStringLiteral("Не удалось")), qPrintable(text)); // the service's own words
        QCOMPARE(member.store.state().serverRoles, before.serverRoles);
        QVERIFY(owner.roleNames(server).isEmpty());
    }

    // Time-out, ban with reason and duration, unban: the member list and the ban list follow.
    void timeoutBanAndUnban()
    {
        const QJsonObject memberAccount = account("member");
        StoreUser owner(url(), account("owner"));
        StoreUser member(url(), memberAccount);
        const QString server = sharedServer(owner, memberAccount);
        QVERIFY(!server.isEmpty());

        QVERIFY(await(owner.moderation.timeoutMember(server, member.id, 10)));
        // Polled, because the member list may follow a little after the action has finished; the
        // first half guards the dereference while the member is absent.
        QTRY_VERIFY(owner.member(server, member.id) && owner.member(server, member.id)->timeoutUntil > 0);
        QVERIFY(await(owner.moderation.untimeoutMember(server, member.id)));
        QTRY_COMPARE(owner.member(server, member.id)->timeoutUntil, 0);

        // The spaces around the reason are deliberate: the ban list must show it trimmed.
        QVERIFY(await(owner.moderation.banMember(server, member.id, 24, "  спам  ")));
        const auto bans = await(owner.moderation.loadBans(server));
        QVERIFY(bans);
        QCOMPARE(bans->size(), 1);
        const QJsonObject ban = bans->first().toObject();
        QCOMPARE(ban.value("reason").toString(), QStringLiteral("спам"));
        // A missing or non-numeric expiry reads as 0, so this fails unless the 24 given above
        // produced an end time.
        QVERIFY(ban.value("expires_at").toDouble() > 0);
        QTRY_VERIFY(!owner.member(server, member.id));

        QVERIFY(await(owner.moderation.unbanMember(server, member.id)));
        QCOMPARE(await(owner.moderation.loadBans(server))->size(), 0);
        const auto log = await(owner.moderation.loadLog(server));
        QVERIFY(log);
        QStringList actions;
        for (const QJsonValue& entry : *log)
            actions << entry.toObject().value("action").toString();
        // Newest first: the unban precedes the ban. Older entries are left unchecked.
        QVERIFY2(actions.mid(0, 2) == (QStringList { "unban", "ban" }), qPrintable(actions.join(",")));
        QVERIFY(owner.errorToasts().isEmpty());
    }

    // The own look shows at once; a nick is cut to 32; a refused colour is shown, then undone.
    void ownAppearance()
    {
        const QJsonObject memberAccount = account("member");
        StoreUser owner(url(), account("owner"));
        StoreUser member(url(), memberAccount);
        const QString server = sharedServer(owner, memberAccount);
        QVERIFY(!server.isEmpty());
        awaitDone(member.community.refreshServerMembers(server));

        const QString longNick = QString(40, QLatin1Char('n'));
        // The nick goes alone, with no colour given; of its 40 letters the first 32 stay.
        QVERIFY(await(member.moderation.updateMyAppearance(server, std::nullopt, longNick)));
        QCOMPARE(member.member(server, member.id)->serverNick, QString(32, QLatin1Char('n')));
        // The owner's store is separate, so this shows that the cut nick reached the service and
        // not just the member's own store.
        awaitDone(owner.community.refreshServerMembers(server));
        QCOMPARE(owner.member(server, member.id)->serverNick, QString(32, QLatin1Char('n')));

        QVERIFY(await(member.moderation.updateMyAppearance(server, QStringLiteral("#57F287"))));
        // Kept unawaited so the store can be looked at while the request is pending; awaiting it
        // here would hide the interim colour.
        auto task = member.moderation.updateMyAppearance(server, QStringLiteral("не цвет"));
        // Shown before the service answers.
        QCOMPARE(member.member(server, member.id)->nickColor, QStringLiteral("не цвет"));
        QVERIFY(!await(std::move(task)));
        QCOMPARE(member.errorToasts().size(), 1);
        // The undo must bring back the colour accepted just before, not an empty one.
        QTRY_COMPARE(member.member(server, member.id)->nickColor.toUpper(), QStringLiteral("#57F287"));
    }
};

VEMRA_TEST_GUILESS_MAIN(TestModerationActions)
#include "tst_moderation_actions.moc"
