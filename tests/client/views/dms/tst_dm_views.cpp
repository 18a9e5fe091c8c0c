// The home side list, the DM view and the search dialog on the real main screen, offscreen, over a
// client whose service is a loopback HTTP server answering from a script: what the rows, the header
// and the dialog show, what clicks and typing change, and which requests reach the service.

#include "dm_fixture.h"
#include "frame/client_root.h"
#include "http_test_server.h"
#include "messages/message_actions.h"
#include "quick_items.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views/dms/dm_view_model.h"
#include "views_plugin.h"

#include <QDir>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>

using namespace vemra::client;
using namespace vemra::client::testing::dms;
using vemra::client::net::test::HttpTestServer;
using vemra::client::net::test::RecordedRequest;
using vemra::client::net::test::Scripted;
using vemra::client::testing::itemNamed;
using vemra::client::testing::itemsNamed;
using vemra::client::testing::saveWindowPicture;

namespace {

// Texts of the visible Text items under `root`, in tree order.
void texts(QQuickItem* root, QStringList& out)
{
    // Visibility is tested before descending, so one hidden item silences its whole subtree. A
    // null root adds nothing, so a lookup that found no item gives an empty list and a failed
    // comparison instead of a crash.
    if (!root || !root->isVisible())
        return;
    if (testing::isTextItem(root)) {
        const QString text = root->property("text").toString();
        if (!text.isEmpty())
            out << text;
    }
    // childItems() gives tree order, which need not match the order on screen. Checks that expect
    // several strings, such as the two lines of the empty search result, depend on this order.
    const auto children = root->childItems();
    for (QQuickItem* child : children)
        texts(child, out);
}

QStringList textsUnder(QQuickItem* root)
{
    QStringList out;
    texts(root, out);
    return out;
}

// Rows of a Repeater or ListView in their order on screen (top to bottom).
QList<QQuickItem*> rowsOnScreen(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> rows;
    // itemsNamed also returns hidden items, so they are dropped here and the row counts in the
    // tests mean rows the user can see.
    for (QQuickItem* row : itemsNamed(root, name)) {
        if (row->isVisible())
            rows << row;
    }
    // Delegates may sit in the tree in a different order from the one shown, so rows are ordered
    // by the scene position of their top edge. The sort is not stable: rows at the same height
    // come out in no fixed order.
    std::sort(rows.begin(), rows.end(),
        [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    return rows;
}

QByteArray jsonBody(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The defaults suit a plain reply. init() passes a delay to keep the profile request of u2 in
// flight for a while, and jumpToAHeldMessage() sets hang so that the history stays unanswered.
Scripted answer(int status, const QByteArray& body, int delayMs = 0, bool hang = false)
{
    Scripted s;
    s.status = status;
    s.body = body;
    s.delayMs = delayMs;
    s.hang = hang;
    return s;
}

// Builds one search hit as the service would send it. A null server or channel leaves its key out
// of the object instead of sending an empty string, which is how a DM hit (neither key) and a
// forum hit (channel only) are made.
QJsonObject result(const char* id, const char* room, const char* name, const char* text, qint64 ts,
    const char* server = nullptr, const char* channel = nullptr)
{
    QJsonObject r;
    r.insert(QStringLiteral("id"), QString::fromUtf8(id));
    r.insert(QStringLiteral("room_id"), QString::fromUtf8(room));
    r.insert(QStringLiteral("name"), QString::fromUtf8(name));
    r.insert(QStringLiteral("avatar"), QString());
    r.insert(QStringLiteral("badge"), QString());
    r.insert(QStringLiteral("text"), QString::fromUtf8(text));
    r.insert(QStringLiteral("timestamp"), ts);
    if (server)
        r.insert(QStringLiteral("server_name"), QString::fromUtf8(server));
    if (channel)
        r.insert(QStringLiteral("channel_name"), QString::fromUtf8(channel));
    return r;
}

// Read once per run, so the last-seen time of u3 and the times of the held messages are offsets
// from the same moment.
const qint64 kViewsNow = QDateTime::currentMSecsSinceEpoch();

} // namespace

// Each test gets a new client, engine, screen and window from init() and loses them in cleanup();
// the HTTP server and the directory live for the whole run. Tests act by clicks, keys or direct
// store calls, then look at the store, the drawn items and the requests the server recorded. Store
// changes made by a click are mostly compared at once, while items that QML has to create or
// remove are awaited with the QTRY macros.
class DmViewsTest : public QObject {
    Q_OBJECT

    HttpTestServer m_server;
    // Passed to the client of each test, so anything a client writes there is still present when
    // the next one starts.
    QTemporaryDir m_dir;
    std::unique_ptr<ClientRoot> m_client;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Owned by the test: cleanup() deletes it, because giving it a parent item places it in the
    // scene without passing on ownership.
    QQuickItem* m_screen = nullptr;

    AppStore* store() { return m_client->store(); }
    // Searches from the window's content item, not from m_screen, so dialogs and menus placed
    // beside the screen are found too. The result is null when nothing has that name, and several
    // tests use that as proof that an item is gone.
    QQuickItem* item(const QString& name) { return itemNamed(m_window->contentItem(), name); }

    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton)
    {
        testing::clickItem(*m_window, target, button);
    }

    void type(const QString& text)
    {
        // Characters go in one at a time as the text of a key event, so Cyrillic needs no key code
        // and each one is a separate edit, as the search pause test needs. The events go to the
        // window and reach whichever item has focus, so the field must be focused first.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_window.get(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Counts start from zero in each test because init() clears the server.
    QList<RecordedRequest> searches() const { return m_server.requestsTo("/api/search"); }

    // u1 at home: an online friend, an offline friend never written to, and a partner who is no
    // friend with 150 unread messages; one server with one channel.
    AppState home()
    {
        // u2 is online and has a custom status, so the row must prefer that status to a plain
        // presence text.
        FriendProfile vera = friendOf("u2", "Вера", true);
        vera.customStatus = "на обеде";
        FriendProfile gleb = friendOf("u3", "Глеб", false);
        // Five minutes in milliseconds, which the row must show as "5 минут назад".
        gleb.lastSeen = kViewsNow - 5 * 60'000;
        // The last numbers order the conversations: u2 at 9000 is later than u4 at 5000. u3 has no
        // entry, so its row can come from the friend list alone.
        AppState s = people({ vera, gleb }, { recent("u2", "Вера", 9000), recent("u4", "Незнакомец", 5000) });
        auto server = std::make_shared<ServerRecord>();
        server->id = "s1";
        server->name = "Клуб";
        ChannelRecord general;
        general.id = "c1";
        general.name = "общий";
        general.type = "text";
        server->channels = makeList(std::vector<ChannelRecord> { general });
        s.servers = makeList(std::vector<ServerPtr> { server });
        // Counts are keyed by room id, not by user id. 150 is above what the badge prints and must
        // read "99+", 3 is printed as it is, and u3 has no key and so must show no badge.
        s.unreadCounts = makeMap(QMap<QString, int> { { "dm_u1_u4", 150 }, { "dm_u1_u2", 3 } });
        return s;
    }

    void saveShot(const QString& name) { saveWindowPicture(*m_window, QStringLiteral("dm_views"), name); }

private Q_SLOTS:
    void initTestCase()
    {
        // Requests to the loopback server must go there directly; a proxy configured on the
        // machine could otherwise take them.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(m_server.start());
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        // Clearing comes first, so scripts and recorded requests of the previous test cannot leak
        // into this one and the replies set below are the ones in force.
        m_server.clear();
        // Paths without a script of their own get an empty object, so a request the test does not
        // care about is not an error.
        m_server.setFallback(answer(200, "{}"));
        m_server.on("/api/messages", answer(200, R"({"messages":[],"has_more":false})"));
        const QJsonObject vera { { QStringLiteral("nickname"), QStringLiteral("Вера") },
            { QStringLiteral("badge"), QStringLiteral("partner") } };
        // The 150 ms delay holds the header in its loading state long enough for dmHeaderButtons()
        // to see the spinner before the buttons appear.
        m_server.on("/api/users/u2", answer(200, jsonBody(QJsonObject { { QStringLiteral("user"), vera } }), 150));
        // The friends view asks for the friend list when it shows: the fixture's list stays.
        m_server.on("/api/friends", answer(503, R"({"error":"down"})"));
        m_server.on("/api/friends/requests", answer(503, R"({"error":"down"})"));
        // The profile of u4 cannot be loaded, which failedProfileLeavesHeaderBare() relies on.
        m_server.on("/api/users/u4", answer(404, R"({"error":"not found"})"));
        m_client
            = std::make_unique<ClientRoot>(ClientConfig { QUrl(m_server.baseUrl()), m_dir.path(), nullptr, nullptr });
        // Applied before the screen is created, so the QML bindings find the home data on their
        // first evaluation.
        m_client->store()->apply(home());

        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath("qrc:/qt/qml");
        // Both context properties must be set before the component is created, since its bindings
        // look these names up while it is being built. The engine does not own the client, so the
        // client has to outlive it.
        m_engine->rootContext()->setContextProperty("Client", m_client.get());
        m_engine->rootContext()->setContextProperty("I18n", m_client->translator());
        QQmlComponent component(m_engine.get(), QUrl("qrc:/qt/qml/Vemra/frame/layout/MainScreen.qml"));
        // A qrc URL loads synchronously, so the component is either ready or failed by now and
        // needs no waiting.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_screen = qobject_cast<QQuickItem*>(component.create());
        QVERIFY2(m_screen, qPrintable(component.errorString()));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(1100, 700);
        m_screen->setParentItem(m_window->contentItem());
        // The root item does not follow the window, so it gets its size explicitly. The width
        // matters: 1100 gives the wide layout in which the call button shows its label.
        m_screen->setSize(QSizeF(1100, 700));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->requestActivate();
        // Without an active window no item gets active focus, and the search tests need it for
        // their focus check and for typed keys.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        // The order is the reverse of use: the screen goes while its window and engine still
        // exist, then the window, then the engine, and the client last because the context
        // properties point to it. Deleting a null screen is harmless, so this also works after
        // init() failed early.
        delete m_screen;
        // Reset so that a later init() failing before it creates a screen does not lead to a
        // second delete of the old one.
        m_screen = nullptr;
        m_window.reset();
        m_engine.reset();
        m_client.reset();
    }

    void homeListRowsBadgesAndOpening()
    {
        QTRY_COMPARE(rowsOnScreen(m_screen, "dmName").size(), 3);
        QStringList names;
        for (QQuickItem* n : rowsOnScreen(m_screen, "dmName"))
            names << n->property("text").toString();
        // Online first, then the latest conversation, the friend never written to last.
        QCOMPARE(names, (QStringList { "Вера", "Незнакомец", "Глеб" }));

        QQuickItem* vera = item("dm_u2");
        QQuickItem* stranger = item("dm_u4");
        QQuickItem* gleb = item("dm_u3");
        // One case for each source of the status line: a custom status, a partner who is no
        // friend, and an offline friend with a last-seen time.
        QCOMPARE(itemNamed(vera, "dmStatusLine")->property("text").toString(), QStringLiteral("на обеде"));
        QCOMPARE(itemNamed(stranger, "dmStatusLine")->property("text").toString(), QStringLiteral("не в друзьях"));
        QCOMPARE(itemNamed(gleb, "dmStatusLine")->property("text").toString(),
            QStringLiteral("не в сети · был(а) в сети 5 минут назад"));
        QCOMPARE(textsUnder(itemNamed(stranger, "dmUnreadBadge")), QStringList { "99+" });
        QCOMPARE(textsUnder(itemNamed(vera, "dmUnreadBadge")), QStringList { "3" });
        // The badge item exists even without unread messages and is merely hidden, so the check is
        // on visibility and not on null.
        QVERIFY(!itemNamed(gleb, "dmUnreadBadge")->isVisible());
        // A bold name goes with unread messages: u4 has 150, u3 none.
        QCOMPARE(itemNamed(stranger, "dmName")->property("font").value<QFont>().bold(), true);
        QCOMPARE(itemNamed(gleb, "dmName")->property("font").value<QFont>().bold(), false);
        // With entries the empty text is gone; the heading's search and the join button are there.
        QVERIFY(!item("dmListEmpty")->isVisible());
        QCOMPARE(item("dmSearchButton")->property("text").toString(), QStringLiteral("Поиск по личным сообщениям"));
        QVERIFY(item("joinByLinkButton")->isVisible());
        QVERIFY(!item("searchButton")->isVisible()); // the header's search belongs to a server

        // A click opens the conversation: the DM view with the partner in its header; the row is
        // then the active one and shows no badge.
        click(vera);
        // The store changes within the click itself, so it is compared without waiting; the view
        // follows later and is awaited.
        QCOMPARE(store()->state().activeRoom, QStringLiteral("dm_u1_u2"));
        QTRY_VERIFY(item("dmView"));
        // The row pointer was taken before the click, so this also depends on the list updating
        // the row in place instead of building a new one.
        QTRY_VERIFY(!itemNamed(vera, "dmUnreadBadge")->isVisible());
        QVERIFY(vera->property("highlighted").toBool());
        QCOMPARE(itemNamed(vera, "dmName")->property("font").value<QFont>().bold(), false);
        QTRY_COMPARE(item("partnerName")->property("text").toString(), QStringLiteral("Вера"));
        saveShot("dm_view_ru");
    }

    void hideChatAndItsReturn()
    {
        QTRY_VERIFY(item("dm_u4"));
        click(item("dm_u4"), Qt::RightButton);
        QQuickItem* hide = nullptr;
        // The lookup is repeated on each try and its result kept in hide. Being present is not
        // enough, as the menu entry must be visible before it can be clicked.
        QTRY_VERIFY((hide = item("hideChat")) && hide->isVisible());
        QCOMPARE(hide->property("text").toString(), QStringLiteral("Скрыть чат"));
        click(hide);
        // u4 is no friend, so the recent conversation was the sole reason for its row, and hiding
        // it removes the row.
        QTRY_VERIFY(!item("dm_u4"));
        QVERIFY(!store()->state().recentDms->contains("u4"));

        // A friend stays listed after hiding.
        click(item("dm_u2"), Qt::RightButton);
        QTRY_VERIFY((hide = item("hideChat")) && hide->isVisible());
        click(hide);
        QVERIFY(!store()->state().recentDms->contains("u2"));
        // Waiting for the row with QTRY would succeed at once, before the list had a chance to
        // react. The pause lets a wrong removal happen, so that the check below can catch it.
        QTest::qWait(50);
        QStringList listed;
        for (QQuickItem* n : rowsOnScreen(m_screen, "dmName"))
            listed << n->property("text").toString();
        // The message gathers what decides whether the row is shown: visible and total rows,
        // active server and room, number of friends, and visibility of the home list, with -1 when
        // that list is absent.
        QVERIFY2(item("dm_u2"),
            qPrintable(listed.join(u',')
                + QStringLiteral(" all=%1 server=%2 room=%3 friends=%4 home=%5")
                      .arg(itemsNamed(m_screen, "dmName").size())
                      .arg(store()->state().activeServerId, store()->state().activeRoom)
                      .arg(store()->state().friendProfiles->size())
                      .arg(item("homeList") ? item("homeList")->isVisible() : -1)));

        // A later message from the hidden partner brings the conversation back.
        store()->touchDm("dm_u1_u4", "Незнакомец");
        QTRY_VERIFY(item("dm_u4"));
    }

    void emptyListText()
    {
        // Replaces the whole state, so friends, recent conversations and servers of home() are
        // gone together.
        store()->apply(people({}, {}));
        QTRY_VERIFY(item("dmListEmpty")->isVisible());
        QCOMPARE(item("dmListEmpty")->property("text").toString(),
            QStringLiteral("Найдите пользователя в поиске и напишите ему — переписка появится здесь."));
        // itemsNamed counts hidden items too, so this also rules out rows left over but invisible.
        QVERIFY(itemsNamed(m_screen, "dmName").isEmpty());
        saveShot("dm_list_empty");
    }

    void dmHeaderButtons()
    {
        store()->openDM("dm_u1_u2");
        // While the profile is asked for: a spinner and "Загрузка...", no buttons yet.
        QTRY_VERIFY(item("dmView"));
        // Depends on the delayed reply for u2 set in init(); with an immediate one the loading
        // state could pass before it is seen.
        QTRY_VERIFY(item("dmLoading")->isVisible());
        QCOMPARE(textsUnder(item("dmLoading")), QStringList { "Загрузка..." });
        QVERIFY(!item("dmMuteButton")->isVisible());
        QTRY_VERIFY(item("partnerButton")->isVisible());
        QVERIFY(!item("dmLoading")->isVisible());
        // Exactly one request: opening the conversation must not fetch the same profile twice.
        QCOMPARE(m_server.requestsTo("/api/users/u2").size(), 1);
        QCOMPARE(item("partnerButton")->property("title").toString(), QStringLiteral("Открыть профиль"));
        QCOMPARE(item("partnerBadge")->property("badge").toString(), QStringLiteral("partner"));

        QQuickItem* bell = item("dmMuteButton");
        QVERIFY(bell->isVisible());
        QCOMPARE(bell->property("title").toString(), QStringLiteral("Отключить уведомления"));
        click(bell);
        QVERIFY(store()->state().mutedRooms->value("dm_u1_u2"));
        // The title names what the next click will do, so it flips as soon as the room is muted.
        QCOMPARE(bell->property("title").toString(), QStringLiteral("Включить уведомления"));

        QQuickItem* call = item("callButton");
        QVERIFY(call->isVisible());
        QVERIFY(call->isEnabled());
        QCOMPARE(call->property("title").toString(), QStringLiteral("Позвонить"));
        QCOMPARE(item("callLabel")->property("text").toString(), QStringLiteral("Позвонить"));
        QVERIFY(item("callLabel")->isVisible()); // a wide layout shows the label
        // Searches the QObject tree below the screen by object name, as the view model is not an
        // item that itemNamed could find.
        auto* model = m_screen->findChild<dms::DmViewModel*>("dmViewModel");
        QVERIFY(model);
        QSignalSpy wanted(model, &dms::DmViewModel::callRequested);
        click(call);
        QCOMPARE(wanted.size(), 1);
        // First argument of the first emission: the signal carries the room id, not the partner's
        // id.
        QCOMPARE(wanted.front().front().toString(), QStringLiteral("dm_u1_u2"));

        // A call is simulated by editing a copy of the state and applying it, so the button's look
        // is tested without any real call.
        AppState inCall = store()->state();
        inCall.activeCallDm = "dm_u1_u2";
        store()->apply(inCall);
        QVERIFY(!call->isEnabled());
        QCOMPARE(call->property("title").toString(), QStringLiteral("Вы уже в звонке"));
        QCOMPARE(item("callLabel")->property("text").toString(), QStringLiteral("В звонке"));
        saveShot("dm_view_in_call");

        // Copied from the current state, so the call is still marked as active; the setting must
        // hide the button even then.
        AppState hidden = store()->state();
        hidden.showCallButton = false;
        store()->apply(hidden);
        QVERIFY(!call->isVisible());

        click(item("partnerButton"));
        QCOMPARE(store()->state().viewProfileId, QStringLiteral("u2"));
    }

    void failedProfileLeavesHeaderBare()
    {
        store()->openDM("dm_u1_u4");
        QTRY_VERIFY(item("dmView"));
        // The request has to be seen first. Otherwise the next check could pass before loading had
        // even begun, and the bare header would prove nothing about a failed profile.
        QTRY_COMPARE(m_server.requestsTo("/api/users/u4").size(), 1);
        QTRY_VERIFY(!item("dmLoading")->isVisible());
        QVERIFY(!item("partnerButton")->isVisible());
        QVERIFY(!item("dmMuteButton")->isVisible());
        QVERIFY(!item("callButton")->isVisible());
        QVERIFY(item("chatView")->isVisible()); // the chat still works
    }

    void searchStatesAndShortQueries()
    {
        m_server.on("/api/search", answer(200, R"({"results":[]})"));
        QTRY_VERIFY(item("dmSearchButton"));
        click(item("dmSearchButton"));
        QQuickItem* field = nullptr;
        // The dialog must focus its field by itself, since type() sends keys to whatever holds the
        // focus and nothing clicks the field here.
        QTRY_VERIFY((field = item("searchField")) && field->hasActiveFocus());
        QCOMPARE(item("searchTitle")->property("text").toString(), QStringLiteral("Поиск сообщений"));
        // At home the scope starts in the DMs.
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Поиск по личным сообщениям…"));
        QCOMPARE(textsUnder(item("searchState")), QStringList { "Введите минимум 2 символа" });

        type(QStringLiteral("п"));
        QCOMPARE(textsUnder(item("searchState")), QStringList { "Введите минимум 2 символа" });
        // Has to outlast the pause between typing and sending; a shorter wait would find no
        // request even if one were on its way.
        QTest::qWait(600);
        QVERIFY(searches().isEmpty()); // one character never reaches the service

        type(QStringLiteral("р"));
        // The second character reaches the minimum, so the text switches to searching immediately,
        // although the request is still held back by the pause.
        QCOMPARE(textsUnder(item("searchState")), QStringList { "Поиск…" });
        QVERIFY(searches().isEmpty()); // not before the pause
        QTRY_COMPARE(searches().size(), 1);
        // The server records the raw request target, where the Cyrillic query is percent-encoded,
        // so it is parsed as a URL and fully decoded before comparing.
        const QUrlQuery sent(QUrl(QString::fromLatin1(searches().front().target)).query());
        QCOMPARE(sent.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("пр"));
        QVERIFY(!sent.hasQueryItem("server_id"));
        QTRY_COMPARE(
            textsUnder(item("searchState")), (QStringList { "Ничего не найдено", "Попробуйте другой запрос" }));

        // Escape in the field closes the dialog, and it comes back empty.
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!item("searchField"));
        click(item("dmSearchButton"));
        QTRY_VERIFY(item("searchField"));
        QCOMPARE(item("searchField")->property("text").toString(), QString());
    }

    void searchResultsScopeAndChoosing()
    {
        // Date and time without a zone mean local time, so the expected "05.03 09:07" holds in
        // whatever time zone the test runs.
        const qint64 at = QDateTime(QDate(2026, 3, 5), QTime(9, 7)).toMSecsSinceEpoch();
        // One hit for each kind of destination: a DM, a channel of a known server, a channel no
        // known server has, and a forum post with a channel name but no server. The tests below
        // address the rows by this order.
        const QJsonArray results { result("m1", "dm_u1_u2", "Вера", "привет\nкак дела", at),
            result("m2", "c1", "Глеб", "привет всем", at, "Клуб", "общий"),
            result("m3", "c9", "Ира", "привет из прошлого", at, "Ушедший", "старый"),
            result("m4", "post1", "Ира", "привет с форума", at, nullptr, "тема") };
        m_server.on("/api/search", answer(200, jsonBody(QJsonObject { { QStringLiteral("results"), results } })));
        // With a server active the header's search is shown and the dialog starts in server scope.
        // The check after the two failed choices expects c1 to be the open room still.
        store()->setActiveServer("s1");
        QTRY_VERIFY(item("searchButton")->isVisible());
        QCOMPARE(item("searchButton")->property("text").toString(), QStringLiteral("Поиск сообщений"));
        click(item("searchButton"));
        QTRY_VERIFY(item("searchField"));
        QCOMPARE(item("searchField")->property("placeholderText").toString(),
            QStringLiteral("Поиск по сообщениям сервера…"));
        type(QStringLiteral("привет"));
        QTRY_COMPARE(rowsOnScreen(m_window->contentItem(), "searchResult").size(), 4);
        // Typing six characters asked once, after the last one, for the active server.
        QCOMPARE(searches().size(), 1);
        QCOMPARE(QUrlQuery(QUrl(QString::fromLatin1(searches().front().target)).query()).queryItemValue("server_id"),
            QStringLiteral("s1"));

        const QList<QQuickItem*> rows = rowsOnScreen(m_window->contentItem(), "searchResult");
        const auto shown = [](QQuickItem* row, const char* name) {
            return itemNamed(row, QString::fromLatin1(name))->property("text").toString();
        };
        QCOMPARE(shown(rows[0], "resultName"), QStringLiteral("Вера"));
        QCOMPARE(shown(rows[0], "resultTime"), QStringLiteral("05.03 09:07"));
        // The line break of the message is shown as a blank, keeping the preview on one line.
        QCOMPARE(shown(rows[0], "resultText"), QStringLiteral("привет как дела"));
        QCOMPARE(shown(rows[0], "resultPlace"), QStringLiteral("Личные сообщения"));
        QCOMPARE(itemNamed(rows[1], "resultPlace")->property("text").toString(), QStringLiteral("Клуб / #общий"));
        QCOMPARE(itemNamed(rows[3], "resultPlace")->property("text").toString(), QStringLiteral("#тема"));
        saveShot("search_results_ru");

        // Another scope asks again, without the server.
        click(item("scope_dm"));
        // The old results must give way to the searching text at once, not when the new reply
        // arrives.
        QCOMPARE(textsUnder(item("searchState")), QStringList { "Поиск…" });
        QTRY_COMPARE(searches().size(), 2);
        QVERIFY(!QUrlQuery(QUrl(QString::fromLatin1(searches().back().target)).query()).hasQueryItem("server_id"));
        QTRY_COMPARE(rowsOnScreen(m_window->contentItem(), "searchResult").size(), 4);

        // A server the user left: a toast, the dialog stays; a forum post likewise.
        click(rowsOnScreen(m_window->contentItem(), "searchResult")[2]);
        QCOMPARE(store()->state().toasts->size(), 1u);
        QCOMPARE(store()->state().toasts->back().text, QStringLiteral("Сервер больше недоступен"));
        QCOMPARE(store()->state().toasts->back().type, QStringLiteral("error"));
        QVERIFY(item("searchField"));
        // A result that cannot be opened must leave no id behind, or a later chat would try to
        // scroll to it.
        QVERIFY(store()->state().pendingScrollTo.isEmpty());
        click(rowsOnScreen(m_window->contentItem(), "searchResult")[3]);
        QCOMPARE(store()->state().toasts->size(), 2u);
        QCOMPARE(store()->state().activeRoom, QStringLiteral("c1"));

        // A DM result opens the home view with that conversation and closes the dialog; the id
        // waits for the chat to draw the message.
        click(rowsOnScreen(m_window->contentItem(), "searchResult")[0]);
        // An empty server id means the home view, so choosing a DM from within a server also
        // leaves that server.
        QCOMPARE(store()->state().activeServerId, QString());
        QCOMPARE(store()->state().activeRoom, QStringLiteral("dm_u1_u2"));
        QCOMPARE(store()->state().pendingScrollTo, QStringLiteral("m1"));
        QTRY_VERIFY(!item("searchField"));
        QTRY_VERIFY(item("dmView"));
        QTest::qWait(100);
        QCOMPARE(store()->state().pendingScrollTo, QStringLiteral("m1")); // the history came back empty

        // A channel result opens its server and room.
        click(item("dmSearchButton"));
        QTRY_VERIFY(item("searchField"));
        type(QStringLiteral("привет"));
        QTRY_COMPARE(rowsOnScreen(m_window->contentItem(), "searchResult").size(), 4);
        click(rowsOnScreen(m_window->contentItem(), "searchResult")[1]);
        QCOMPARE(store()->state().activeServerId, QStringLiteral("s1"));
        QCOMPARE(store()->state().activeRoom, QStringLiteral("c1"));
        // The id of the new choice replaces m1, which was still waiting because its message never
        // got drawn.
        QCOMPARE(store()->state().pendingScrollTo, QStringLiteral("m2"));
        QTRY_VERIFY(!item("searchField"));
    }

    // A jump into a conversation whose older messages are held: the list ends near the message,
    // not at the bottom, and the message is highlighted once drawn.
    void jumpToAHeldMessage()
    {
        // With no history reply, the jump has to work from the messages already held in the store,
        // and no late reply can alter the list.
        m_server.on("/api/messages", answer(200, {}, 0, true)); // history never answers
        AppState state = store()->state();
        std::vector<MessagePtr> held;
        // Eighty messages a minute apart: h0 is 80 minutes old, h79 one minute. Even numbers come
        // from u2 and odd ones from u1, so the target h10 is the partner's, 70 minutes old and far
        // above the end of the list.
        for (int i = 0; i < 80; ++i) {
            auto m = std::make_shared<MessageRecord>();
            m->id = QStringLiteral("h%1").arg(i);
            m->userId = i % 2 ? QStringLiteral("u1") : QStringLiteral("u2");
            m->name = i % 2 ? QStringLiteral("Me") : QStringLiteral("Вера");
            m->isSelf = i % 2;
            m->channelId = "dm_u1_u2";
            m->text = QStringLiteral("сообщение %1").arg(i);
            m->timestamp = kViewsNow - (80 - i) * 60'000;
            held.push_back(m);
        }
        state.messages = makeList(std::move(held));
        store()->apply(state);
        store()->openDM("dm_u1_u2");
        // Set after the room is opened, in the same order as a chosen search result would need:
        // the view first draws the room and then finds the id waiting.
        store()->setPendingScrollTo("h10");
        QTRY_VERIFY(item("dmView"));
        QTRY_COMPARE(item("chatView")->property("highlightedId").toString(), QStringLiteral("h10"));
        // Once the message is highlighted the id is used up, so the same jump does not run again.
        QCOMPARE(store()->state().pendingScrollTo, QString());
        QQuickItem* list = item("messageList");
        QTest::qWait(500); // the scroll animation and any later move to the end have run
        // Null is possible here: a list view keeps delegates near its visible part, so a list
        // resting at the bottom may have none for h10.
        QQuickItem* target = item("msg-h10");
        const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        // Both rectangles are in scene coordinates, since the row moves with the list's content.
        // Any overlap counts, so a partly visible message is enough.
        const bool inView = target && target->isVisible()
            && shown.intersects(target->mapRectToScene(QRectF(0, 0, target->width(), target->height())));
        // The move to the end that opening the room asked for must not undo the jump.
        QVERIFY2(inView,
            qPrintable(QStringLiteral("list %1 contentY %2 contentHeight %3 originY %4 target %5")
                           .arg(list->height())
                           .arg(list->property("contentY").toReal())
                           .arg(list->property("contentHeight").toReal())
                           .arg(list->property("originY").toReal())
                           .arg(target ? target->y() : -1)));
        saveShot("dm_jump_to_message");
    }

    void englishDialog()
    {
        // The language changes after the screen was built, so the texts must follow it without the
        // QML being loaded again.
        m_client->setLanguage("en");
        QTRY_VERIFY(item("dmSearchButton"));
        QCOMPARE(item("dmSearchButton")->property("text").toString(), QStringLiteral("Search Direct Messages"));
        click(item("dmSearchButton"));
        QTRY_VERIFY(item("searchField"));
        QCOMPARE(textsUnder(item("searchState")), QStringList { "Type at least 2 characters" });
        saveShot("search_empty_en");
    }
};

VEMRA_TEST_MAIN(DmViewsTest)
#include "tst_dm_views.moc"
