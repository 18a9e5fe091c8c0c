#include "service_clients.h"
#include "state/app_store.h"
#include "test_main.h"
#include "user_window.h"
#include "views_plugin.h"

#include <QGuiApplication>
#include <QTest>

using namespace vemra::client::e2e;
using namespace vemra::client::net::test;

namespace {

// The message row (the list's delegate) whose text is `text`.
QQuickItem* messageRow(const UserWindow& side, const QString& text)
{
    QQuickItem* body = side.find(namedWithText(QStringLiteral("messageText"), text));
    for (QQuickItem* item = body; item; item = item->parentItem()) {
        if (item->objectName().startsWith(QLatin1String("msg-")))
            return item;
    }
    return nullptr;
}

} // namespace

// Two users, each in a window of the real root view against the real local service, chat in a
// shared server's text channel with the mouse and keyboard alone: open the channel from the rail
// and the sidebar, send, answer through the message menu, react through the picker, edit; then
// both windows are saved as pictures in Russian and in English for a person to look at.
class TestE2eChatView : public QObject {
    Q_OBJECT

    TwoUserWindows m_users;
    DevServiceProcess& m_service = m_users.service;
    UserWindow& m_a = m_users.a;
    UserWindow& m_b = m_users.b;
    SharedServer m_shared;
    bool m_bothOpen = false;
    QString m_firstSent; // the first message once sent: the later steps need it
    QString m_reply;

    void openMessageMenu(UserWindow& side, const QString& text)
    {
        side.click(namedWithText(QStringLiteral("messageText"), text), "the message", Qt::RightButton);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(side.find(named(QStringLiteral("menu-reply"))),
            qPrintable(side.label + QStringLiteral(": a right click on the message opened no menu")), 15000);
    }

    void saveScreens(const QString& language)
    {
        for (UserWindow* side : { &m_a, &m_b }) {
            side->save(QStringLiteral("e2e_chat_view"),
                QStringLiteral("chat_view_%1_%2").arg(side->label.toLower(), language),
                QStringLiteral("channelHeader"));
            if (QTest::currentTestFailed())
                return;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (scripts/test starts one)");
        m_users.start();
        if (QTest::currentTestFailed())
            return;
        m_shared = shareServer(*m_a.root, *m_b.root, QStringLiteral("Клуб"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!m_shared.textChannelId.isEmpty());
    }

    void cleanupTestCase() { m_users.stop(); }

    // Each user picks the server on the rail and its text channel in the sidebar.
    void openChannelFromRailAndSidebar()
    {
        const QString tile = QStringLiteral("serverTile_") + m_shared.serverId;
        const QString channel = QStringLiteral("channel_") + m_shared.textChannelId;
        for (UserWindow* side : { &m_a, &m_b }) {
            QVERIFY(side->activate());
            side->click(named(tile), "the shared server's tile on the rail");
            if (QTest::currentTestFailed())
                return;
            QTRY_COMPARE_WITH_TIMEOUT(side->root->store()->state().activeServerId, m_shared.serverId, 15000);
            QTRY_VERIFY2_WITH_TIMEOUT(side->find(namedWithText(QStringLiteral("sidebarTitle"), QStringLiteral("Клуб"))),
                "the sidebar does not name the server", 15000);

            side->click(named(channel), "the text channel in the sidebar");
            if (QTest::currentTestFailed())
                return;
            const auto shown = [&] {
                QQuickItem* view = side->find(named(QStringLiteral("textChannelView")));
                return view && view->property("channelId").toString() == m_shared.textChannelId && view->opacity() > 0;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(shown(),
                qPrintable(side->label + QStringLiteral(" does not show the channel after clicking it")), 15000);
            QTRY_VERIFY2_WITH_TIMEOUT(side->composerInput(), "the chat view has no composer", 15000);
            QTRY_VERIFY2_WITH_TIMEOUT(
                side->find(named(QStringLiteral("emptyState"))), "a new channel shows no empty-room notice", 15000);
        }
        m_bothOpen = true;
    }

    // A types into the composer and presses Enter; B's list shows the message, A's too.
    void sendMessage()
    {
        if (!m_bothOpen)
            QSKIP("the channel is not open (an earlier step failed)");
        const QString first = QStringLiteral("Привет, Борис! Как дела?");
        m_a.sendFromComposer(first, true);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(messageRow(m_a, first), "A's list does not show A's message", 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(messageRow(m_b, first), "B's list does not show A's message", 15000);
        QQuickItem* atB = messageRow(m_b, first);
        QVERIFY2(textsBelow(atB).contains(QStringLiteral("Алиса")),
            qPrintable(QStringLiteral("B's row lacks the author: ") + textsBelow(atB).join(QStringLiteral(" | "))));
        QVERIFY(!m_b.find(named(QStringLiteral("emptyState"))));
        m_firstSent = first;
    }

    // B answers through the message menu; A sees the answer with the block that quotes the message.
    void replyThroughMenu()
    {
        if (m_firstSent.isEmpty())
            QSKIP("no message to answer (an earlier step failed)");
        QVERIFY(m_b.activate());
        openMessageMenu(m_b, m_firstSent);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!m_b.find(named(QStringLiteral("menu-edit"))), "B may edit A's message");
        m_b.click(namedWithText(QStringLiteral("menu-reply"), QStringLiteral("Ответить")), "«Ответить» in the menu");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(
            m_b.find(named(QStringLiteral("replyBar"))), "answering shows no reply bar in the composer", 15000);
        QVERIFY2(!m_b.find(named(QStringLiteral("menu-reply"))), "the menu stays open after its entry was used");

        // The menu entry gave the field the keyboard: no click into it.
        m_reply = QStringLiteral("Отлично, спасибо!");
        m_b.sendFromComposer(m_reply, false);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(
            !m_b.find(named(QStringLiteral("replyBar"))), "the reply bar stays after sending", 15000);

        QTRY_VERIFY2_WITH_TIMEOUT(messageRow(m_a, m_reply), "A's list does not show B's answer", 15000);
        QQuickItem* block = findItem(messageRow(m_a, m_reply), named(QStringLiteral("replyBlock")));
        QVERIFY2(block, "B's answer shows no reply block at A");
        const QStringList quoted = textsBelow(block);
        QVERIFY2(quoted.contains(QStringLiteral("Алиса")) && quoted.contains(m_firstSent),
            qPrintable(QStringLiteral("the reply block shows: ") + quoted.join(QStringLiteral(" | "))));
        // The message answered keeps no block of its own.
        QVERIFY(!findItem(messageRow(m_a, m_firstSent), named(QStringLiteral("replyBlock"))));
    }

    // A reacts to its message through the menu and the picker; B sees one reaction chip.
    void reactThroughMenu()
    {
        if (m_firstSent.isEmpty())
            QSKIP("no message to react to (an earlier step failed)");
        QVERIFY(m_a.activate());
        openMessageMenu(m_a, m_firstSent);
        if (QTest::currentTestFailed())
            return;
        m_a.click(namedWithText(QStringLiteral("menu-react"), QStringLiteral("Добавить реакцию")),
            "«Добавить реакцию» in the menu");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(m_a.find(namedWithText(QStringLiteral("pickerTitle"), QStringLiteral("Реакция"))),
            "the reaction picker does not show", 15000);
        QQuickItem* emojiButton = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (emojiButton = m_a.find(named(QStringLiteral("emoji")))), "the reaction picker shows no emoji", 15000);
        const QString emoji = emojiButton->property("emoji").toString();
        QVERIFY(!emoji.isEmpty());
        m_a.click(named(QStringLiteral("emoji")), "the first emoji of the picker");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(
            !m_a.find(named(QStringLiteral("pickerTitle"))), "the reaction picker stays open after the pick", 15000);

        // The chip draws the emoji (in the emoji font) and the count apart.
        const QString chip = emoji + QStringLiteral(" | 1");
        const auto chipAt = [&](UserWindow& side) {
            QQuickItem* found = findItem(messageRow(side, m_firstSent), named(QStringLiteral("reactionChip")));
            return textsBelow(found).join(QStringLiteral(" | "));
        };
        QTRY_COMPARE_WITH_TIMEOUT(chipAt(m_b), chip, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(chipAt(m_a), chip, 15000);
    }

    // A edits its message through the menu; B sees the new text in place of the old.
    void editThroughMenu()
    {
        if (m_firstSent.isEmpty())
            QSKIP("no message to edit (an earlier step failed)");
        QVERIFY(m_a.activate());
        openMessageMenu(m_a, m_firstSent);
        if (QTest::currentTestFailed())
            return;
        m_a.click(namedWithText(QStringLiteral("menu-edit"), QStringLiteral("Редактировать сообщение")),
            "«Редактировать сообщение» in the menu");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(
            m_a.find(named(QStringLiteral("editBar"))), "editing shows no edit bar in the composer", 15000);
        QQuickItem* input = m_a.composerInput();
        QVERIFY(input);
        QCOMPARE(input->property("text").toString(), m_firstSent);

        const QString addition = QStringLiteral(" (исправлено)");
        m_a.sendFromComposer(addition, false);
        if (QTest::currentTestFailed())
            return;
        const QString edited = m_firstSent + addition;
        QTRY_VERIFY2_WITH_TIMEOUT(messageRow(m_b, edited), "B's list does not show the edited text", 15000);
        QVERIFY2(!messageRow(m_b, m_firstSent), "B's list still shows the old text");
        QTRY_VERIFY2_WITH_TIMEOUT(messageRow(m_a, edited), "A's list does not show the edited text", 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !m_a.find(named(QStringLiteral("editBar"))), "the edit bar stays after saving", 15000);
        // The edit keeps the reaction and the answer's quote follows the new text.
        QCOMPARE(textsBelow(findItem(messageRow(m_b, edited), named(QStringLiteral("reactionChip")))).size(), 2);
        // Both sides see that it was edited.
        for (UserWindow* side : { &m_a, &m_b }) {
            QTRY_VERIFY2_WITH_TIMEOUT(
                textsBelow(findItem(messageRow(*side, edited), named(QStringLiteral("timeAndTicks"))))
                    .value(0)
                    .startsWith(QStringLiteral("Отредактировано · ")),
                "the edited message carries no mark", 15000);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(
            textsBelow(findItem(messageRow(m_a, m_reply), named(QStringLiteral("replyBlock")))).contains(edited),
            "the reply block still quotes the old text", 15000);
        m_firstSent = edited;
    }

    // Both windows as pictures, in Russian and then in English.
    void screenshotsInBothLanguages()
    {
        if (!m_bothOpen)
            QSKIP("the channel is not open (an earlier step failed)");
        saveScreens(QStringLiteral("ru"));
        if (QTest::currentTestFailed())
            return;
        for (UserWindow* side : { &m_a, &m_b }) {
            side->root->setLanguage(QStringLiteral("en"));
            QQuickItem* input = side->composerInput();
            QVERIFY(input);
            QTRY_VERIFY2_WITH_TIMEOUT(input->property("placeholderText").toString() != QStringLiteral("Написать..."),
                "the composer stays in Russian after switching to English", 15000);
            QVERIFY(!side->find(namedWithText(QStringLiteral("sectionTitle"), QStringLiteral("ТЕКСТОВЫЕ КАНАЛЫ"))));
        }
        saveScreens(QStringLiteral("en"));
    }
};

VEMRA_E2E_MAIN(TestE2eChatView)

#include "tst_e2e_chat_view.moc"
