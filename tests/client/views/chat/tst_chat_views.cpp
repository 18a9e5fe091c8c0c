// The text-channel view and its chat loaded offscreen over a store fixture: what the list, the
// header and the empty state show. The view model is attached to the store alone, so nothing is
// loaded from a service and the rows are exactly the fixture's.

#include "chat_fixture.h"
#include "http_test_server.h"
#include "i18n/translator.h"
#include "messages/messages.h"
#include "quick_items.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views/chat/chat_view_model.h"
#include "views_plugin.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vemra::client;
using vemra::client::testing::clickItem;
using vemra::client::testing::itemNamed;
using vemra::client::testing::itemsNamed;
using vemra::client::testing::shownTexts;
using namespace vemra::client::testing::chat;

// Each test gets its own store, engine, window and QML view: init() builds the surroundings, the
// test prepares a state and hands it to load(), and cleanup() takes everything down. Items are
// looked up by name in the loaded tree, so renaming an object in the QML breaks these tests.
class ChatViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStore> m_store;
    // Handed to the QML context as a plain pointer, so it has to outlive the engine. cleanup()
    // leaves it in place, and the next init() replaces it when the old engine is already gone.
    std::unique_ptr<i18n::Translator> m_translator;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Owned by hand: the item's parent in the window is a visual parent only and does not delete
    // it, so cleanup() does.
    QQuickItem* m_view = nullptr;
    // Belongs to the view's object tree and dies with it; it is usable only between load() and
    // cleanup().
    chat::ChatViewModel* m_model = nullptr;

    // The state goes into the store before the view exists, so the first attach already sees the
    // complete fixture and the tests need not tell loading from later changes. Anything a test
    // wants in place at opening, the translator's language included, must be set before this call.
    void load(const AppState& state, const QString& channelId)
    {
        m_store->apply(state);
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport Vemra\nTextChannelView { width: 700; height: 640 }", QUrl());
        // Creation is split in two so that channelId is set before completeCreate() finishes the
        // bindings and runs the completion handlers. With a plain create() those would run with no
        // channel.
        QObject* created = component.beginCreate(m_engine->rootContext());
        QVERIFY2(created, qPrintable(component.errorString()));
        created->setProperty("channelId", channelId);
        component.completeCreate();
        m_view = qobject_cast<QQuickItem*>(created);
        QVERIFY(m_view);
        // An item outside a window's scene is neither drawn nor clickable, and its scene
        // coordinates would mean nothing to the tests.
        m_view->setParentItem(m_window->contentItem());
        m_model = m_view->findChild<chat::ChatViewModel*>("chatViewModel");
        QVERIFY(m_model);
        // The model is created by the QML, so the store can be given to it only now that the view
        // is complete.
        m_model->attach(m_store.get(), nullptr);
        // Runs what creation and attaching have queued; emptyChannel() and others check the view
        // straight after load() with no wait of their own.
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<AppStore>(nullptr);
        m_translator = std::make_unique<i18n::Translator>();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath("qrc:/qt/qml");
        // Set before any component is created, since the QML looks the name up when its bindings
        // are first evaluated.
        m_engine->rootContext()->setContextProperty("I18n", m_translator.get());
        m_window = std::make_unique<QQuickWindow>();
        // The same size as the view made in load(), so the edges of the window and the view
        // coincide.
        m_window->resize(700, 640);
        m_window->show();
    }

    void cleanup()
    {
        // The order matters. The view goes first because its items use the window, the engine and
        // the store; the store goes last because the model inside the view was attached to it.
        // When load() failed early the pointer is null, and deleting null does nothing.
        delete m_view;
        m_view = nullptr;
        m_window.reset();
        m_engine.reset();
        m_store.reset();
    }

    void emptyChannel()
    {
        load(serverRoom(), "c1");
        QCOMPARE(itemNamed(m_view, "channelName")->property("text").toString(), QStringLiteral("general"));
        const QStringList shown = shownTexts(itemNamed(m_view, "emptyState"));
        QCOMPARE(shown, (QStringList { "Пока нет сообщений в этом канале", "Напишите первым!" }));
        // Russian has three plural forms: 0 takes "сообщений" here, while the four messages of the
        // next test take "сообщения".
        QCOMPARE(itemNamed(m_view, "messageCount")->property("text").toString(), QStringLiteral("0 сообщений"));
        QVERIFY(!itemNamed(m_view, "backButton")->isVisible());
        QVERIFY(itemNamed(m_view, "muteButton")->isVisible());
        // The title names what a click would do: the room is not muted, so it offers to switch
        // notifications off.
        QCOMPARE(
            itemNamed(m_view, "muteButton")->property("title").toString(), QStringLiteral("Отключить уведомления"));
    }

    void messagesWithSeparatorsTicksAndReactions()
    {
        AppState state = serverRoom();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The record is copied out of its shared pointer so that the reply and the reactions can
        // be added, and is wrapped into a new pointer below.
        MessageRecord reacted = *msg("m2", "u1", now - 60'000, "мой ответ");
        reacted.replyTo = "m1";
        // The count is given by hand and has to agree with the list of users, here u1 and u3; the
        // chip further down is expected to show this 2.
        ReactionEntry fire { "🔥", 2, true, { { "u1", "Me", {} }, { "u3", "alice", {} } } };
        reacted.reactions = Reactions { { "🔥", fire } };
        state.messages = messages({ msg("m0", "u3", at(2023, 7, 9, 12, 0), "давно"),
            msg("m1", "u2", now - 120'000, "привет @alice в #general"), std::make_shared<MessageRecord>(reacted),
            msg("m3", "u1", now - 30'000, "ещё") });
        // Bob (u2) has read up to 45 seconds ago. The user's m2 is 60 seconds old and so counts as
        // read, while m3 at 30 seconds does not, which gives one own message of each kind.
        state.roomReads = makeMap(QMap<QString, QMap<QString, qint64>> { { "c1", { { "u2", now - 45'000 } } } });
        load(state, "c1");
        QVERIFY(!itemNamed(m_view, "emptyState")->isVisible());
        QCOMPARE(itemNamed(m_view, "messageCount")->property("text").toString(), QStringLiteral("4 сообщения"));

        auto* list = qobject_cast<QQuickItem*>(itemNamed(m_view, "messageList"));
        QVERIFY(list);
        // Show every row.
        list->setProperty("cacheBuffer", 5000);
        // A ListView builds rows only near its visible part, and not at once. With the larger
        // cache the oldest and the newest row both come into being; without it, looking one up by
        // name could find nothing.
        QTRY_COMPARE(itemsNamed(m_view, "msg-m3").size(), 1);
        QTRY_COMPARE(itemsNamed(m_view, "msg-m0").size(), 1);

        // Top to bottom as drawn.
        QList<QQuickItem*> labels = itemsNamed(m_view, "dayLabel");
        // The lookup returns the labels in the order of the item tree, which need not be the order
        // on screen, so they are sorted by their height in the scene.
        std::sort(labels.begin(), labels.end(),
            [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
        QStringList days;
        for (QQuickItem* label : labels)
            days << label->property("text").toString();
        // Four messages but two labels: m0 stands alone under its date, and the three recent ones
        // share one.
        QCOMPARE(days, (QStringList { "9 июля 2023 г.", "Сегодня" }));

        // Read by bob up to m2 but not m3.
        QCOMPARE(itemNamed(itemNamed(m_view, "msg-m2"), "timeAndTicks")->property("text").toString().right(2),
            QStringLiteral("✓✓"));
        // The space is part of the check: a text ending in two ticks has a tick, not a space,
        // before the last one, so it would not match.
        QVERIFY(itemNamed(itemNamed(m_view, "msg-m3"), "timeAndTicks")->property("text").toString().endsWith(" ✓"));
        // Ticks tell whether others have read the user's own messages, so bob's message has none.
        QVERIFY(!itemNamed(itemNamed(m_view, "msg-m1"), "timeAndTicks")->property("text").toString().contains("✓"));

        // Others' message: the author line with the server nick; the mention and channel as links.
        QCOMPARE(
            itemNamed(itemNamed(m_view, "msg-m1"), "authorName")->property("text").toString(), QStringLiteral("Bobby"));
        // The text is rich text by now: "@alice" carries the id of the user and "#general" that of
        // the channel, not their names.
        const QString body = itemNamed(itemNamed(m_view, "msg-m1"), "messageText")->property("text").toString();
        QVERIFY(body.contains("href=\"user:u3\""));
        QVERIFY(body.contains("href=\"channel:c1\""));

        // The reply block names the answered author; the chip counts and is titled by names.
        QVERIFY(shownTexts(itemNamed(itemNamed(m_view, "msg-m2"), "replyBlock")).contains("Bobby"));
        QQuickItem* chip = itemNamed(itemNamed(m_view, "msg-m2"), "reactionChip");
        QVERIFY(chip);
        QCOMPARE(shownTexts(chip), (QStringList { "🔥", "2" }));

        // A new reaction from elsewhere redraws the chip in place.
        m_store->update(applyReactionAdded, ReactionEvent { "m2", "🔥", "u2", "bob", {} });
        // The chip is looked up anew on every try, so the check holds whether the row is updated
        // or rebuilt. Bob joins u1 and u3, hence 3.
        QTRY_COMPARE(shownTexts(itemNamed(itemNamed(m_view, "msg-m2"), "reactionChip")), (QStringList { "🔥", "3" }));
    }

    // Reading further up: an arrival leaves the list where it is and offers the way down; the hint
    // takes the list to the newest message; the user's own message always does.
    void arrivalsWhileReadingAbove()
    {
        AppState state = serverRoom();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::vector<MessagePtr> history;
        // Sixty messages a minute apart, from h0 an hour ago to h59 a minute ago, are far more
        // than 640 pixels can show, so the list has somewhere to scroll.
        for (int i = 0; i < 60; ++i)
            history.push_back(
                msg(QStringLiteral("h%1").arg(i), "u2", now - (60 - i) * 60'000, QStringLiteral("строка %1").arg(i)));
        state.messages = messages(std::move(history));
        load(state, "c1");
        auto* list = qobject_cast<QQuickItem*>(itemNamed(m_view, "messageList"));
        QQuickItem* hint = itemNamed(m_view, "newMessagesButton");
        QVERIFY(list && hint);
        // The view opens at the newest message, and this must have settled before the list is
        // moved away from it.
        QTRY_VERIFY(list->property("atYEnd").toBool());

        // Takes the list to its oldest message and waits until the view itself knows it is no
        // longer near the bottom. If the next message came before that, it could be treated as
        // arriving at the bottom and would pull the list down.
        const auto readAbove = [&] {
            QMetaObject::invokeMethod(list, "positionViewAtEnd"); // the oldest end, at the top
            QTRY_VERIFY(!list->property("atYEnd").toBool());
            QTRY_VERIFY(!m_view->findChild<QObject*>("chatView")->property("nearBottom").toBool());
        };
        readAbove();
        // Kept in content coordinates and compared exactly once the message has arrived: the text
        // being read may not shift at all.
        const qreal readingAt = list->property("contentY").toReal();
        m_store->apply(addMessage(m_store->state(), *msg("news", "u2", now, "новое")).state);
        QTRY_VERIFY(hint->isVisible());
        QCOMPARE(hint->property("text").toString(), QStringLiteral("Новые сообщения ↓"));
        vemra::client::testing::saveWindowPicture(
            *m_window, QStringLiteral("chat_views"), QStringLiteral("new_messages_hint"));
        // Gives a late move of the list the chance to happen before the position is compared.
        QCoreApplication::processEvents();
        QCOMPARE(list->property("contentY").toReal(), readingAt);

        clickItem(*m_window, hint);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QVERIFY(!hint->isVisible());

        readAbove();
        // u1 is the user of the fixture, so this is an own message. Its time lies one second after
        // "news", which makes it the newest in the room.
        m_store->apply(addMessage(m_store->state(), *msg("mine", "u1", now + 1000, "моё")).state);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QVERIFY(!hint->isVisible());
    }

    // Sitting at the bottom, the last message stays in full view as content grows below or the
    // list shrinks: a reaction on it, the reply and edit bars, an arriving message.
    void holdsTheBottomAsContentGrows()
    {
        AppState state = serverRoom();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::vector<MessagePtr> history;
        // Odd numbers belong to u1 and even ones to u2, so the last message, h39, is the user's
        // own and can be edited below, while h38 is bob's and gets the reply.
        for (int i = 0; i < 40; ++i)
            history.push_back(msg(QStringLiteral("h%1").arg(i), i % 2 ? "u1" : "u2", now - (60 - i) * 60'000,
                QStringLiteral("строка %1").arg(i)));
        state.messages = messages(std::move(history));
        load(state, "c1");
        auto* list = qobject_cast<QQuickItem*>(itemNamed(m_view, "messageList"));
        QObject* chatView = m_view->findChild<QObject*>("chatView");
        QVERIFY(list && chatView);
        QTRY_VERIFY(list->property("atYEnd").toBool());

        // True only when the row exists, is visible and lies wholly inside the list. Before the
        // first layout, or when the row is scrolled so far that it is not built, the answer is
        // false and the caller keeps waiting.
        const auto lastInView = [&](const QString& id) {
            QQuickItem* row = itemNamed(m_view, "msg-" + id);
            if (!row || !row->isVisible())
                return false;
            // The row's rectangle is taken in the list's own coordinates, so 0 is the visible top
            // whatever the scroll position. Half a pixel is allowed below for fractional row
            // heights.
            const QRectF inList = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
            return inList.top() >= 0 && inList.bottom() <= list->height() + 0.5;
        };
        QTRY_VERIFY(lastInView("h39"));

        // Makes one change and then waits until a frame has been drawn with the given message in
        // full view. The frame comes first in the condition, so layout has run before the row is
        // measured; what becomes the failure text and tells which step broke. The steps build on
        // each other, each starting from the view the last one left.
        const auto step = [&](const char* what, const std::function<void()>& change, const QString& last) {
            change();
            QVERIFY2(QTest::qWaitFor([&] { return vemra::client::testing::nextFrame(*m_window) && lastInView(last); }),
                what);
        };
        step(
            "a reaction on the last message",
            [&] {
                m_store->update(applyReactionAdded, ReactionEvent { "h39", "🔥", "u2", "bob", {} });
            },
            "h39");
        // Eight more emoji join the first one, so the row grows again by wrapping its nine chips.
        step(
            "a second row of reactions",
            [&] {
                for (const char* e : { "😀", "👍", "🎉", "😂", "🙏", "💯", "👀", "🚀" })
                    m_store->update(applyReactionAdded, ReactionEvent { "h39", QString::fromUtf8(e), "u2", "bob", {} });
            },
            "h39");
        // Calls the QML function by name, as choosing the entry would, without opening the menu.
        // QML functions with untyped parameters take QVariant, hence the wrapping of both
        // arguments.
        const auto menuEntry = [&](const QString& key, const QVariantMap& message) {
            QMetaObject::invokeMethod(chatView, "runMenuEntry", Q_ARG(QVariant, key), Q_ARG(QVariant, message));
        };
        // The bar takes its height from the list, so here the list shrinks while its content stays
        // the same.
        step(
            "the reply bar",
            [&] {
                menuEntry("reply", { { "id", "h38" }, { "authorName", "bob" }, { "text", "строка 38" } });
            },
            "h39");
        // From here on the row to keep in view is "news", as h39 is no longer the last.
        step(
            "a message arrives",
            [&] { m_store->apply(addMessage(m_store->state(), *msg("news", "u2", now, "новое")).state); }, "news");
        step(
            "the edit bar",
            [&] {
                // Edits h39, the newest of the user's own messages, although a message of bob's
                // now stands below it.
                menuEntry("edit", { { "id", "h39" }, { "text", "строка 39" } });
            },
            "news");
        step(
            "the pinned panel appears",
            [&] {
                PinnedMessageRecord pin;
                pin.id = "h3";
                pin.userId = "u2";
                pin.name = "bob";
                pin.text = "строка 3";
                pin.channelId = "c1";
                // The present state is copied, so the reactions and the message added by the
                // earlier steps survive; only the pins are replaced.
                AppState next = m_store->state();
                next.pinnedMessages
                    = makeMap(QMap<QString, List<PinnedMessageRecord>> { { "c1", makeList(std::vector { pin }) } });
                m_store->apply(next);
            },
            "news");
        vemra::client::testing::saveWindowPicture(
            *m_window, QStringLiteral("chat_views"), QStringLiteral("bottom_held"));
    }

    // The pinned panel takes its own place above the list: the oldest message starts below it.
    void pinnedPanelPushesTheListDown()
    {
        AppState state = serverRoom();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::vector<MessagePtr> history;
        for (int i = 0; i < 30; ++i)
            history.push_back(
                msg(QStringLiteral("h%1").arg(i), "u2", now - (60 - i) * 60'000, QStringLiteral("строка %1").arg(i)));
        state.messages = messages(std::move(history));
        std::vector<PinnedMessageRecord> pins;
        // The three oldest messages are pinned, with the same formula for their times as in the
        // history, so each pin agrees with its message.
        for (int i = 0; i < 3; ++i) {
            PinnedMessageRecord pin;
            pin.id = QStringLiteral("h%1").arg(i);
            pin.userId = "u2";
            pin.name = "bob";
            pin.text = QStringLiteral("строка %1").arg(i);
            pin.timestamp = now - (60 - i) * 60'000;
            pin.channelId = "c1";
            pins.push_back(pin);
        }
        state.pinnedMessages
            = makeMap(QMap<QString, List<PinnedMessageRecord>> { { "c1", makeList(std::move(pins)) } });
        load(state, "c1");
        auto* list = qobject_cast<QQuickItem*>(itemNamed(m_view, "messageList"));
        QQuickItem* panel = itemNamed(m_view, "pinnedPanel");
        QVERIFY(list && panel);
        QTRY_VERIFY(panel->isVisible());
        QMetaObject::invokeMethod(list, "positionViewAtEnd"); // the oldest end, at the top
        // The oldest row is built only once the list has reached that end, so its position cannot
        // be read before this.
        QTRY_COMPARE(itemsNamed(m_view, "msg-h0").size(), 1);
        QVERIFY(vemra::client::testing::nextFrame(*m_window));
        const qreal panelBottom = panel->mapToScene(QPointF(0, panel->height())).y();
        // The panel must have gained real height first: one still flat would have the list below
        // it without pushing anything.
        QTRY_VERIFY(panel->height() > 60);
        QTRY_VERIFY(list->mapToScene(QPointF(0, 0)).y() >= panelBottom);
        // The panel's lower edge is measured anew on each try, so a panel that is still growing is
        // followed and the row has to clear its final height.
        QTRY_VERIFY(itemNamed(m_view, "msg-h0")->mapToScene(QPointF(0, 0)).y()
            >= panel->mapToScene(QPointF(0, panel->height())).y());
        vemra::client::testing::saveWindowPicture(
            *m_window, QStringLiteral("chat_views"), QStringLiteral("pinned_panel"));
    }

    // "Добавить реакцию" opens the picker where the menu was asked for, not at the list's foot.
    void reactionPickerOpensAtItsMessage()
    {
        AppState state = serverRoom();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::vector<MessagePtr> history;
        for (int i = 0; i < 30; ++i)
            history.push_back(
                msg(QStringLiteral("h%1").arg(i), "u2", now - (60 - i) * 60'000, QStringLiteral("строка %1").arg(i)));
        state.messages = messages(std::move(history));
        load(state, "c1");
        // The Escape at the end goes to the active window, so activation is needed for more than
        // the look of the picture.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        auto* list = itemNamed(m_view, "messageList");
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QVERIFY(vemra::client::testing::nextFrame(*m_window));

        // The highest row wholly in view.
        const qreal listTop = list->mapToScene({ 0, 0 }).y();
        QQuickItem* high = nullptr;
        // Tried from the oldest message down. Rows above the visible part are either not built or
        // start above listTop, so the first one that passes is the topmost row whose upper edge is
        // in view.
        for (int i = 0; i < 30; ++i) {
            QQuickItem* row = itemNamed(m_view, QStringLiteral("msg-h%1").arg(i));
            if (row && row->isVisible() && row->mapToScene({ 0, 0 }).y() >= listTop) {
                high = row;
                break;
            }
        }
        QVERIFY(high);
        // The place asked for, 200 pixels in and 10 down from the row's corner. The same point is
        // used for the click and for judging where the picker appears.
        const QPoint pointer = high->mapToScene({ 200, 10 }).toPoint();
        QTest::mouseClick(m_window.get(), Qt::RightButton, {}, pointer);
        QObject* menu = m_view->findChild<QObject*>("messageMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        // Looked up from the window's content and not from m_view, because an open popup's items
        // hang under the window's overlay, outside the view's item tree.
        clickItem(*m_window, itemNamed(m_window->contentItem(), "menu-react"));
        QObject* popup = m_view->findChild<QObject*>("reactionPopup");
        QTRY_VERIFY(popup->property("opened").toBool());
        QVERIFY(vemra::client::testing::nextFrame(*m_window));

        // The popup is not an item itself; its content item is what can be mapped into the scene.
        auto* panel = popup->property("contentItem").value<QQuickItem*>();
        const QRectF shown = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        // The picker has to cover the point of the click in both directions. The message prints
        // its rectangle and the point, since a bare failure would not tell which way it went
        // astray.
        QVERIFY2(shown.top() <= pointer.y() && pointer.y() <= shown.bottom() && shown.left() <= pointer.x()
                && pointer.x() <= shown.right(),
            qPrintable(QStringLiteral("picker at %1,%2 %3x%4, asked at %5,%6")
                           .arg(shown.x())
                           .arg(shown.y())
                           .arg(shown.width())
                           .arg(shown.height())
                           .arg(pointer.x())
                           .arg(pointer.y())));
        // Covering the pointer is not enough: near an edge the picker has to shift inwards and
        // keep 8 pixels clear at the top and bottom.
        QVERIFY(shown.top() >= 8 && shown.bottom() <= m_window->height() - 8);
        vemra::client::testing::saveWindowPicture(
            *m_window, QStringLiteral("chat_views"), QStringLiteral("reaction_picker"));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!popup->property("opened").toBool());
    }

    void mediaThatFailsIsHidden()
    {
        AppState state = serverRoom();
        // Nothing listens on port 9 of this machine: the picture fails to load.
        state.messages
            = messages({ msg("m1", "u2", QDateTime::currentMSecsSinceEpoch(), "http://127.0.0.1:9/cat.GIF?x=1") });
        load(state, "c1");
        QTRY_COMPARE(itemsNamed(m_view, "msg-m1").size(), 1);
        QQuickItem* row = itemNamed(m_view, "msg-m1");
        QQuickItem* image = itemNamed(row, "mediaImage");
        QVERIFY(image);
        // The capital extension and the query after it must not keep the link from being taken for
        // a picture, and the address has to pass through unchanged.
        QCOMPARE(image->property("source").toUrl(), QUrl("http://127.0.0.1:9/cat.GIF?x=1"));
        // The message consists of the link alone, so the text would only repeat what the picture
        // stands for.
        QVERIFY(!itemNamed(row, "messageText")->isVisible());
        // The frame around the image is what disappears, so no empty box is left behind. The wait
        // is needed because the load fails only after the connection has been tried.
        QTRY_VERIFY(!image->parentItem()->isVisible());
    }

    // A GIF moves where it is shown; a video plays there on a click, and in the viewer at once.
    void gifsMoveAndVideosPlay()
    {
        // Reads a file from the source tree named by the environment. If it cannot be opened the
        // result is empty, and the failure shows later, when the frame count or the playback does
        // not come.
        const auto media = [](const char* name) {
            QFile file(qEnvironmentVariable("VEMRA_SOURCE_DIR") + "/tests/support/media/" + QString::fromLatin1(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        net::test::HttpTestServer server;
        QVERIFY(server.start());
        // The last field is the content type sent with the file.
        server.on("/two-frames.gif", { 200, media("two-frames.gif"), 0, false, false, "image/gif" });
        server.on("/clip.webm", { 200, media("clip.webm"), 0, false, false, "video/webm" });
        QVERIFY(!server.requests().size());
        AppState state = serverRoom();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The address is known only once the server has started, so the messages are put together
        // here and not taken from the fixture.
        state.messages = messages({ msg("m1", "u2", now - 1000, server.baseUrl() + "/two-frames.gif"),
            msg("m2", "u2", now, server.baseUrl() + "/clip.webm") });
        load(state, "c1");
        QTRY_COMPARE(itemsNamed(m_view, "msg-m2").size(), 1);

        QQuickItem* gif = itemNamed(itemNamed(m_view, "msg-m1"), "mediaImage");
        QVERIFY(gif);
        QTRY_COMPARE(gif->property("frameCount").toInt(), 2);
        QVERIFY(gif->property("playing").toBool());
        // The frame must really change: a picture that merely claims to be playing could stand
        // still.
        const int frame = gif->property("currentFrame").toInt();
        QTRY_VERIFY(gif->property("currentFrame").toInt() != frame);

        QQuickItem* loader = itemNamed(itemNamed(m_view, "msg-m2"), "mediaVideo");
        QVERIFY(loader);
        // The loader builds its player in its own time, so the item is null at first.
        QTRY_VERIFY(loader->property("item").value<QQuickItem*>());
        auto* player = loader->property("item").value<QQuickItem*>();
        // Showing the row must not start the video. Only the call to toggle below, standing in for
        // the click, does.
        QVERIFY(!player->property("playing").toBool());
        QMetaObject::invokeMethod(player, "toggle");
        // Longer than the usual 5 s, as opening the file and decoding its first frame can be slow
        // on a loaded machine. A position above 0 shows that playback moves.
        QTRY_VERIFY_WITH_TIMEOUT(player->property("position").toLongLong() > 0, 15000);
        QVERIFY(!player->property("failed").toBool());
        // At least one, because a player may fetch a file in several requests.
        QVERIFY(server.requestsTo("/clip.webm").size() >= 1);
    }

    void messageMenu()
    {
        AppState state = serverRoom();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // One message of bob's and one of the user's own, as the entries depend on whose message
        // it is.
        state.messages = messages({ msg("m1", "u2", now - 1000, "чужое"), msg("m2", "u1", now, "моё") });
        load(state, "c1");
        QTRY_COMPARE(itemsNamed(m_view, "msg-m2").size(), 1);
        QObject* menu = m_view->findChild<QObject*>("messageMenu");
        QVERIFY(menu);
        // Escape goes to the active window.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

        // Right-clicks a point given in the row's own coordinates and returns the keys of the
        // menu's entries in order. It leaves the menu open, so a caller has to wait for it, close
        // it with Escape and see it closed before the next call; otherwise the next click could
        // only dismiss the old menu.
        auto entriesAfterRightClick = [&](const QString& row, QPointF at) {
            QQuickItem* target = itemNamed(m_view, row);
            const QPointF scene = target->mapToScene(at);
            QTest::mouseClick(m_window.get(), Qt::RightButton, {}, scene.toPoint());
            QStringList out;
            for (const QVariant& e : menu->property("entries").toList())
                out << e.toMap().value("key").toString();
            // Read straight after the click: the entries are filled in by then, even if the menu
            // has not finished opening.
            return out;
        };
        // Another's message, without the right to pin or moderate.
        QCOMPARE(entriesAfterRightClick("msg-m1", { 200, 10 }),
            (QStringList { "reply", "react", "copy", "profile", "report", "copyId" }));
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("opened").toBool());

        // Own message near the right edge: every own entry, and the menu stays 8 px inside.
        QCOMPARE(entriesAfterRightClick("msg-m2", { itemNamed(m_view, "msg-m2")->width() - 14, 10 }),
            (QStringList { "reply", "react", "copy", "profile", "edit", "delete", "copyId" }));
        QTRY_VERIFY(menu->property("opened").toBool());
        // The menu stands in the chat view; its edges are compared in window coordinates.
        auto* chatView = m_view->findChild<QQuickItem*>("chatView");
        // Turns the menu's place in the chat view into window coordinates and asks for 8 pixels of
        // room on every side. The height must exceed 210, that is 30 for each of the seven entries
        // of an own message, so a menu that was squeezed to fit would not pass.
        const auto menuInside = [&] {
            const QPointF origin = chatView->mapToScene({ 0, 0 });
            const QRectF r(origin.x() + menu->property("x").toReal(), origin.y() + menu->property("y").toReal(),
                menu->property("width").toReal(), menu->property("height").toReal());
            return r.left() >= 8 && r.top() >= 8 && r.right() <= m_window->width() - 8
                && r.bottom() <= m_window->height() - 8 && r.height() > 7 * 30;
        };
        // The place is judged after a drawn frame, when the menu has been laid out with its real
        // size.
        QVERIFY(vemra::client::testing::nextFrame(*m_window));
        QVERIFY(menuInside());
        vemra::client::testing::saveWindowPicture(
            *m_window, QStringLiteral("chat_views"), QStringLiteral("message_menu"));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("opened").toBool());

        // At the window's lower edge the menu opens upwards, whole.
        auto* list = itemNamed(m_view, "messageList");
        // The list's foot (the typing line) just below the window.
        m_view->setHeight(
            m_view->height() + m_window->height() + 10 - list->mapToScene(QPointF(0, list->height())).y());
        // The last row reaches the window's lower edge: a right click 2 pixels above it lands on it.
        QTRY_VERIFY(itemNamed(m_view, "msg-m2")->mapToScene(QPointF(0, itemNamed(m_view, "msg-m2")->height())).y()
            > m_window->height() - 2);
        QQuickItem* last = itemNamed(m_view, "msg-m2");
        // The helper maps row coordinates to the scene, so the wanted window point is first mapped
        // back into the row. In the 700 by 640 window the click then lands at 350, 638.
        const QPointF nearEdge = last->mapFromScene(QPointF(m_window->width() / 2.0, m_window->height() - 2));
        // The entries are known from the earlier click; only the opening matters here.
        entriesAfterRightClick("msg-m2", nearEdge);
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(vemra::client::testing::nextFrame(*m_window));
        QVERIFY(menuInside());
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("opened").toBool());
    }

    // An empty conversation of two says nothing of a channel, in either language.
    void emptyDm_data()
    {
        // QtTest runs emptyDm() once for each row below, with init() and cleanup() around each
        // run, so the second language starts from a fresh engine and translator.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("ru") << "ru" << QStringList { "Пока нет сообщений", "Напишите первым!" };
        QTest::newRow("en") << "en" << QStringList { "No messages yet", "Be the first to write!" };
    }

    void emptyDm()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, shown);
        AppState state = serverRoom();
        // A conversation of two belongs to no server, so none may be active.
        state.activeServerId.clear();
        state.language = language;
        // The language is set in two places: the store's state and the translator that the QML
        // reads its texts from. Both have to agree before the view is created.
        m_translator->setLanguage(language);
        load(state, "dm_u1_u2");
        QCOMPARE(shownTexts(itemNamed(m_view, "emptyState")), shown);
        // The language is part of the picture's name, so the second run does not overwrite the
        // first.
        vemra::client::testing::saveWindowPicture(*m_window, QStringLiteral("chat_views"), "empty_dm_" + language);
    }

    // An edited message says so beside its time.
    void editedMark()
    {
        AppState state = serverRoom();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        state.messages = messages({ msg("m1", "u2", now - 1000, "было"), msg("m2", "u1", now, "моё") });
        load(state, "c1");
        QTRY_COMPARE(itemsNamed(m_view, "msg-m2").size(), 1);
        const auto stamp = [&](const QString& row) {
            return itemNamed(itemNamed(m_view, row), "timeAndTicks")->property("text").toString();
        };
        // Checked before the edit as well, so that the mark found afterwards can only come from
        // it.
        QVERIFY(!stamp("msg-m1").contains("Отредактировано"));
        // Goes through the store like an edit arriving from elsewhere; the view has to notice the
        // change of a message it already shows.
        m_store->update(editMessage, QStringLiteral("m1"), QStringLiteral("стало ❤️\u200d🔥 ✅ ☕ 😀"));
        QTRY_VERIFY(stamp("msg-m1").startsWith("Отредактировано · "));
        // The mark belongs to the edited message alone and must not spread to its neighbour.
        QVERIFY(!stamp("msg-m2").contains("Отредактировано"));
        // Its emoji are drawn in the colour emoji font, the heart on fire as one sequence.
        QQuickItem* body = itemNamed(itemNamed(m_view, "msg-m1"), "messageText");
        // Only rich text can give a part of a line its own font, which the emoji need.
        QCOMPARE(body->property("textFormat").toInt(), int(Qt::RichText));
        // U+200D is the zero-width joiner that binds heart and flame into one emoji. Both must
        // stand inside the same span: split between two, they would be drawn as separate signs.
        QVERIFY(body->property("text").toString().contains("font-family:'Noto Color Emoji'\">❤\u200d🔥"));
        vemra::client::testing::saveWindowPicture(
            *m_window, QStringLiteral("chat_views"), QStringLiteral("emoji_edited"));
    }

    void dmHasNoBellAndEnglishTexts()
    {
        AppState state = serverRoom();
        state.activeServerId.clear();
        state.language = "en";
        m_translator->setLanguage("en");
        // The last argument puts the message into the conversation being loaded. The date is a
        // fixed one, so the day label is a full date and does not depend on when the test runs.
        state.messages = messages({ msg("m1", "u2", at(2024, 3, 4, 9, 5), "hi", "dm_u1_u2") });
        load(state, "dm_u1_u2");
        QVERIFY(!itemNamed(m_view, "muteButton")->isVisible());
        // A single message takes the singular in English.
        QCOMPARE(itemNamed(m_view, "messageCount")->property("text").toString(), QStringLiteral("1 message"));
        QCOMPARE(itemNamed(m_view, "channelName")->property("text").toString(), QStringLiteral("dm_u1_u2"));
        QTRY_COMPARE(itemsNamed(m_view, "msg-m1").size(), 1);
        // English puts the month first, unlike the Russian "9 июля 2023 г." of the earlier test,
        // so the order must come from the language and not only the month's name.
        QCOMPARE(itemNamed(m_view, "dayLabel")->property("text").toString(), QStringLiteral("March 4, 2024"));
    }
};

VEMRA_TEST_MAIN(ChatViewsTest)
#include "tst_chat_views.moc"
