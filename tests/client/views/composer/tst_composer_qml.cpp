// The composer and the picker loaded offscreen: what they show and how keys and clicks drive them,
// over a real store, message actions and a loopback HTTP server.

#include "http_test_server.h"
#include "i18n/translator.h"
#include "loopback_client.h"
#include "messages/message_actions.h"
#include "net/api.h"
#include "net/node_list.h"
#include "quick_items.h"
#include "state_fixtures.h"
#include "test_main.h"
#include "views/composer/composer_model.h"
#include "views/composer/gif_search_model.h"
#include "views_plugin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;
using vemra::client::net::test::Scripted;

namespace {

// Shown on screen: the item and every ancestor visible.
bool shown(QQuickItem* item)
{
    // Null counts as not shown, so a named item that does not exist and one that is hidden give
    // the same result.
    return item && item->isVisible();
}

// Reads the tips of hidden items too, in the order given, unlike texts() below.
QStringList tips(const QList<QQuickItem*>& items)
{
    QStringList out;
    for (QQuickItem* item : items)
        out << item->property("tip").toString();
    return out;
}

QStringList texts(const QList<QQuickItem*>& items)
{
    QStringList out;
    for (QQuickItem* item : items) {
        // Hidden items are skipped, so a comparison with a list checks which items are visible as
        // well as what they say.
        if (item->isVisible())
            out << item->property("text").toString();
    }
    return out;
}

// The second GIF has no title, which makes its tile fall back to a general tip.
const QByteArray kTwoGifs
    = R"({"gifs":[{"id":"1","title":"Cat","preview":"","url":"http://127.0.0.1:9/1.gif"},)"
      R"({"id":"2","title":"","preview":"","url":"http://127.0.0.1:9/2.gif"}],"configured":true})";

} // namespace

// A case puts one component in a window, usually through load(), then finds items by name and
// reads their properties, because the QML types have no C++ class to call. cleanup() takes it all
// down again, so nothing on screen is carried over between cases.
class ComposerQmlTest : public QObject {
    Q_OBJECT

    LoopbackClient m_loop;
    // Outlives the engine of each case, and so does the language set on it.
    i18n::Translator m_translator;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Owned by hand. The window becomes only its visual parent, which does not delete it, so
    // cleanup() has to.
    QQuickItem* m_item = nullptr;

    // Returns null when the component cannot be loaded or its root is not an item. Callers must
    // check that before using composer(), which goes through m_item without a test of its own.
    QQuickItem* load(const QString& file, const QVariantMap& properties)
    {
        QQmlComponent component(m_engine.get(), QUrl("qrc:/qt/qml/Vemra/views/composer/" + file));
        if (!component.isReady()) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // Initial properties are in place before the component completes, so the composer knows
        // its room and compact mode from the start.
        auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
        if (!item)
            return nullptr;
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(600, 700);
        item->setParentItem(m_window->contentItem());
        // The composer gets a width and sits at 560 of the window's 700, leaving space above it
        // for the suggestions and the picker. The picker chooses its own width, so it is only
        // placed.
        if (file == QLatin1String("Composer.qml")) {
            item->setWidth(560);
            item->setY(560);
        } else {
            item->setY(100);
        }
        item->setX(20);
        m_window->show();
        // Key events reach a field only in an active window, and activation may take a while.
        // Cases that type therefore wait for the active focus first.
        m_window->requestActivate();
        // The search model is created by the QML and has no API of its own here. Attaching it to
        // the loopback API sends GIF searches to the scripted server.
        if (auto* gifs = item->findChild<GifSearchModel*>("gifSearch"))
            gifs->attach(m_loop.api.get());
        m_item = item;
        return item;
    }

    // Valid only after load() has succeeded, since the model lives inside the loaded item.
    ComposerModel* composer() const { return m_item->findChild<ComposerModel*>("composerModel"); }

    QList<QJsonObject> framesOfType(const QString& type) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& f : m_loop.frames) {
            if (f.value("type").toString() == type)
                out << f;
        }
        return out;
    }

    void click(QQuickItem* item) { clickItem(*m_window, item); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_loop.start()); }

    void init()
    {
        AppState state = twoServers();
        state.activeServerId = "s1";
        state.activeRoom = "c1";
        MemberRecord alice;
        alice.id = "u7";
        alice.name = "Alice";
        state.serverMembers
            = makeMap(QMap<QString, List<MemberRecord>> { { "s1", makeList(std::vector<MemberRecord> { alice }) } });
        m_loop.reset(state, Scripted { 500, R"({"error":"down"})" });
        // Some cases end in English, and the translator is kept between cases, so the language the
        // expected texts are written in has to be set again.
        m_translator.setLanguage("ru");
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath("qrc:/qt/qml");
        // Must be set before a component is created, because the bindings look up I18n by this
        // name. The engine does not take ownership of the translator.
        m_engine->rootContext()->setContextProperty("I18n", &m_translator);
    }

    void cleanup()
    {
        // The item goes while its window and engine still exist, and the loopback store last, as
        // the model inside the item points at it. When loading failed, m_item is null and deleting
        // it does nothing.
        delete m_item;
        m_item = nullptr;
        m_window.reset();
        m_engine.reset();
        m_loop.release();
    }

    void composerTexts()
    {
        QQuickItem* root = load("Composer.qml", { { "roomId", "c1" } });
        QVERIFY(root);
        // The model is created by the QML, so the store and actions can be attached only after
        // loading.
        composer()->attach(m_loop.store.get(), m_loop.actions.get());
        QQuickItem* input = itemNamed(root, "input");
        QCOMPARE(input->property("placeholderText").toString(), QStringLiteral("Написать..."));
        QVERIFY(!shown(itemNamed(root, "sendButton")));
        QVERIFY(!shown(itemNamed(root, "editBar")));
        QVERIFY(!shown(itemNamed(root, "replyBar")));
        QVERIFY(!shown(itemNamed(root, "lockNotice")));
        QCOMPARE(itemNamed(root, "emojiButton")->property("tip").toString(), QStringLiteral("Эмодзи"));

        // Setting the property stands in for typing: the change has to travel from the field to
        // the model, which keeps the spaces untrimmed.
        input->setProperty("text", "  hi  ");
        QCOMPARE(composer()->text(), QStringLiteral("  hi  "));
        QVERIFY(shown(itemNamed(root, "sendButton")));
        QCOMPARE(itemNamed(root, "sendButton")->property("text").toString(), QStringLiteral("Отправить"));

        // Untyped parameters of a QML function are QVariants to invokeMethod, so each argument is
        // wrapped. Of the 70 characters passed, 60 remain in the bar.
        QMetaObject::invokeMethod(root, "startReply", Q_ARG(QVariant, "m9"), Q_ARG(QVariant, "Bob"),
            Q_ARG(QVariant, QString(70, QLatin1Char('z'))));
        QVERIFY(shown(itemNamed(root, "replyBar")));
        QCOMPARE(itemNamed(root, "replyText")->property("text").toString(),
            QStringLiteral("В ответ на Bob: ") + QString(60, QLatin1Char('z')));

        // An edit takes over from the reply: the reply bar closes, and the field's "  hi  " gives
        // way to the text of the message being edited.
        QMetaObject::invokeMethod(root, "startEdit", Q_ARG(QVariant, "m3"), Q_ARG(QVariant, "old text"));
        QCOMPARE(root->property("editingId").toString(), QStringLiteral("m3"));
        QVERIFY(shown(itemNamed(root, "editBar")));
        QVERIFY(!shown(itemNamed(root, "replyBar")));
        QCOMPARE(input->property("text").toString(), QStringLiteral("old text"));
        QCOMPARE(input->property("placeholderText").toString(), QStringLiteral("Отредактируйте текст..."));
        // Closing the edit empties the field too, so the old message text cannot be sent as a new
        // one by mistake.
        click(itemNamed(root, "editClose"));
        QCOMPARE(root->property("editingId").toString(), QString());
        QCOMPARE(input->property("text").toString(), QString());

        root->setProperty("locked", true);
        QCOMPARE(input->property("placeholderText").toString(), QStringLiteral("Чтение..."));
        QVERIFY(shown(itemNamed(root, "lockNotice")));
        QCOMPARE(itemNamed(root, "lockNotice")->property("text").toString(),
            QStringLiteral("У вас нет права писать в этом канале"));
        QVERIFY(!input->isEnabled());
        QVERIFY(!itemNamed(root, "emojiButton")->isEnabled());
        // A notice given by the host replaces the translated default text.
        root->setProperty("lockNotice", "Только для модераторов");
        QCOMPARE(itemNamed(root, "lockNotice")->property("text").toString(), QStringLiteral("Только для модераторов"));

        // The language changes with the component already loaded, so the placeholder proves that
        // its binding is evaluated again without a reload.
        m_translator.setLanguage("en");
        root->setProperty("locked", false);
        QCOMPARE(input->property("placeholderText").toString(), QStringLiteral("Write a message…"));
    }

    void keys_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("sends");
        // The columns are compact, shift and sends. Enter sends only in the first row; the other
        // two expect a line break and no frame.
        QTest::newRow("enter sends") << false << false << true;
        QTest::newRow("shift+enter breaks the line") << false << true << false;
        QTest::newRow("compact: enter breaks the line") << true << false << false;
    }
    void keys()
    {
        QFETCH(bool, compact);
        QFETCH(bool, shift);
        QFETCH(bool, sends);
        QQuickItem* root = load("Composer.qml", { { "roomId", "c1" }, { "compact", compact } });
        QVERIFY(root);
        composer()->attach(m_loop.store.get(), m_loop.actions.get());
        QQuickItem* input = itemNamed(root, "input");
        // Without the active focus the key clicks below would not reach the field.
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        QTest::keyClick(m_window.get(), 'a');
        QTest::keyClick(m_window.get(), 'b');
        QTest::keyClick(m_window.get(), Qt::Key_Return, shift ? Qt::ShiftModifier : Qt::NoModifier);
        if (sends) {
            QCOMPARE(framesOfType("ChatMessage").size(), 1);
            QCOMPARE(framesOfType("ChatMessage")[0].value("text").toString(), QStringLiteral("ab"));
            QCOMPARE(input->property("text").toString(), QString());
        } else {
            QVERIFY(framesOfType("ChatMessage").isEmpty());
            // A further key shows where the cursor went: "ab", Enter and "c" must give two lines.
            // Field, model and stored draft are compared because the break has to reach all three.
            QTest::keyClick(m_window.get(), 'c');
            QCOMPARE(input->property("text").toString(), QStringLiteral("ab\nc"));
            QCOMPARE(composer()->text(), QStringLiteral("ab\nc"));
            QCOMPARE(m_loop.store->state().drafts->value("c1"), QStringLiteral("ab\nc"));
        }
    }

    void field501stCharacterRefused()
    {
        QQuickItem* root = load("Composer.qml", { { "roomId", "c1" } });
        QVERIFY(root);
        composer()->attach(m_loop.store.get(), m_loop.actions.get());
        QQuickItem* input = itemNamed(root, "input");
        // The first 500 characters are set directly and only the last one is a real key press.
        // When the model refuses the longer text, the field must not keep it either, or what is
        // shown and what is sent would differ.
        input->setProperty("text", QString(500, QLatin1Char('x')));
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        QTest::keyClick(m_window.get(), Qt::Key_Y);
        QCOMPARE(input->property("text").toString(), QString(500, QLatin1Char('x')));
        QCOMPARE(composer()->text(), QString(500, QLatin1Char('x')));
    }

    void suggestionsAbove()
    {
        QQuickItem* root = load("Composer.qml", { { "roomId", "c1" } });
        QVERIFY(root);
        composer()->attach(m_loop.store.get(), m_loop.actions.get());
        QQuickItem* input = itemNamed(root, "input");
        QVERIFY(!shown(itemNamed(root, "suggestions")));
        // The mention stands on a second line to show that the word at the end of the text is what
        // counts.
        input->setProperty("text", "hey\n@al");
        QTRY_VERIFY(shown(itemNamed(root, "suggestions")));
        const QList<QQuickItem*> rows = itemsNamed(root, "suggestion");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]->property("shown").toString(), QStringLiteral("@Alice"));
        // A click goes through the same pick as in the model, so "hey\n@al" becomes the single
        // line "hey @Alice " and the list closes.
        click(rows[0]);
        QCOMPARE(input->property("text").toString(), QStringLiteral("hey @Alice "));
        QVERIFY(!shown(itemNamed(root, "suggestions")));
    }

    // The keyboard alone: Down/Up move through the suggestions, Enter and Tab pick, Escape closes them
    // and then, key by key, the edit and the reply.
    void keyboardSuggestionsAndEscape()
    {
        AppState state = m_loop.store->state();
        MemberRecord alice;
        alice.id = "u7";
        alice.name = "Alice";
        MemberRecord alan;
        alan.id = "u8";
        alan.name = "Alan";
        // Two names that both match "@al" are needed for the arrow keys to have somewhere to go.
        state.serverMembers = makeMap(
            QMap<QString, List<MemberRecord>> { { "s1", makeList(std::vector<MemberRecord> { alice, alan }) } });
        m_loop.store->apply(state);
        QQuickItem* root = load("Composer.qml", { { "roomId", "c1" } });
        QVERIFY(root);
        composer()->attach(m_loop.store.get(), m_loop.actions.get());
        QQuickItem* input = itemNamed(root, "input");
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        // Sends one key click per character, so the field and the suggestions react as they do to
        // real typing. Characters pass through Latin-1, which limits this helper to such text.
        const auto type = [&](const QString& text) {
            for (const QChar c : text)
                QTest::keyClick(m_window.get(), c.toLatin1());
        };
        // The names are read from the rows on screen, so the checks below hold whichever of the
        // two is listed first.
        const auto shownNames = [&] {
            QStringList out;
            for (QQuickItem* row : itemsNamed(root, "suggestion"))
                out << row->property("shown").toString();
            return out;
        };

        type("hi @al");
        QTRY_VERIFY(shown(itemNamed(root, "suggestions")));
        QTRY_COMPARE(composer()->suggestions().size(), 2);
        // The rows are waited for as well as the model's list, because the names are about to be
        // read from them.
        QTRY_COMPARE(shownNames().size(), 2);
        const QStringList names = shownNames();
        // The highlight starts on the first row and wraps around. With rows 0 and 1 it goes Down
        // to 1, Down to 0, Up to 1, so Enter picks names[1].
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QTest::keyClick(m_window.get(), Qt::Key_Up); // back to the second
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(input->property("text").toString(), QStringLiteral("hi ") + names[1] + QStringLiteral(" "));
        QVERIFY(framesOfType("ChatMessage").isEmpty()); // Enter picked, it did not send
        QVERIFY(!shown(itemNamed(root, "suggestions")));

        type("@al");
        QTRY_VERIFY(shown(itemNamed(root, "suggestions")));
        // No arrow was pressed this time, so Tab takes the first row. The highlight must therefore
        // have gone back to the top after the previous pick.
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QCOMPARE(input->property("text").toString(),
            QStringLiteral("hi ") + names[1] + QStringLiteral(" ") + names[0] + QStringLiteral(" "));
        QVERIFY(!input->property("text").toString().contains(QLatin1Char('\t')));

        type("@al");
        QTRY_VERIFY(shown(itemNamed(root, "suggestions")));
        // The first Escape closes only the list and leaves "@al" in the field as ordinary text.
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!shown(itemNamed(root, "suggestions")));
        QVERIFY(input->property("text").toString().endsWith(QStringLiteral("@al")));

        QMetaObject::invokeMethod(
            root, "startReply", Q_ARG(QVariant, "m9"), Q_ARG(QVariant, "Bob"), Q_ARG(QVariant, "x"));
        QMetaObject::invokeMethod(root, "startEdit", Q_ARG(QVariant, "m3"), Q_ARG(QVariant, "old text"));
        // Escape is handled where the focus is, so the focus is put back on the field before the
        // key.
        input->forceActiveFocus();
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!shown(itemNamed(root, "editBar")));
        QCOMPARE(root->property("editingId").toString(), QString());
        // The reply begun earlier ended when the edit started, so a new one is needed to check
        // Escape on the reply bar.
        composer()->startReply("m9", "Bob", "x");
        QVERIFY(shown(itemNamed(root, "replyBar")));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!shown(itemNamed(root, "replyBar")));
    }

    void pickerFromTheComposer()
    {
        QQuickItem* root = load("Composer.qml", { { "roomId", "c1" } });
        QVERIFY(root);
        composer()->attach(m_loop.store.get(), m_loop.actions.get());
        QVERIFY(!shown(itemNamed(root, "picker")));
        click(itemNamed(root, "emojiButton"));
        QQuickItem* picker = itemNamed(root, "picker");
        QVERIFY(shown(picker));
        QCOMPARE(picker->width(), 320.0);
        // It opens over its button: left edges together, the panel's foot on the composer's top.
        QQuickItem* button = itemNamed(root, "emojiButton");
        // The position is compared only after a frame has been drawn, when the layout has settled.
        QVERIFY(vemra::client::testing::nextFrame(*m_window));
        // The picker lines up with its button but keeps at least 8 pixels from the composer's left
        // edge.
        QCOMPARE(picker->mapToScene({ 0, 0 }).x(), std::max(root->x() + 8, button->mapToScene({ 0, 0 }).x()));
        QCOMPARE(picker->mapToScene({ 0, picker->height() }).y(), root->mapToScene({ 0, 0 }).y());
        vemra::client::testing::saveWindowPicture(*m_window, QStringLiteral("composer"), QStringLiteral("picker"));
        root->setWidth(200); // a narrow chat view
        // In a composer 200 wide the picker shrinks to 200 - 16 = 184, and at 560 it can have its
        // full 320 again.
        QCOMPARE(picker->width(), 184.0);
        root->setWidth(560);
        QQuickItem* firstEmoji = itemsNamed(picker, "emoji").value(0);
        QVERIFY(firstEmoji);
        click(firstEmoji);
        QTRY_VERIFY(!shown(itemNamed(root, "picker")));
        QCOMPARE(itemNamed(root, "input")->property("text").toString(), QStringLiteral("😀"));
        // The button toggles; a press elsewhere closes.
        click(itemNamed(root, "emojiButton"));
        QVERIFY(shown(itemNamed(root, "picker")));
        // The button lies outside the open panel, so this press must not close the picker as a
        // press elsewhere and then open it again as a click.
        click(itemNamed(root, "emojiButton"));
        QTRY_VERIFY(!shown(itemNamed(root, "picker")));
        click(itemNamed(root, "emojiButton"));
        QVERIFY(shown(itemNamed(root, "picker")));
        // The composer starts at x = 20 and the picker no further left than 28, so this point lies
        // outside both.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!shown(itemNamed(root, "picker")));
        // Escape closes it, from its search field and from the message field.
        for (const char* focused : { "pickerSearch", "input" }) {
            click(itemNamed(root, "emojiButton"));
            QVERIFY(shown(itemNamed(root, "picker")));
            // Opening the picker may move the focus, so it is set explicitly to cover both places
            // from which Escape can come.
            itemNamed(root, QString::fromLatin1(focused))->forceActiveFocus();
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
            // The field's name is passed as the message, so a failure tells which round of the
            // loop it came from.
            QTRY_VERIFY2(!shown(itemNamed(root, "picker")), focused);
        }
    }

    void emojiTab()
    {
        QQuickItem* root = load("EmojiPicker.qml", { { "title", "Реакция" } });
        QVERIFY(root);
        // The signal is declared in QML and has no C++ member pointer, so the spy names it by its
        // string signature.
        QSignalSpy picked(root, SIGNAL(emojiPicked(QString)));
        QTRY_COMPARE(root->width(), 320.0);
        // Never wider than the window less 1 rem.
        m_window->resize(300, 700);
        // One rem is 16 pixels here: a window of 300 leaves 300 - 16 = 284, while 600 leaves more
        // than the 320 the picker wants.
        QTRY_COMPARE(root->width(), 284.0);
        m_window->resize(600, 700);
        QTRY_COMPARE(root->width(), 320.0);
        QCOMPARE(itemNamed(root, "pickerTitle")->property("text").toString(), QStringLiteral("Реакция"));
        QCOMPARE(texts(itemsNamed(root, "tab0") + itemsNamed(root, "tab1")), (QStringList { "Эмодзи", "GIF" }));
        QQuickItem* search = itemNamed(root, "pickerSearch");
        QCOMPARE(search->property("placeholderText").toString(), QStringLiteral("Найти эмодзи..."));

        // Browsing: the category bar titled with the names, the first category below.
        QList<QQuickItem*> bar;
        // The ids fix the order of the bar, and the tips and symbols below are compared in that
        // same order.
        for (const char* id : { "smileys", "gestures", "hearts", "symbols", "animals", "food", "activity", "objects" })
            bar << itemNamed(root, QStringLiteral("category_") + QLatin1String(id));
        QCOMPARE(tips(bar),
            (QStringList { "Смайлы", "Жесты", "Сердца", "Символы", "Животные", "Еда", "Активности", "Объекты" }));
        QCOMPARE(texts(bar), (QStringList { "😀", "👍", "❤️", "✅", "🐶", "🍎", "⚽", "📱" }));
        // The counts pin the emoji data: 74 in the first category, 33 among the hearts. Adding or
        // removing an emoji there means changing the numbers here.
        QTRY_COMPARE(itemsNamed(root, "emoji").size(), 74);
        // The tip holds the words of the emoji, in the language set in init().
        QCOMPARE(itemsNamed(root, "emoji")[4]->property("tip").toString(), QStringLiteral("смех ржач"));
        click(bar[2]);
        QTRY_COMPARE(itemsNamed(root, "emoji").size(), 33);
        QCOMPARE(texts(itemsNamed(root, "sectionName")), QStringList { "Сердца" });

        // Searching hides the bar and lists matches by category.
        search->setProperty("text", "сердце");
        QVERIFY(!shown(itemNamed(root, "categoryBar")));
        // Of the 33 hearts 18 match the word, and the single section name shows that no other
        // category contributes.
        QTRY_COMPARE(itemsNamed(root, "emoji").size(), 18);
        QCOMPARE(texts(itemsNamed(root, "sectionName")), QStringList { "Сердца" });
        QVERIFY(!shown(itemNamed(root, "emojiNothing")));
        click(itemsNamed(root, "emoji")[1]);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked[0][0].toString(), QStringLiteral("🧡"));

        search->setProperty("text", "qqqq");
        QVERIFY(shown(itemNamed(root, "emojiNothing")));
        QCOMPARE(itemNamed(root, "emojiNothing")->property("text").toString(), QStringLiteral("Ничего не найдено"));

        m_translator.setLanguage("en");
        // The message is on screen while the language changes, so it has to follow without a new
        // search.
        QCOMPARE(itemNamed(root, "emojiNothing")->property("text").toString(), QStringLiteral("Nothing Found"));
        search->setProperty("text", "");
        QCOMPARE(search->property("placeholderText").toString(), QStringLiteral("Search emojis…"));
        // The bar was only hidden during the search, so the items fetched before it can still be
        // read.
        QCOMPARE(tips(bar).at(6), QStringLiteral("Activities"));
    }

    void gifTab()
    {
        // The 200 ms delay keeps the answer away long enough for the loading sign to be seen.
        m_loop.server.on("/api/gifs/search", Scripted { 200, kTwoGifs, 200 });
        QQuickItem* root = load("EmojiPicker.qml", {});
        QVERIFY(root);
        QSignalSpy picked(root, SIGNAL(gifPicked(QVariant)));
        QQuickItem* search = itemNamed(root, "pickerSearch");
        search->setProperty("text", "smile"); // the emoji tab's query, kept apart
        click(itemNamed(root, "tab1"));
        QCOMPARE(search->property("placeholderText").toString(), QStringLiteral("Найти гифку..."));
        // One search field serves both tabs, so switching swaps its text: "smile" is put away, and
        // the GIF tab starts with its own empty query, which is asked as "funny".
        QCOMPARE(search->property("text").toString(), QString());
        QVERIFY(shown(itemNamed(root, "gifLoading")));
        QTRY_VERIFY(!shown(itemNamed(root, "gifLoading")));
        QCOMPARE(
            m_loop.server.requestsTo("/api/gifs/search").at(0).target, QByteArray("/api/gifs/search?q=funny&limit=16"));
        QTRY_COMPARE(itemsNamed(root, "gif").size(), 2);
        // The first tile is named by its title; the second has none and shows the translated
        // fallback.
        QCOMPARE(tips(itemsNamed(root, "gif")), (QStringList { "Cat", "Отправить гифку" }));
        QVERIFY(!shown(itemNamed(root, "gifStatus")));
        click(itemsNamed(root, "gif")[0]);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked[0][0].toMap().value("url").toString(), QStringLiteral("http://127.0.0.1:9/1.gif"));

        // The new reply is scripted before the query changes, so the search for "dog" cannot
        // receive the earlier one.
        m_loop.server.on("/api/gifs/search", Scripted { 200, R"({"gifs":[],"configured":false})" });
        search->setProperty("text", "dog");
        QTRY_VERIFY(shown(itemNamed(root, "gifStatus")));
        QCOMPARE(itemNamed(root, "gifStatus")->property("text").toString(),
            QStringLiteral("Гифок пока нет — их добавляет команда проекта."));

        m_loop.server.on("/api/gifs/search", Scripted { 503, R"({"error":"x"})" });
        search->setProperty("text", "dogs");
        // The status line is already visible from the answer before, so its text is polled and not
        // its visibility.
        QTRY_COMPARE(itemNamed(root, "gifStatus")->property("text").toString(),
            QStringLiteral("Не удалось загрузить гифки. Попробуйте позже."));

        // Back on the emoji tab its own query returns.
        click(itemNamed(root, "tab0"));
        QCOMPARE(search->property("text").toString(), QStringLiteral("smile"));
    }

    // The chat view shows the reaction picker as a popup's content.
    void insideAPopup()
    {
        // The component is inline QML and not a resource file, so load() cannot be used and the
        // window is set up here.
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Vemra\n"
                          "Item { anchors.fill: parent\n"
                          "  property alias popup: popup_\n"
                          "  Popup { id: popup_; padding: 0; contentItem: EmojiPicker { objectName: \"inner\";"
                          " title: \"Реакция\"; gifEnabled: false } } }",
            QUrl("qrc:/inline/PopupHost.qml"));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(600, 700);
        // Kept in m_item so that cleanup() deletes it like a loaded component.
        m_item = qobject_cast<QQuickItem*>(component.create());
        QVERIFY(m_item);
        m_item->setParentItem(m_window->contentItem());
        m_window->show();
        QObject* popup = m_item->property("popup").value<QObject*>();
        QVERIFY(popup);
        QMetaObject::invokeMethod(popup, "open");
        // Opening can take more than one frame, so the sizes are read only once the popup reports
        // that it is open.
        QTRY_VERIFY(popup->property("opened").toBool());
        // With no padding and no size set on the popup, its 320 by 380 comes from the picker's own
        // implicit size. A picker without one would leave the popup collapsed.
        QCOMPARE(popup->property("width").toReal(), 320.0);
        QCOMPARE(popup->property("height").toReal(), 380.0);
    }

    void reactionPickerWithoutGifs()
    {
        QQuickItem* root = load("EmojiPicker.qml", { { "gifEnabled", false } });
        QVERIFY(root);
        QVERIFY(itemNamed(root, "tab0"));
        // The GIF tab must not exist at all, which is stricter than being hidden, hence the null
        // check without shown().
        QVERIFY(!itemNamed(root, "tab1"));
        // No title was passed, so its line must not be shown.
        QVERIFY(!shown(itemNamed(root, "pickerTitle")));
    }
};

// Windows, focus and key clicks need a GUI application, unlike the model tests, which run without
// one.
VEMRA_TEST_MAIN(ComposerQmlTest)
#include "tst_composer_qml.moc"
