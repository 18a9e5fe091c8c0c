#include "net/api.h"
#include "net/token_store.h"
#include "service_clients.h"
#include "service_support.h"
#include "state/app_store.h"
#include "test_main.h"
#include "user_window.h"
#include "views_plugin.h"
#include "wire/gateway_outbound.h"

#include <QJsonArray>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::e2e;
using namespace vemra::client::net::test;

namespace {

bool hasToast(const UserWindow& side, const QString& type, const QString& text)
{
    for (const ToastRecord& toast : *side.root->store()->state().toasts) {
        if (toast.type == type && toast.text == text)
            return true;
    }
    return false;
}

QString textIn(const UserWindow& side, const QString& name)
{
    QQuickItem* item = side.find(named(name));
    return item ? item->property("text").toString() : QString();
}

// The status of one request of `side`'s own client (0 without an answer).
int statusOf(QCoro::Task<net::ApiResult>&& request)
{
    const net::ApiResult answer = awaitApi(std::move(request));
    return answer.ok() ? 200 : answer.error().status.value_or(0);
}

} // namespace

// Moderation across three windows of the real root view against the local service, with the mouse
// and keyboard: the owner makes a role with the right to kick and hands it to the moderator from the
// member list's menu; the moderator kicks the member from the settings' members tab, and the member's
// client drops the server at once while the service refuses its next request; the owner bans the
// member from the menu (a join by link is then refused) and lifts the ban from the bans tab; a
// time-out locks the member's composer and the service refuses a message frame sent anyway. The
// member list and each tab are saved as pictures.
class TestE2eModeration : public QObject {
    Q_OBJECT

    DevServiceProcess m_service;
    UserWindow m_owner { QStringLiteral("owner") };
    UserWindow m_moderator { QStringLiteral("moderator") };
    UserWindow m_member { QStringLiteral("member") };
    QString m_serverId;
    QString m_textChannelId;
    QString m_link;
    QString m_roleId;
    QString m_moderatorId;
    QString m_memberId;
    bool m_roleGiven = false;
    bool m_memberBack = false;
    const QString m_pictures = QStringLiteral("e2e_moderation");
    const QString m_serverName = QStringLiteral("Клуб");

    static QString userIdOf(const UserWindow& side) { return side.root->store()->state().currentUser->id; }
    bool onServer(const UserWindow& side) const
    {
        return findServer(side.root->store()->state(), m_serverId) != nullptr;
    }

    // The server's tile on the rail, then its first text channel.
    void openServer(UserWindow& side)
    {
        QVERIFY(side.activate());
        side.click(named(QStringLiteral("serverTile_") + m_serverId), "the server on the rail");
        if (QTest::currentTestFailed())
            return;
        side.click(named(QStringLiteral("channel_") + m_textChannelId), "the server's text channel");
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(side.root->store()->state().activeRoom, m_textChannelId, 15000);
    }

    // The server header's menu, "Настройки сервера", then a tab.
    void openSettingsTab(UserWindow& side, const QString& tab)
    {
        QVERIFY(side.activate());
        if (!side.find(named(QStringLiteral("serverSettingsPanel")))) {
            side.click(named(QStringLiteral("sidebarHeader")), "the server header");
            if (QTest::currentTestFailed())
                return;
            side.click(named(QStringLiteral("headerServerSettings")), "«Настройки сервера»");
            if (QTest::currentTestFailed())
                return;
        }
        side.click(named(QStringLiteral("tab-") + tab), "a tab of the server settings");
    }

    void closeSettings(UserWindow& side)
    {
        QTest::keyClick(side.view.get(), Qt::Key_Escape);
        QTRY_VERIFY2_WITH_TIMEOUT(!side.find(named(QStringLiteral("serverSettingsPanel"))),
            qPrintable(side.label + QStringLiteral(": Escape leaves the settings open")), 15000);
    }

    // A click on `button` inside the first shown item called `container`, then «OK» on the question
    // it asks, which must read `question`.
    void confirmInside(UserWindow& side, const QString& container, const QString& button, const QString& question)
    {
        side.click(
            [&side, container, button](QQuickItem* item) {
                return item->objectName() == button && findItem(side.find(named(container)), named(button)) == item;
            },
            qPrintable(button));
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(textIn(side, QStringLiteral("questionText")), question, 15000);
        side.click(named(QStringLiteral("questionOk")), "the question's «OK»");
    }

    // A right click on the member in the member list, then the entries of the compact menu in turn.
    void fromMemberMenu(UserWindow& side, const QString& userId, const QStringList& entries)
    {
        QVERIFY(side.activate());
        QTRY_VERIFY2_WITH_TIMEOUT(side.find(named(QStringLiteral("member-") + userId)),
            qPrintable(side.label + QStringLiteral(": the member list lacks ") + userId), 15000);
        side.click(named(QStringLiteral("member-") + userId), "a member in the member list", Qt::RightButton);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(side.find(named(QStringLiteral("userMenu"))), 15000);
        for (const QString& entry : entries) {
            side.click(named(QStringLiteral("userMenu-") + entry), qPrintable(QStringLiteral("the menu's ") + entry));
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The service's own answer to the member asking to join by the link.
    int joinAtService(const UserWindow& side) const
    {
        int status = 0;
        vemra::client::test::exchange(m_service.baseUrl() + QStringLiteral("/api/join-link"), "POST",
            { { "code", m_link } }, side.root->tokens()->token(), &status);
        return status;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (scripts/test starts one)");
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
        for (UserWindow* side : { &m_owner, &m_moderator, &m_member }) {
            side->open(m_service);
            if (QTest::currentTestFailed())
                return;
        }
        m_owner.signUp(m_service, QStringLiteral("Ольга"), QStringLiteral("olga@example.org"));
        m_moderator.signUp(m_service, QStringLiteral("Марк"), QStringLiteral("mark@example.org"));
        m_member.signUp(m_service, QStringLiteral("Нина"), QStringLiteral("nina@example.org"));
        if (QTest::currentTestFailed())
            return;
        m_moderatorId = userIdOf(m_moderator);
        m_memberId = userIdOf(m_member);

        // The server and who is on it are where the test starts, not what it is about.
        const SharedServer shared = shareServer(*m_owner.root, *m_member.root, m_serverName);
        if (QTest::currentTestFailed())
            return;
        m_serverId = shared.serverId;
        m_textChannelId = shared.textChannelId;
        const net::ApiResult link = awaitApi(m_owner.root->api().createServerInviteLink(m_serverId));
        QVERIFY2(link.ok(), qPrintable(describe(link)));
        m_link = link.object().value("link").toString();
        QCOMPARE(joinAtService(m_moderator), 200);
        refreshServerList(*m_moderator.root);
        for (UserWindow* side : { &m_owner, &m_moderator, &m_member }) {
            openServer(*side);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void cleanupTestCase()
    {
        m_member.close();
        m_moderator.close();
        m_owner.close();
        m_service.stop();
    }

    // The owner makes "Стража" with "Исключать участников" on the roles tab and ticks it for the
    // moderator in the member list's menu; the moderator's client learns the right.
    void ownerGivesTheKickRight()
    {
        openSettingsTab(m_owner, QStringLiteral("roles"));
        if (QTest::currentTestFailed())
            return;
        m_owner.click(named(QStringLiteral("newRoleName")), "the new role's name");
        if (QTest::currentTestFailed())
            return;
        m_owner.type(QStringLiteral("Стража"));
        m_owner.click(named(QStringLiteral("permission-kickMembers")), "«Исключать участников»");
        if (QTest::currentTestFailed())
            return;
        m_owner.save(m_pictures, QStringLiteral("owner_new_role"));
        m_owner.click(named(QStringLiteral("createRoleButton")), "«Создать»");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_owner.find(named(QStringLiteral("roleEntry-Стража"))), 15000);
        const auto roles = m_owner.root->store()->state().serverRoles->value(m_serverId);
        QVERIFY(roles && roles->size() == 1);
        m_roleId = roles->front().id;
        QCOMPARE(roles->front().permissions, QStringList { QStringLiteral("kickMembers") });
        m_owner.save(m_pictures, QStringLiteral("owner_tab_roles"));
        closeSettings(m_owner);
        if (QTest::currentTestFailed())
            return;

        fromMemberMenu(m_owner, m_moderatorId, { QStringLiteral("fold:roles"), QStringLiteral("role:") + m_roleId });
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(textsBelow(m_owner.find(named(QStringLiteral("memberGroup-group:role:") + m_roleId))),
            QStringList { QStringLiteral("Стража — 1") }, 15000);
        m_owner.save(m_pictures, QStringLiteral("owner_role_given"));
        QTest::keyClick(m_owner.view.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!m_owner.find(named(QStringLiteral("userMenu"))), 15000);

        QTRY_VERIFY2_WITH_TIMEOUT(findServer(m_moderator.root->store()->state(), m_serverId)
                && findServer(m_moderator.root->store()->state(), m_serverId)
                       ->myPermissions.contains(QStringLiteral("kickMembers")),
            "the moderator's client never learns the new right", 15000);
        m_roleGiven = true;
    }

    // The moderator kicks the member from the members tab after its question; the member's client
    // leaves the server live and the service refuses the member's next requests for it.
    void moderatorKicksTheMember()
    {
        if (!m_roleGiven)
            QSKIP("the moderator has no right to kick (an earlier step failed)");
        openSettingsTab(m_moderator, QStringLiteral("members"));
        if (QTest::currentTestFailed())
            return;
        const QString entry = QStringLiteral("memberEntry-") + m_memberId;
        QTRY_VERIFY_WITH_TIMEOUT(m_moderator.find(named(entry)), 15000);
        // Nobody kicks the owner.
        QTRY_VERIFY_WITH_TIMEOUT(m_moderator.find(named(QStringLiteral("memberEntry-") + userIdOf(m_owner))), 15000);
        QVERIFY(!findItem(m_moderator.find(named(QStringLiteral("memberEntry-") + userIdOf(m_owner))),
            named(QStringLiteral("kickButton"))));
        m_moderator.save(m_pictures, QStringLiteral("moderator_tab_members"));
        confirmInside(m_moderator, entry, QStringLiteral("kickButton"), QStringLiteral("Выгнать Нина с сервера?"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!m_moderator.find(named(entry)), 15000);
        closeSettings(m_moderator);

        QTRY_VERIFY2_WITH_TIMEOUT(!onServer(m_member), "the kicked member's client keeps the server", 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_member.find(named(QStringLiteral("serverTile_") + m_serverId)), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            hasToast(m_member, QStringLiteral("error"), QStringLiteral("Вы были исключены с сервера «Клуб»")), 15000);
        m_member.save(m_pictures, QStringLiteral("member_kicked"));
        QCOMPARE(statusOf(m_member.root->api().getServerMembers(m_serverId)), 403);
        QCOMPARE(statusOf(m_member.root->api().getMessages(m_textChannelId)), 403);
        // The owner's member list follows.
        QTRY_VERIFY_WITH_TIMEOUT(!m_owner.find(named(QStringLiteral("member-") + m_memberId)), 15000);
    }

    // A kick is no ban: the member comes back by the link. The owner bans from the member list's
    // menu; the member's client leaves again and the link is refused, in the window and at the
    // service; the owner lifts the ban on the bans tab and the member is let in.
    void ownerBansAndUnbans()
    {
        m_member.joinByLink(m_link);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(onServer(m_member), "a kicked member cannot come back by the link", 15000);

        fromMemberMenu(m_owner, m_memberId, { QStringLiteral("fold:ban"), QStringLiteral("ban:24") });
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(
            hasToast(m_owner, QStringLiteral("success"), QStringLiteral("Нина забанен на 24 ч.")), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(!onServer(m_member), "the banned member's client keeps the server", 15000);
        QCOMPARE(statusOf(m_member.root->api().getServerMembers(m_serverId)), 403);
        QCOMPARE(joinAtService(m_member), 403);
        m_member.joinByLink(m_link);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(
            textIn(m_member, QStringLiteral("joinByLinkError")), QStringLiteral("Вы забанены на этом сервере"), 15000);
        QVERIFY(!onServer(m_member));
        m_member.save(m_pictures, QStringLiteral("member_banned"));
        QTest::keyClick(m_member.view.get(), Qt::Key_Escape);

        openSettingsTab(m_owner, QStringLiteral("bans"));
        if (QTest::currentTestFailed())
            return;
        const QString ban = QStringLiteral("banEntry-") + m_memberId;
        QTRY_VERIFY_WITH_TIMEOUT(m_owner.find(named(ban)), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(textIn(m_owner, QStringLiteral("tab-bans")), QStringLiteral("Баны 1"), 15000);
        m_owner.save(m_pictures, QStringLiteral("owner_tab_bans"));
        confirmInside(m_owner, ban, QStringLiteral("unbanButton"), QStringLiteral("Разбанить Нина?"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!m_owner.find(named(ban)), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            hasToast(m_owner, QStringLiteral("success"), QStringLiteral("Нина разбанен(а)")), 15000);

        // The log names each step and who took it.
        openSettingsTab(m_owner, QStringLiteral("log"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_owner.find(named(QStringLiteral("logEntry"))), 15000);
        const QString log = textsBelow(m_owner.find(named(QStringLiteral("logTab")))).join(u'\n');
        for (const char* step :
            { "разбанил участника", "забанил участника", "выгнал участника", "изменил роли участника", "создал роль" })
            QVERIFY2(log.contains(QString::fromUtf8(step)), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Марк")), qPrintable(log));
        m_owner.save(m_pictures, QStringLiteral("owner_tab_log"));
        closeSettings(m_owner);
        if (QTest::currentTestFailed())
            return;

        m_member.joinByLink(m_link);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(onServer(m_member), "the member stays out after the ban was lifted", 15000);
        // The joined server opens at its text channel.
        QTRY_COMPARE_WITH_TIMEOUT(m_member.root->store()->state().activeRoom, m_textChannelId, 15000);
        m_memberBack = true;
    }

    // A time-out from the owner's menu locks the member's composer with its notice; a message frame
    // sent anyway is refused by the service and never reaches the channel.
    void timeOutLocksTheComposer()
    {
        if (!m_memberBack)
            QSKIP("the member is not on the server (an earlier step failed)");
        QTRY_VERIFY_WITH_TIMEOUT(m_member.composerInput(), 15000);
        QVERIFY(!m_member.find(named(QStringLiteral("lockNotice"))));
        const QString before = QStringLiteral("я снова здесь");
        m_member.sendFromComposer(before, true);
        if (QTest::currentTestFailed())
            return;

        fromMemberMenu(m_owner, m_memberId, { QStringLiteral("fold:timeout"), QStringLiteral("timeout:10") });
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(
            hasToast(m_owner, QStringLiteral("success"), QStringLiteral("Нина в тайм-ауте на 10 мин.")), 15000);
        m_owner.save(m_pictures, QStringLiteral("owner_member_list"));
        QTRY_COMPARE_WITH_TIMEOUT(
            textIn(m_member, QStringLiteral("lockNotice")), QStringLiteral("Вы в тайм-ауте на этом сервере"), 15000);
        QVERIFY(!m_member.composerInput()->isEnabled());
        m_member.save(m_pictures, QStringLiteral("member_timed_out"));

        const QString text = QStringLiteral("пишу всё равно");
        QVERIFY(m_member.root->store()->sendWsMessage(wire::outbound::chatMessage(m_textChannelId, text)));
        QTRY_VERIFY_WITH_TIMEOUT(hasToast(m_member, QStringLiteral("error"),
                                     QStringLiteral("Вы в тайм-ауте на этом сервере и пока не можете писать")),
            15000);
        const net::ApiResult history = awaitApi(m_owner.root->api().getMessages(m_textChannelId));
        QVERIFY2(history.ok(), qPrintable(describe(history)));
        QStringList texts;
        for (const QJsonValue& message : history.object().value("messages").toArray())
            texts << message.toObject().value("text").toString();
        QVERIFY2(texts.contains(before) && !texts.contains(text), qPrintable(texts.join(u'|')));
        // REST says the same.
        int status = 0;
        vemra::client::test::exchange(m_service.baseUrl() + "/api/channels/" + m_textChannelId + "/messages", "POST",
            { { "text", text } }, m_member.root->tokens()->token(), &status);
        QCOMPARE(status, 403);

        // The owner's tab shows the time-out beside the member.
        openSettingsTab(m_owner, QStringLiteral("members"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(findItem(m_owner.find(named(QStringLiteral("memberEntry-") + m_memberId)),
                                     named(QStringLiteral("timeoutChip"))),
            15000);
        m_owner.save(m_pictures, QStringLiteral("owner_tab_members"));
        closeSettings(m_owner);
    }
};

VEMRA_E2E_MAIN(TestE2eModeration)

#include "tst_e2e_moderation.moc"
