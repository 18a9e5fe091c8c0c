#include "community/join_by_link_model.h"
#include "net/token_store.h"
#include "service_clients.h"
#include "service_support.h"
#include "state/app_store.h"
#include "test_main.h"
#include "user_window.h"
#include "views_plugin.h"

#include <QSignalSpy>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::e2e;
using namespace vemra::client::net::test;

// The life of a community across two windows of the real root view against the local service,
// with the mouse and keyboard: A creates a server and a voice and a forum channel, invites B from
// the invite dialog, B accepts from the inbox and sees the channels; A renames a channel and B's
// channel list follows live; a one-use link lets a third user in once, and the second join is
// refused with the service's text. Both windows are saved as pictures.
class TestE2eServers : public QObject {
    Q_OBJECT

    TwoUserWindows m_users;
    DevServiceProcess& m_service = m_users.service;
    UserWindow& m_a = m_users.a;
    UserWindow& m_b = m_users.b;
    QString m_bId;
    QString m_serverId;
    bool m_invited = false;
    const QString m_pictures = QStringLiteral("e2e_servers");

    ServerPtr serverAt(UserWindow& side) const { return findServer(side.root->store()->state(), m_serverId); }
    QString channelIdAt(UserWindow& side, const QString& name) const
    {
        const ServerPtr server = serverAt(side);
        if (!server)
            return {};
        for (const ChannelRecord& c : *server->channels) {
            if (c.name == name)
                return c.id;
        }
        return {};
    }
    // The "+" of a section of A's channel list, a name typed, Enter.
    void addChannel(const char* section, const QString& name)
    {
        QQuickItem* sectionItem = m_a.find(named(QString::fromLatin1(section)));
        QVERIFY(sectionItem);
        m_a.click(
            [sectionItem](QQuickItem* item) {
                return item->objectName() == QLatin1String("addChannel")
                    && item->parentItem()->parentItem() == sectionItem;
            },
            "the section's «+»");
        if (QTest::currentTestFailed())
            return;
        m_a.type(name);
        QTest::keyClick(m_a.view.get(), Qt::Key_Return);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (scripts/test starts one)");
        m_users.start();
        if (QTest::currentTestFailed())
            return;
        m_bId = m_b.root->store()->state().currentUser->id;
        // A and B are friends already; making friends is another test's subject.
        const QString aId = m_a.root->store()->state().currentUser->id;
        int status = 0;
        vemra::client::test::exchange(m_service.baseUrl() + "/api/users/" + m_bId + "/friend-request", "POST", {},
            m_a.root->tokens()->token(), &status);
        QCOMPARE(status, 200);
        vemra::client::test::exchange(m_service.baseUrl() + "/api/users/" + aId + "/friend-request/accept", "POST", {},
            m_b.root->tokens()->token(), &status);
        QCOMPARE(status, 200);
    }

    void cleanupTestCase() { m_users.stop(); }

    // A: "+" on the rail, a name, Enter; then a voice and a forum channel from the channel list.
    void createServerAndChannels()
    {
        QVERIFY(m_a.activate());
        QTRY_VERIFY_WITH_TIMEOUT(m_a.root->store()->state().servers->size() == 1, 15000); // "Мой сервер"
        m_a.click(named(QStringLiteral("createServerButton")), "«Создать сервер» on the rail");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_a.find(named(QStringLiteral("createServerName"))), 15000);
        m_a.type(QStringLiteral("Штаб"));
        QTest::keyClick(m_a.view.get(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_a.root->store()->state().servers->size() == 2, 15000);
        m_serverId = m_a.root->store()->state().servers->back()->id;
        QTRY_COMPARE_WITH_TIMEOUT(m_a.root->store()->state().activeServerId, m_serverId, 15000);

        addChannel("voiceSection", QStringLiteral("Голос Два"));
        QTRY_VERIFY_WITH_TIMEOUT(!channelIdAt(m_a, QStringLiteral("голос-два")).isEmpty(), 15000);
        addChannel("forumSection", QStringLiteral("Идеи"));
        QTRY_VERIFY_WITH_TIMEOUT(!channelIdAt(m_a, QStringLiteral("идеи")).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_a.find(named(QStringLiteral("channel_") + channelIdAt(m_a, QStringLiteral("идеи")))), 15000);
    }

    // A invites B from the server header's invite dialog; B accepts in the inbox and sees them.
    void inviteAndAccept()
    {
        if (m_serverId.isEmpty())
            QSKIP("no server (an earlier step failed)");
        QVERIFY(m_a.activate());
        m_a.click(named(QStringLiteral("sidebarHeader")), "the server header");
        if (QTest::currentTestFailed())
            return;
        m_a.click(named(QStringLiteral("headerInviteFriends")), "«Пригласить друзей»");
        if (QTest::currentTestFailed())
            return;
        QQuickItem* row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = m_a.find(named(QStringLiteral("inviteFriend_") + m_bId))) != nullptr, 15000);
        m_a.click(
            [row](QQuickItem* item) {
                return item->objectName() == QLatin1String("inviteButton") && item->parentItem() == row;
            },
            "«Пригласить» beside B");
        if (QTest::currentTestFailed())
            return;
        // The friend rows are made again as the list changes: each look finds the row anew.
        QTRY_VERIFY_WITH_TIMEOUT(
            findItem(m_a.find(named(QStringLiteral("inviteFriend_") + m_bId)), named(QStringLiteral("inviteSent"))),
            15000);
        m_a.save(m_pictures, QStringLiteral("a_invite_sent"));
        QTest::keyClick(m_a.view.get(), Qt::Key_Escape);

        QVERIFY(m_b.activate());
        QTRY_COMPARE_WITH_TIMEOUT(m_b.find(named(QStringLiteral("invitesButton")))->property("badgeText").toString(),
            QStringLiteral("1"), 15000);
        m_b.click(named(QStringLiteral("invitesButton")), "the invitations button on the rail");
        if (QTest::currentTestFailed())
            return;
        m_b.click(named(QStringLiteral("acceptInvite")), "«Принять»");
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(m_b.root->store()->state().activeServerId, m_serverId, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_b.find(named(QStringLiteral("serverInvitesDialog"))), 15000);
        const QString voice = channelIdAt(m_b, QStringLiteral("голос-два"));
        const QString forum = channelIdAt(m_b, QStringLiteral("идеи"));
        QVERIFY(!voice.isEmpty() && !forum.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_b.find(named(QStringLiteral("channel_") + voice)), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_b.find(named(QStringLiteral("channel_") + forum)), 15000);
        m_b.save(m_pictures, QStringLiteral("b_joined"));
        m_invited = true;
    }

    // A renames the open text channel in place; B's channel list shows the new name by itself.
    void renameFollowsLive()
    {
        if (!m_invited)
            QSKIP("B is not on the server (an earlier step failed)");
        QVERIFY(m_a.activate());
        const QString textId = m_a.root->store()->state().activeRoom;
        QQuickItem* row = m_a.find(named(QStringLiteral("channel_") + textId));
        QVERIFY(row);
        m_a.click(
            [row](QQuickItem* item) {
                return item->objectName() == QLatin1String("renameChannel")
                    && findItem(row, named(item->objectName())) == item;
            },
            "the pencil of the open channel");
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(m_a.view.get(), Qt::Key_A, Qt::ControlModifier);
        m_a.type(QStringLiteral("Общий Зал"));
        QTest::keyClick(m_a.view.get(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(serverAt(m_a)->findChannel(textId)->name, QStringLiteral("Общий Зал"), 15000);

        QTRY_VERIFY_WITH_TIMEOUT(
            m_b.find(namedWithText(QStringLiteral("channelName"), QStringLiteral("Общий Зал"))), 15000);
        m_b.save(m_pictures, QStringLiteral("b_after_rename"));
    }

    // A one-use link from A's invite dialog: a third user gets in with it; the next join by it is
    // refused and B's join dialog shows the service's text.
    void oneUseLink()
    {
        if (m_serverId.isEmpty())
            QSKIP("no server (an earlier step failed)");
        QVERIFY(m_a.activate());
        m_a.click(named(QStringLiteral("sidebarHeader")), "the server header");
        if (QTest::currentTestFailed())
            return;
        m_a.click(named(QStringLiteral("headerInviteFriends")), "«Пригласить друзей»");
        if (QTest::currentTestFailed())
            return;
        m_a.click(named(QStringLiteral("inviteLimit")), "the use limit choice");
        if (QTest::currentTestFailed())
            return;
        m_a.click(namedWithText(QString(), QStringLiteral("1 использование")), "«1 использование»");
        if (QTest::currentTestFailed())
            return;
        m_a.click(named(QStringLiteral("createInviteLink")), "«Создать ссылку»");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_a.find(named(QStringLiteral("inviteLinkUrl"))), 15000);
        const QString link = m_a.find(named(QStringLiteral("inviteLinkUrl")))->property("text").toString();
        QVERIFY(!link.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_a.find(named(QStringLiteral("inviteLinkLimit")))
                                     ->property("text")
                                     .toString()
                                     .startsWith(QStringLiteral("Можно использовать 1 раз")),
            15000);
        m_a.save(m_pictures, QStringLiteral("a_one_use_link"));
        QTest::keyClick(m_a.view.get(), Qt::Key_Escape);

        // The third user, without a window: the first use lets them in.
        auto third = makeAccount(m_service, QStringLiteral("Вера"));
        JoinByLinkModel thirdJoin;
        thirdJoin.setActions(third->root->community());
        QSignalSpy joined(&thirdJoin, &JoinByLinkModel::joined);
        thirdJoin.join(link);
        QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 1, 15000);

        // The second use, typed into B's join dialog, is refused with the service's text.
        m_b.joinByLink(link);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(m_b.find(named(QStringLiteral("joinByLinkError")))
                ? m_b.find(named(QStringLiteral("joinByLinkError")))->property("text").toString()
                : QString(),
            QStringLiteral("Приглашение недействительно или устарело"), 15000);
        m_b.save(m_pictures, QStringLiteral("b_second_join_refused"));
    }
};

VEMRA_E2E_MAIN(TestE2eServers)
#include "tst_e2e_servers.moc"
