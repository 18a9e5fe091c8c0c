#include "test_main.h"
#include "service_clients.h"
#include "state/app_store.h"
#include "user_window.h"
#include "views_plugin.h"

#include <QGuiApplication>
#include <QTest>

using namespace vemra::client::e2e;
using namespace vemra::client::net::test;

// Two users who share nothing become friends and talk in a direct conversation, each in a window
// of the real root view against the local service, with the mouse and keyboard alone: A adds B by
// nickname, B accepts, A sees B online and then B's custom status, A opens B's profile and writes,
// B sees the conversation with its unread badge and answers. Both windows are saved as pictures.
class TestE2ePeople : public QObject {
    Q_OBJECT

    TwoUserWindows m_users;
    DevServiceProcess& m_service = m_users.service;
    UserWindow& m_a = m_users.a;
    UserWindow& m_b = m_users.b;
    QString m_aId;
    QString m_bId;
    bool m_friends = false;
    bool m_dmSent = false;
    const QString m_first = QStringLiteral("Привет! Как отпуск?");
    const QString m_answer = QStringLiteral("Отлично, спасибо");

    QString textOf(UserWindow& side, const Match& match)
    {
        QQuickItem* item = side.find(match);
        return item ? item->property("text").toString() : QString();
    }

    // The line under B's name on A's friend page.
    QString statusOfBAtA()
    {
        QQuickItem* row = m_a.find(named(QStringLiteral("friendRow_") + m_bId));
        QQuickItem* line = findItem(row, named(QStringLiteral("friendStatus")));
        return line ? line->property("text").toString() : QString();
    }

    // Home on the rail, then the friend page from the sidebar.
    void openFriendPage(UserWindow& side)
    {
        QVERIFY(side.activate());
        side.click(named(QStringLiteral("homeButton")), "the home button on the rail");
        if (QTest::currentTestFailed())
            return;
        side.click(named(QStringLiteral("friendsButton")), "«Друзья» in the sidebar");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(side.find(named(QStringLiteral("friendsView"))),
            qPrintable(side.label + QStringLiteral(" shows no friend page")), 15000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (scripts/test starts one)");
        m_users.start();
        if (QTest::currentTestFailed())
            return;
        m_aId = m_a.root->store()->state().currentUser->id;
        m_bId = m_b.root->store()->state().currentUser->id;
    }

    void cleanupTestCase() { m_users.stop(); }

    // A asks for B by nickname on the add tab; B accepts on the requests tab; both lists show it.
    void addFriendAndAccept()
    {
        openFriendPage(m_a);
        if (QTest::currentTestFailed())
            return;
        m_a.click(named(QStringLiteral("tab_add")), "the «Добавить друга» tab");
        if (QTest::currentTestFailed())
            return;
        m_a.click(named(QStringLiteral("addField")), "the nickname field");
        if (QTest::currentTestFailed())
            return;
        m_a.type(QStringLiteral("Борис"));
        QTest::keyClick(m_a.view.get(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(m_a, named(QStringLiteral("addOutcome"))),
            QStringLiteral("Запрос отправлен пользователю Борис!"), 15000);
        QCOMPARE(textOf(m_a, named(QStringLiteral("addField"))), QString());

        openFriendPage(m_b);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(textsBelow(m_b.find(named(QStringLiteral("tabBadge_requests")))).join(u'|'),
            QStringLiteral("1"), 15000);
        m_b.click(named(QStringLiteral("tab_requests")), "the «Запросы» tab");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(m_b.find(named(QStringLiteral("requestRow_") + m_aId)),
            "B's requests do not list A", 15000);
        m_b.click(named(QStringLiteral("acceptButton")), "«Принять»");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(!m_b.find(named(QStringLiteral("requestRow_") + m_aId)),
            "the request stays after accepting it", 15000);
        m_b.click(named(QStringLiteral("tab_all")), "the «Все друзья» tab");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(m_b.find(named(QStringLiteral("friendRow_") + m_aId)),
            "B's friend list does not show A", 15000);

        QVERIFY(m_a.activate());
        m_a.click(named(QStringLiteral("tab_all")), "the «Все друзья» tab");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(m_a.find(named(QStringLiteral("friendRow_") + m_bId)),
            "A's friend list does not show B after B accepted", 15000);
        m_friends = true;
    }

    // B is online at A; B sets a custom status through the status menu and A's line follows it.
    void presenceAndCustomStatus()
    {
        if (!m_friends)
            QSKIP("A and B are not friends (an earlier step failed)");
        QTRY_COMPARE_WITH_TIMEOUT(statusOfBAtA(), QStringLiteral("в сети"), 15000);

        QVERIFY(m_b.activate());
        m_b.click(named(QStringLiteral("statusLine")), "the own status line in the user panel");
        if (QTest::currentTestFailed())
            return;
        m_b.click(named(QStringLiteral("customStatusField")), "the custom status field");
        if (QTest::currentTestFailed())
            return;
        m_b.type(QStringLiteral("в отпуске"));
        QTest::keyClick(m_b.view.get(), Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(!m_b.find(named(QStringLiteral("statusMenu"))), "Enter does not close the menu", 15000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(m_b, named(QStringLiteral("statusLine"))), QStringLiteral("«в отпуске»"), 15000);

        QTRY_COMPARE_WITH_TIMEOUT(statusOfBAtA(), QStringLiteral("в отпуске"), 15000);
    }

    // A opens B's profile from the friend list and writes from it; B sees the conversation with an
    // unread badge, opens it and answers; A sees the answer.
    void directMessageFromProfile()
    {
        if (!m_friends)
            QSKIP("A and B are not friends (an earlier step failed)");
        QVERIFY(m_a.activate());
        m_a.click(named(QStringLiteral("friendName")), "B's name on the friend page");
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(textOf(m_a, named(QStringLiteral("profileName"))), QStringLiteral("Борис"), 15000);
        m_a.click(named(QStringLiteral("profileMessage")), "«Написать» on the profile");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(!m_a.find(named(QStringLiteral("profileView"))), "the profile stays open", 15000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(m_a, named(QStringLiteral("partnerName"))), QStringLiteral("Борис"), 15000);
        m_a.sendFromComposer(m_first, true);
        if (QTest::currentTestFailed())
            return;
        m_dmSent = true;

        const QString row = QStringLiteral("dm_") + m_aId;
        QTRY_COMPARE_WITH_TIMEOUT(
            textsBelow(findItem(m_b.find(named(row)), named(QStringLiteral("dmUnreadBadge")))).join(u'|'),
            QStringLiteral("1"), 15000);
        QVERIFY(m_b.activate());
        m_b.click(named(row), "A's conversation in B's DM list");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(m_b.find(namedWithText(QStringLiteral("messageText"), m_first)),
            "B's DM view does not show A's message", 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(!findItem(m_b.find(named(row)), named(QStringLiteral("dmUnreadBadge"))),
            "the open conversation keeps its unread badge", 15000);
        m_b.sendFromComposer(m_answer, true);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(m_a.find(namedWithText(QStringLiteral("messageText"), m_answer)),
            "A's DM view does not show B's answer", 15000);
    }

    void screenshots()
    {
        if (!m_dmSent)
            QSKIP("no conversation to show (an earlier step failed)");
        for (UserWindow* side : { &m_a, &m_b }) {
            side->save(QStringLiteral("e2e_people"), QStringLiteral("people_%1_ru").arg(side->label.toLower()),
                QStringLiteral("dmHeader"));
            if (QTest::currentTestFailed())
                return;
        }
    }
};

VEMRA_E2E_MAIN(TestE2ePeople)

#include "tst_e2e_people.moc"
