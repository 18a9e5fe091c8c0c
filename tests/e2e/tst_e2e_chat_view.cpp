#include "devservice_process.h"
#include "frame/client_root.h"
#include "net/gateway.h"
#include "service_clients.h"
#include "state/app_store.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(VemraPlugin)

using vemra::client::ClientRoot;
using namespace vemra::client::net::test;

namespace {

// One signed-in user: the client root and its root view in a window of its own, wired as the
// desktop program wires them.
struct Side {
    QString label;
    QTemporaryDir dir;
    std::unique_ptr<ClientRoot> root;
    std::unique_ptr<QQuickView> view;
};

using Match = std::function<bool(QQuickItem*)>;

// The first effectively visible item below `from` (depth first, in child order) that matches.
QQuickItem* findItem(QQuickItem* from, const Match& match)
{
    if (!from || !from->isVisible())
        return nullptr;
    if (match(from))
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, match))
            return found;
    }
    return nullptr;
}

Match named(const QString& name)
{
    return [name](QQuickItem* item) { return item->objectName() == name; };
}

Match namedWithText(const QString& name, const QString& text)
{
    return [name, text](
               QQuickItem* item) { return item->objectName() == name && item->property("text").toString() == text; };
}

QQuickItem* findIn(QQuickView& view, const Match& match)
{
    // The content item holds the overlay too, so popups are found from here.
    return findItem(view.contentItem(), match);
}

// Every text shown below `item`, for checks and for failure messages.
QStringList textsBelow(QQuickItem* item)
{
    QStringList texts;
    if (!item || !item->isVisible())
        return texts;
    const QString text = item->property("text").toString();
    if (!text.isEmpty())
        texts << text;
    for (QQuickItem* child : item->childItems())
        texts << textsBelow(child);
    return texts;
}

// The message row (the list's delegate) whose text is `text`.
QQuickItem* messageRow(QQuickView& view, const QString& text)
{
    QQuickItem* body = findIn(view, namedWithText(QStringLiteral("messageText"), text));
    for (QQuickItem* item = body; item; item = item->parentItem()) {
        if (item->objectName().startsWith(QLatin1String("msg-")))
            return item;
    }
    return nullptr;
}

// The item's centre in window coordinates, as long as the window shows it.
bool centreOf(QQuickView& view, QQuickItem* item, QPoint* at)
{
    if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    if (!QRect(QPoint(0, 0), view.size()).contains(p))
        return false;
    *at = p;
    return true;
}

// Waits for the window to draw a frame; the frame's polish has laid out what changed before it.
bool nextFrame(QQuickView& view)
{
    int frames = 0;
    QObject guard;
    // The render thread reports the swap; the count is kept on this thread.
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &guard, [&frames] { ++frames; }, Qt::QueuedConnection);
    view.update();
    return QTest::qWaitFor([&frames] { return frames > 0; }, 5000);
}

// The centre of the first visible match once two frames in a row drew it at the same place.
// Before its first frame a new popup's column has not placed its rows yet (they all sit at its
// top), so a click then lands on another row than the one the user would see.
bool settledCentre(QQuickView& view, const Match& match, QPoint* at)
{
    QPoint before;
    if (!centreOf(view, findIn(view, match), &before) || !nextFrame(view))
        return false;
    return centreOf(view, findIn(view, match), at) && *at == before;
}

// Brings the window to the front and gives it the keyboard, as the user's click on it does.
bool activate(QQuickView& view)
{
    view.raise();
    view.requestActivate();
    return QTest::qWaitForWindowActive(&view, 15000);
}

// Types `text` into whatever has the window's keyboard focus, one key at a time.
void typeText(QQuickView& view, const QString& text)
{
    for (const QChar c : text) {
        const Qt::Key key = c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, &view, key, QString(c), Qt::NoModifier);
    }
}

} // namespace

// Two users, each in a window of the real root view against the real local service, chat in a
// shared server's text channel with the mouse and keyboard alone: open the channel from the rail
// and the sidebar, send, answer through the message menu, react through the picker, edit; then
// both windows are saved as pictures in Russian and in English for a person to look at.
class TestE2eChatView : public QObject {
    Q_OBJECT

    DevServiceProcess m_service;
    Side m_a { QStringLiteral("A") };
    Side m_b { QStringLiteral("B") };
    SharedServer m_shared;
    bool m_bothOpen = false;
    QString m_firstSent; // the first message once sent: the later steps need it
    QString m_reply;

    void makeWindow(Side& side)
    {
        side.root = makeServiceRoot(m_service, side.dir);
        side.view = std::make_unique<QQuickView>();
        QQuickView& view = *side.view;
        view.setTitle(QStringLiteral("VEMRA ") + side.label);
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.rootContext()->setContextProperty(QStringLiteral("Client"), side.root.get());
        view.rootContext()->setContextProperty(QStringLiteral("I18n"), side.root->translator());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 800);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Vemra/frame/Main.qml")));
        QString errors;
        for (const QQmlError& e : view.errors())
            errors += e.toString() + QLatin1Char('\n');
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(errors));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 15000));
    }

    // A left or right click at the centre of the first visible item that matches; fails the test
    // when none shows within the time limit.
    void click(Side& side, const Match& match, const char* what, Qt::MouseButton button = Qt::LeftButton)
    {
        QQuickView& view = *side.view;
        QPoint at;
        QTRY_VERIFY2_WITH_TIMEOUT(settledCentre(view, match, &at),
            qPrintable(side.label + QStringLiteral(": nothing to click: ") + QString::fromUtf8(what)), 15000);
        QTest::mouseClick(&view, button, Qt::NoModifier, at);
    }

    void openMessageMenu(Side& side, const QString& text)
    {
        QQuickView& view = *side.view;
        QPoint at;
        QTRY_VERIFY2_WITH_TIMEOUT(settledCentre(view, namedWithText(QStringLiteral("messageText"), text), &at),
            qPrintable(side.label + QStringLiteral(" does not show the message ") + text), 15000);
        QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, at);
        QTRY_VERIFY2_WITH_TIMEOUT(findIn(view, named(QStringLiteral("menu-reply"))),
            qPrintable(side.label + QStringLiteral(": a right click on the message opened no menu")), 15000);
    }

    QQuickItem* composerInput(Side& side)
    {
        QQuickItem* chat = findIn(*side.view, named(QStringLiteral("chatView")));
        return findItem(chat, named(QStringLiteral("input")));
    }

    // Clicks into the composer, types, and sends with Enter; the field empties once it is taken.
    void sendFromComposer(Side& side, const QString& text, bool clickIntoField)
    {
        QQuickView& view = *side.view;
        QVERIFY(activate(view));
        if (clickIntoField)
            click(side, named(QStringLiteral("input")), "the composer field");
        if (QTest::currentTestFailed())
            return;
        QQuickItem* input = composerInput(side);
        QVERIFY2(input, "no composer field in the chat view");
        QTRY_VERIFY2_WITH_TIMEOUT(input->hasActiveFocus(), "the composer field does not have the keyboard", 15000);
        const QString before = input->property("text").toString();
        typeText(view, text);
        QCOMPARE(input->property("text").toString(), before + text);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(input->property("text").toString(), QString(), 15000);
    }

    void saveScreens(const QString& language)
    {
        QString folder = qEnvironmentVariable("VEMRA_TEST_ARTIFACTS");
        if (folder.isEmpty()) {
            const QString build = qEnvironmentVariable("VEMRA_BINARY_DIR");
            folder = (build.isEmpty() ? QDir::currentPath() : build) + QStringLiteral("/test-artifacts/e2e_chat_view");
        }
        QVERIFY2(QDir().mkpath(folder), qPrintable(folder));
        for (Side* side : { &m_a, &m_b }) {
            // The pointer rests on the channel header, so no hover or tooltip covers the list.
            QPoint rest;
            if (centreOf(*side->view, findIn(*side->view, named(QStringLiteral("channelHeader"))), &rest))
                QTest::mouseMove(side->view.get(), rest);
            const QImage shot = side->view->grabWindow();
            QVERIFY2(!shot.isNull(), "the window could not be grabbed");
            QCOMPARE(shot.size(), QSize(1280, 800) * side->view->devicePixelRatio());
            const QString path
                = QDir(folder).filePath(QStringLiteral("chat_view_%1_%2.png").arg(side->label.toLower(), language));
            QVERIFY2(shot.save(path), qPrintable(path));
            qInfo("screenshot: %s", qPrintable(path));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (scripts/test starts one)");
        QVERIFY(m_a.dir.isValid() && m_b.dir.isValid());
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
        makeWindow(m_a);
        makeWindow(m_b);
        if (QTest::currentTestFailed())
            return;

        registerUser(m_service, *m_a.root, QStringLiteral("Алиса"), QStringLiteral("alice@example.org"));
        if (QTest::currentTestFailed())
            return;
        registerUser(m_service, *m_b.root, QStringLiteral("Борис"), QStringLiteral("boris@example.org"));
        if (QTest::currentTestFailed())
            return;
        m_shared = shareServer(*m_a.root, *m_b.root, QStringLiteral("Клуб"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!m_shared.textChannelId.isEmpty());
        for (Side* side : { &m_a, &m_b }) {
            QTRY_VERIFY_WITH_TIMEOUT(side->root->gateway()->isOpen(), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(side->root->store()->state().sendWsMessage, 15000);
            QTRY_VERIFY2_WITH_TIMEOUT(findIn(*side->view, named(QStringLiteral("mainScreen"))),
                qPrintable(side->label + QStringLiteral(" is signed in but shows no main screen")), 15000);
        }
    }

    void cleanupTestCase()
    {
        // The views go before the roots they show.
        m_b.view.reset();
        m_a.view.reset();
        m_b.root.reset();
        m_a.root.reset();
        m_service.stop();
    }

    // Each user picks the server on the rail and its text channel in the sidebar.
    void openChannelFromRailAndSidebar()
    {
        const QString tile = QStringLiteral("serverTile_") + m_shared.serverId;
        const QString channel = QStringLiteral("channel_") + m_shared.textChannelId;
        for (Side* side : { &m_a, &m_b }) {
            QVERIFY(activate(*side->view));
            click(*side, named(tile), "the shared server's tile on the rail");
            if (QTest::currentTestFailed())
                return;
            QTRY_COMPARE_WITH_TIMEOUT(side->root->store()->state().activeServerId, m_shared.serverId, 15000);
            QTRY_VERIFY2_WITH_TIMEOUT(
                findIn(*side->view, namedWithText(QStringLiteral("sidebarTitle"), QStringLiteral("Клуб"))),
                "the sidebar does not name the server", 15000);

            click(*side, named(channel), "the text channel in the sidebar");
            if (QTest::currentTestFailed())
                return;
            const auto shown = [&] {
                QQuickItem* view = findIn(*side->view, named(QStringLiteral("textChannelView")));
                return view && view->property("channelId").toString() == m_shared.textChannelId && view->opacity() > 0;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(shown(),
                qPrintable(side->label + QStringLiteral(" does not show the channel after clicking it")), 15000);
            QTRY_VERIFY2_WITH_TIMEOUT(composerInput(*side), "the chat view has no composer", 15000);
            QTRY_VERIFY2_WITH_TIMEOUT(findIn(*side->view, named(QStringLiteral("emptyState"))),
                "a new channel shows no empty-room notice", 15000);
        }
        m_bothOpen = true;
    }

    // A types into the composer and presses Enter; B's list shows the message, A's too.
    void sendMessage()
    {
        if (!m_bothOpen)
            QSKIP("the channel is not open (an earlier step failed)");
        const QString first = QStringLiteral("Привет, Борис! Как дела?");
        sendFromComposer(m_a, first, true);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(messageRow(*m_a.view, first), "A's list does not show A's message", 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(messageRow(*m_b.view, first), "B's list does not show A's message", 15000);
        QQuickItem* atB = messageRow(*m_b.view, first);
        QVERIFY2(textsBelow(atB).contains(QStringLiteral("Алиса")),
            qPrintable(QStringLiteral("B's row lacks the author: ") + textsBelow(atB).join(QStringLiteral(" | "))));
        QVERIFY(!findIn(*m_b.view, named(QStringLiteral("emptyState"))));
        m_firstSent = first;
    }

    // B answers through the message menu; A sees the answer with the block that quotes the message.
    void replyThroughMenu()
    {
        if (m_firstSent.isEmpty())
            QSKIP("no message to answer (an earlier step failed)");
        QVERIFY(activate(*m_b.view));
        openMessageMenu(m_b, m_firstSent);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!findIn(*m_b.view, named(QStringLiteral("menu-edit"))), "B may edit A's message");
        click(m_b, namedWithText(QStringLiteral("menu-reply"), QStringLiteral("Ответить")), "«Ответить» in the menu");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(findIn(*m_b.view, named(QStringLiteral("replyBar"))),
            "answering shows no reply bar in the composer", 15000);
        QVERIFY2(
            !findIn(*m_b.view, named(QStringLiteral("menu-reply"))), "the menu stays open after its entry was used");

        // The menu entry gave the field the keyboard: no click into it.
        m_reply = QStringLiteral("Отлично, спасибо!");
        sendFromComposer(m_b, m_reply, false);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(
            !findIn(*m_b.view, named(QStringLiteral("replyBar"))), "the reply bar stays after sending", 15000);

        QTRY_VERIFY2_WITH_TIMEOUT(messageRow(*m_a.view, m_reply), "A's list does not show B's answer", 15000);
        QQuickItem* block = findItem(messageRow(*m_a.view, m_reply), named(QStringLiteral("replyBlock")));
        QVERIFY2(block, "B's answer shows no reply block at A");
        const QStringList quoted = textsBelow(block);
        QVERIFY2(quoted.contains(QStringLiteral("Алиса")) && quoted.contains(m_firstSent),
            qPrintable(QStringLiteral("the reply block shows: ") + quoted.join(QStringLiteral(" | "))));
        // The message answered keeps no block of its own.
        QVERIFY(!findItem(messageRow(*m_a.view, m_firstSent), named(QStringLiteral("replyBlock"))));
    }

    // A reacts to its message through the menu and the picker; B sees one reaction chip.
    void reactThroughMenu()
    {
        if (m_firstSent.isEmpty())
            QSKIP("no message to react to (an earlier step failed)");
        QVERIFY(activate(*m_a.view));
        openMessageMenu(m_a, m_firstSent);
        if (QTest::currentTestFailed())
            return;
        click(m_a, namedWithText(QStringLiteral("menu-react"), QStringLiteral("Добавить реакцию")),
            "«Добавить реакцию» in the menu");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(
            findIn(*m_a.view, namedWithText(QStringLiteral("pickerTitle"), QStringLiteral("Реакция"))),
            "the reaction picker does not show", 15000);
        QQuickItem* emojiButton = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((emojiButton = findIn(*m_a.view, named(QStringLiteral("emoji")))),
            "the reaction picker shows no emoji", 15000);
        const QString emoji = emojiButton->property("emoji").toString();
        QVERIFY(!emoji.isEmpty());
        click(m_a, named(QStringLiteral("emoji")), "the first emoji of the picker");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(!findIn(*m_a.view, named(QStringLiteral("pickerTitle"))),
            "the reaction picker stays open after the pick", 15000);

        const QString chip = emoji + QStringLiteral(" 1");
        const auto chipAt = [&](Side& side) {
            QQuickItem* found = findItem(messageRow(*side.view, m_firstSent), named(QStringLiteral("reactionChip")));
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
        QVERIFY(activate(*m_a.view));
        openMessageMenu(m_a, m_firstSent);
        if (QTest::currentTestFailed())
            return;
        click(m_a, namedWithText(QStringLiteral("menu-edit"), QStringLiteral("Редактировать сообщение")),
            "«Редактировать сообщение» in the menu");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(
            findIn(*m_a.view, named(QStringLiteral("editBar"))), "editing shows no edit bar in the composer", 15000);
        QQuickItem* input = composerInput(m_a);
        QVERIFY(input);
        QCOMPARE(input->property("text").toString(), m_firstSent);

        const QString addition = QStringLiteral(" (исправлено)");
        sendFromComposer(m_a, addition, false);
        if (QTest::currentTestFailed())
            return;
        const QString edited = m_firstSent + addition;
        QTRY_VERIFY2_WITH_TIMEOUT(messageRow(*m_b.view, edited), "B's list does not show the edited text", 15000);
        QVERIFY2(!messageRow(*m_b.view, m_firstSent), "B's list still shows the old text");
        QTRY_VERIFY2_WITH_TIMEOUT(messageRow(*m_a.view, edited), "A's list does not show the edited text", 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !findIn(*m_a.view, named(QStringLiteral("editBar"))), "the edit bar stays after saving", 15000);
        // The edit keeps the reaction and the answer's quote follows the new text.
        QCOMPARE(textsBelow(findItem(messageRow(*m_b.view, edited), named(QStringLiteral("reactionChip")))).size(), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(
            textsBelow(findItem(messageRow(*m_a.view, m_reply), named(QStringLiteral("replyBlock")))).contains(edited),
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
        for (Side* side : { &m_a, &m_b }) {
            side->root->setLanguage(QStringLiteral("en"));
            QQuickItem* input = composerInput(*side);
            QVERIFY(input);
            QTRY_VERIFY2_WITH_TIMEOUT(input->property("placeholderText").toString() != QStringLiteral("Написать..."),
                "the composer stays in Russian after switching to English", 15000);
            QVERIFY(!findIn(
                *side->view, namedWithText(QStringLiteral("sectionTitle"), QStringLiteral("ТЕКСТОВЫЕ КАНАЛЫ"))));
        }
        saveScreens(QStringLiteral("en"));
    }
};

int main(int argc, char** argv)
{
    // Real windows on the display that is given; without one the test skips.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    TestE2eChatView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_chat_view.moc"
