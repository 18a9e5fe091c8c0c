// The member list, the user menu's moderation entries and the members, bans, log and roles tabs of
// the server settings panel, in the root view against the real local service. Pictures of the
// member list, the menu and each tab go to the test artefacts.

#include "await_task.h"
#include "community/moderation_actions.h"
#include "community/moderation_menu.h"
#include "devservice_process.h"
#include "frame/client_root.h"
#include "net/token_store.h"
#include "qml_window.h"
#include "service_clients.h"
#include "service_support.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views_plugin.h"

#include <QNetworkProxy>
#include <QQuickItem>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;
using namespace vemra::client::net::test;

namespace {

QStringList toastTexts(const ClientRoot& root, const QString& type)
{
    QStringList out;
    for (const ToastRecord& toast : *root.store()->state().toasts) {
        if (toast.type == type)
            out << toast.text;
    }
    return out;
}

const MemberRecord* storedMember(const ClientRoot& root, const QString& serverId, const QString& userId)
{
    for (const MemberRecord& m : *root.store()->state().serverMembers->value(serverId, emptyList<MemberRecord>())) {
        if (m.id == userId)
            return &m;
    }
    return nullptr;
}

// `person` joins the owner's server by an unlimited invite link.
void joinByLink(const DevServiceProcess& service, ClientRoot& owner, ClientRoot& person, const QString& serverId)
{
    int status = 0;
    const QString link = vemra::client::test::exchange(service.baseUrl() + "/api/servers/" + serverId + "/invite-link",
        "POST", { { "maxUses", 0 } }, owner.tokens()->token(), &status)
                             .value("link")
                             .toString();
    QCOMPARE(status, 200);
    vemra::client::test::exchange(
        service.baseUrl() + "/api/join-link", "POST", { { "code", link } }, person.tokens()->token(), &status);
    QCOMPARE(status, 200);
}

// An open popup of that name declared in some item of the tree (a view on its way out may hold
// another, closed one).
QObject* openPopup(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    QObject* found = root->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
    if (found && found->property("opened").toBool())
        return found;
    for (QQuickItem* child : root->childItems()) {
        if (QObject* inner = openPopup(child, name))
            return inner;
    }
    return nullptr;
}

} // namespace

class TestModerationViews : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    SignedInAccounts account { m_service };

    void openSettings(QmlWindow& view)
    {
        QTRY_VERIFY(view.shown("sidebarHeader"));
        view.click("sidebarHeader");
        QTRY_VERIFY(view.shown("headerServerSettings"));
        view.click("headerServerSettings");
        QTRY_VERIFY(view.shown("serverSettingsPanel"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    // The member list groups the owner, a role and the members with their counts; the compact user
    // menu on a member folds out the owner's moderation groups, and a time-out from it reaches the
    // service; nobody is offered moderation of the owner.
    void memberListAndUserMenu()
    {
        auto owner = account("owner");
        auto member = account("member");
        auto guard = account("guard");
        const SharedServer shared = shareServer(*owner->root, *member->root, QStringLiteral("Guild"));
        joinByLink(m_service, *owner->root, *guard->root, shared.serverId);
        ModerationActions* moderation = owner->root->moderation();
        QVERIFY(await(moderation->createRole(shared.serverId, "Стража", "#57F287", { "kickMembers" })));
        const QString roleId = owner->root->store()->state().serverRoles->value(shared.serverId)->front().id;
        QVERIFY(await(moderation->assignMemberRoles(shared.serverId, guard->id(), { roleId })));

        QmlWindow view(QStringLiteral("moderation_views"));
        QVERIFY(view.load(owner->root.get(), "Main { }", QSize(1100, 700)));
        owner->root->store()->setActiveServer(shared.serverId);
        QTRY_VERIFY(view.shown("memberListPanel"));
        QTRY_VERIFY(view.shown("member-" + member->id()));
        QCOMPARE(view.texts("memberGroup-group:owner"), QStringList { "Владелец — 1" });
        QCOMPARE(view.texts("memberGroup-group:role:" + roleId), QStringList { "Стража — 1" });
        QCOMPARE(view.texts("memberGroup-group:members"), QStringList { "Участники — 1" });
        QVERIFY(view.shown("member-" + guard->id()));
        view.grab(QStringLiteral("member_list"));

        // The compact menu: the groups fold out of their titles; no "Копировать ID".
        view.click("member-" + member->id(), Qt::RightButton);
        QTRY_VERIFY(view.shown("userMenu"));
        QVERIFY(view.shown("userMenu-fold:timeout"));
        QVERIFY(view.shown("userMenu-fold:ban"));
        QVERIFY(view.shown("userMenu-fold:roles"));
        QVERIFY(!view.find("userMenu-copyId"));
        QVERIFY(!view.find("userMenu-timeout:10"));
        view.click("userMenu-fold:roles");
        QTRY_VERIFY(view.shown("userMenu-role:" + roleId));
        view.click("userMenu-fold:timeout");
        QTRY_VERIFY(view.shown("userMenu-timeout:10"));
        view.grab(QStringLiteral("user_menu_compact"));
        view.click("userMenu-timeout:10");
        QTRY_VERIFY(!view.shown("userMenu"));
        QTRY_VERIFY(toastTexts(*owner->root, "success").contains(member->name() + " в тайм-ауте на 10 мин."));
        QTRY_VERIFY(storedMember(*owner->root, shared.serverId, member->id())
            && storedMember(*owner->root, shared.serverId, member->id())->timeoutUntil > 0);

        // Roles from the check box: the member gains the role and moves to its group.
        view.click("member-" + member->id(), Qt::RightButton);
        QTRY_VERIFY(view.shown("userMenu-fold:roles"));
        view.click("userMenu-fold:roles");
        QTRY_VERIFY(view.shown("userMenu-role:" + roleId));
        view.click("userMenu-role:" + roleId);
        QTRY_COMPARE(view.texts("memberGroup-group:role:" + roleId), QStringList { "Стража — 2" });
        QVERIFY(view.shown("userMenu")); // a check box leaves the menu open
        view.key(Qt::Key_Escape);
        QTRY_VERIFY(!view.shown("userMenu"));

        // On the owner: no moderation entries, for the owner or anyone else.
        view.click("member-" + owner->id(), Qt::RightButton);
        QTRY_VERIFY(view.shown("userMenu"));
        QVERIFY(!view.find("userMenu-fold:timeout"));
        QVERIFY(!view.find("userMenu-fold:ban"));
        view.key(Qt::Key_Escape);
        ModerationMenu guardMenu;
        guardMenu.setActions(guard->root->moderation());
        refreshServerList(*guard->root);
        const QVariantMap onOwner = guardMenu.groups(shared.serverId, owner->id(), QStringLiteral("owner"));
        QVERIFY(!onOwner.value("timeout").toBool() && !onOwner.value("ban").toBool());
        QVERIFY(onOwner.value("roles").toList().isEmpty());
    }

    // The message menu on another member's message carries the user menu's entries: friendship
    // and the moderation the owner may use.
    void messageMenuCarriesModeration()
    {
        auto owner = account("owner");
        auto member = account("member");
        const SharedServer shared = shareServer(*owner->root, *member->root, QStringLiteral("Guild"));
        int status = 0;
        const QString messageId
            = vemra::client::test::exchange(m_service.baseUrl() + "/api/channels/" + shared.textChannelId + "/messages",
                "POST", { { "text", "привет" } }, member->root->tokens()->token(), &status)
                  .value("message")
                  .toObject()
                  .value("id")
                  .toString();
        QCOMPARE(status, 200);
        QVERIFY(!messageId.isEmpty());

        QmlWindow view(QStringLiteral("moderation_views"));
        QVERIFY(view.load(owner->root.get(), "Main { }", QSize(1100, 700)));
        owner->root->store()->setActiveServer(shared.serverId);
        owner->root->store()->setActiveRoom(shared.textChannelId);
        QTRY_VERIFY(view.shown("msg-" + messageId));
        QTRY_VERIFY(storedMember(*owner->root, shared.serverId, member->id()));
        QQuickItem* row = view.find("msg-" + messageId);
        QTest::mouseClick(&view.window, Qt::RightButton, {}, row->mapToScene(QPointF(200, 10)).toPoint());
        QObject* menu = nullptr;
        QTRY_VERIFY((menu = openPopup(view.window.contentItem(), QStringLiteral("messageMenu"))));
        QStringList keys;
        for (const QVariant& e : menu->property("entries").toList())
            keys << e.toMap().value("key").toString();
        for (const char* key :
            { "reply", "friend", "timeout:10", "timeout:1440", "ban:24", "ban:0", "report", "copyId" })
            QVERIFY2(keys.contains(QString::fromLatin1(key)), qPrintable(keys.join(',')));
        QVERIFY(keys.indexOf("friend") < keys.indexOf("timeout:10"));
        QVERIFY(keys.indexOf("ban:0") < keys.indexOf("report"));
        view.grab(QStringLiteral("message_menu"));
        view.click("menu-timeout:60");
        QTRY_VERIFY(toastTexts(*owner->root, "success").contains(member->name() + " в тайм-ауте на 60 мин."));
    }

    // The tabs of the settings panel, each with its list and counts; the busy flag shared by the
    // actions; confirmation texts; a refused action's toast; the log's details in English.
    void settingsTabs_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << "ru";
        QTest::newRow("en") << "en";
    }
    void settingsTabs()
    {
        QFETCH(QString, language);
        const bool english = language == QLatin1String("en");
        auto owner = account("owner");
        auto member = account("member");
        auto leaver = account("leaver");
        owner->root->setLanguage(language);
        const SharedServer shared = shareServer(*owner->root, *member->root, QStringLiteral("Guild"));

        QmlWindow view(QStringLiteral("moderation_views"));
        QVERIFY(view.load(owner->root.get(), "Main { }", QSize(1100, 1100)));
        owner->root->store()->setActiveServer(shared.serverId);
        openSettings(view);
        for (const char* tab : { "tab-general", "tab-members", "tab-bans", "tab-log", "tab-roles" })
            QVERIFY2(view.shown(QString::fromLatin1(tab)), tab);

        // Roles: create one with a right; the count stands beside the tab's name.
        view.click("tab-roles");
        QTRY_VERIFY(view.shown("rolesTab"));
        QVERIFY(!view.find("createRoleButton")->isEnabled());
        view.click("newRoleName");
        view.type(QStringLiteral("Guard"));
        view.click("permission-kickMembers");
        view.click("createRoleButton");
        QTRY_VERIFY(view.shown("roleEntry-Guard"));
        QCOMPARE(view.text("newRoleName"), QString());
        QTRY_COMPARE(view.text("tab-roles"), english ? QStringLiteral("Roles 1") : QStringLiteral("Роли 1"));
        const RoleRecord made = owner->root->store()->state().serverRoles->value(shared.serverId)->front();
        QCOMPARE(made.permissions, QStringList { "kickMembers" });
        view.grab(QStringLiteral("tab_roles_") + language);

        // Members: buttons on the member, none on oneself; the busy flag holds the others back.
        view.click("tab-members");
        QTRY_VERIFY(view.shown("memberEntry-" + member->id()));
        QTRY_COMPARE(view.text("tab-members"), english ? QStringLiteral("Members 2") : QStringLiteral("Участники 2"));
        QQuickItem* mine = view.find("memberEntry-" + owner->id());
        QVERIFY(!itemNamed(mine, "kickButton")->isVisible());
        QQuickItem* theirs = view.find("memberEntry-" + member->id());
        QQuickItem* kick = itemNamed(theirs, "kickButton");
        QVERIFY(kick->isVisible() && kick->isEnabled());
        view.click(itemNamed(theirs, "timeoutButton"));
        QVERIFY(!kick->isEnabled()); // while the time-out is on its way
        QTRY_VERIFY(itemNamed(view.find("memberEntry-" + member->id()), "timeoutChip")->isVisible());
        kick = itemNamed(view.find("memberEntry-" + member->id()), "kickButton");
        QTRY_VERIFY(kick->isEnabled());
        view.grab(QStringLiteral("tab_members_") + language);

        view.click(kick);
        QTRY_VERIFY(view.shown("questionDialog"));
        QCOMPARE(view.text("questionText"),
            english ? QStringLiteral("Kick ") + member->name() + QStringLiteral(" from the server?")
                    : QStringLiteral("Выгнать ") + member->name() + QStringLiteral(" с сервера?"));
        view.click("questionOk");
        QTRY_VERIFY(!view.find("memberEntry-" + member->id()));

        // A refused action: the leaver is gone from the server by the time the owner acts.
        joinByLink(m_service, *owner->root, *leaver->root, shared.serverId);
        int status = 0;
        view.click("tab-members");
        QTRY_VERIFY(view.shown("memberEntry-" + leaver->id()));
        vemra::client::test::exchange(m_service.baseUrl() + "/api/servers/" + shared.serverId + "/leave", "POST", {},
            leaver->root->tokens()->token(), &status);
        QCOMPARE(status, 200);
        const int errorsBefore = toastTexts(*owner->root, "error").size();
        view.click(itemNamed(view.find("memberEntry-" + leaver->id()), "timeoutButton"));
        QTRY_COMPARE(toastTexts(*owner->root, "error").size(), errorsBefore + 1);

        // Bans: a ban with a reason and a day, then lifted from the tab.
        QVERIFY(await(owner->root->moderation()->banMember(shared.serverId, member->id(), 24, "spam")));
        view.click("tab-bans");
        QTRY_VERIFY(view.shown("banEntry-" + member->id()));
        const QString line = itemNamed(view.find("banEntry-" + member->id()), "banLine")->property("text").toString();
        QVERIFY2(
            line.startsWith(english ? QStringLiteral("Reason: spam · until ") : QStringLiteral("Причина: spam · до ")),
            qPrintable(line));
        QTRY_COMPARE(view.text("tab-bans"), english ? QStringLiteral("Bans 1") : QStringLiteral("Баны 1"));
        view.grab(QStringLiteral("tab_bans_") + language);
        view.click(itemNamed(view.find("banEntry-" + member->id()), "unbanButton"));
        QTRY_VERIFY(view.shown("questionDialog"));
        view.click("questionOk");
        QTRY_VERIFY(!view.find("banEntry-" + member->id()));
        QTRY_VERIFY(toastTexts(*owner->root, "success")
                        .contains(member->name()
                            + (english ? QStringLiteral(" was unbanned") : QStringLiteral(" разбанен(а)"))));

        // The log, newest first, its details translated piecewise.
        view.click("tab-log");
        QTRY_VERIFY(view.shown("logEntry"));
        const QStringList log = view.texts("logTab");
        const QString all = log.join('\n');
        QVERIFY2(all.contains(english ? QStringLiteral("— for 24 h") : QStringLiteral("— на 24 ч.")), qPrintable(all));
        QVERIFY2(
            all.contains(english ? QStringLiteral("created role «Guard»") : QStringLiteral("создана роль «Guard»")),
            qPrintable(all));
        view.grab(QStringLiteral("tab_log_") + language);
    }

    // A time-out locks the member's composer with its notice; lifting it unlocks it.
    void timeOutLocksTheComposer()
    {
        auto owner = account("owner");
        auto member = account("member");
        const SharedServer shared = shareServer(*owner->root, *member->root, QStringLiteral("Guild"));
        QmlWindow view(QStringLiteral("moderation_views"));
        QVERIFY(view.load(member->root.get(), "Main { }", QSize(1100, 700)));
        member->root->store()->setActiveServer(shared.serverId);
        member->root->store()->setActiveRoom(shared.textChannelId);
        QTRY_VERIFY(view.find("lockNotice"));
        QVERIFY(!view.shown("lockNotice"));

        QVERIFY(await(owner->root->moderation()->timeoutMember(shared.serverId, member->id(), 10)));
        awaitDone(member->root->community()->refreshServerMembers(shared.serverId));
        QTRY_VERIFY(view.shown("lockNotice"));
        QCOMPARE(view.text("lockNotice"), QStringLiteral("Вы в тайм-ауте на этом сервере"));
        view.grab(QStringLiteral("composer_timed_out"));

        QVERIFY(await(owner->root->moderation()->untimeoutMember(shared.serverId, member->id())));
        awaitDone(member->root->community()->refreshServerMembers(shared.serverId));
        QTRY_VERIFY(!view.shown("lockNotice"));
    }

    // A member sees the general and members tabs only, and no buttons on anybody.
    void memberSeesNoModeration()
    {
        auto owner = account("owner");
        auto member = account("member");
        const SharedServer shared = shareServer(*owner->root, *member->root, QStringLiteral("Guild"));
        QmlWindow view(QStringLiteral("moderation_views"));
        QVERIFY(view.load(member->root.get(), "Main { }", QSize(1100, 900)));
        member->root->store()->setActiveServer(shared.serverId);
        openSettings(view);
        QVERIFY(view.shown("tab-general"));
        QVERIFY(view.shown("tab-members"));
        for (const char* tab : { "tab-bans", "tab-log", "tab-roles" })
            QVERIFY2(!view.find(QString::fromLatin1(tab)), tab);
        view.click("tab-members");
        QTRY_VERIFY(view.shown("memberEntry-" + owner->id()));
        for (const QString& id : { owner->id(), member->id() }) {
            QQuickItem* entry = view.find("memberEntry-" + id);
            for (const char* button : { "kickButton", "timeoutButton", "appointButton" })
                QVERIFY2(!itemNamed(entry, QString::fromLatin1(button))->isVisible(), button);
        }
    }
};

VEMRA_TEST_MAIN(TestModerationViews)
#include "tst_moderation_views.moc"
