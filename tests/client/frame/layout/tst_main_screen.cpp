// The main screen loaded offscreen over a client whose store holds a small fixture: what the rail,
// the sidebar and the content area show, and what a click on a channel selects.

#include "frame/client_root.h"
#include "quick_items.h"
#include "state/app_store.h"
#include "state_fixtures.h"
#include "test_main.h"
#include "views_plugin.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;

namespace {

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The text of the first Text item under `root` (itself included).
QString textUnder(QQuickItem* root)
{
    if (!root)
        return {};
    if (isTextItem(root))
        return root->property("text").toString();
    const auto children = root->childItems();
    for (QQuickItem* child : children) {
        const QString text = textUnder(child);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

ChannelRecord channel(const char* id, const char* name, const char* type, const char* writeRole = "")
{
    ChannelRecord c;
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    c.type = QString::fromUtf8(type);
    c.writeRole = QString::fromUtf8(writeRole);
    return c;
}

ServerPtr makeServer(const char* id, const char* name, std::vector<ChannelRecord> channels)
{
    auto s = std::make_shared<ServerRecord>();
    s->id = QString::fromUtf8(id);
    s->name = QString::fromUtf8(name);
    s->channels = makeList(std::move(channels));
    return s;
}

} // namespace

class TestMainScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void railShowsServersAndBadges();
    void sidebarShowsChannelsLocksAndBadges();
    void clickingAChannelOpensIt();
    void homeAndChooseChannel();
    void profileClosesOnEscape();
    void homeButtonCountsWaitingDmsAndRequests();

private:
    QQuickItem* item(const QString& name) { return findItem(m_screen, name); }
    void click(QQuickItem* target);

    QTemporaryDir m_dir;
    std::unique_ptr<ClientRoot> m_client;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem* m_screen = nullptr;
};

void TestMainScreen::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No service runs: the client is never started, only its store is used.
    m_client
        = std::make_unique<ClientRoot>(ClientConfig { QUrl("http://127.0.0.1:9"), m_dir.path(), nullptr, nullptr });

    AppState s;
    s.currentUser = user(QStringLiteral("u1"));
    s.servers = servers({
        makeServer("s1", "Клуб",
            { channel("c1", "общий", "text"), channel("c2", "новости", "text", "moderator"),
                channel("v1", "Голосовой", "voice"), channel("f1", "обсуждения", "forum"),
                channel("c4", "мемы", "text") }),
        makeServer("s2", "Пусто", {}),
        makeServer("s3", "Игры", { channel("c3", "чат", "text") }),
    });
    s.unreadCounts = makeMap(QMap<QString, int> { { "c1", 7 }, { "c4", 150 }, { "c3", 12 } });
    m_client->store()->apply(s);
    m_client->store()->setActiveServer(QStringLiteral("s1")); // opens c1

    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath("qrc:/qt/qml");
    m_engine->rootContext()->setContextProperty("Client", m_client.get());
    m_engine->rootContext()->setContextProperty("I18n", m_client->translator());
    QQmlComponent component(m_engine.get(), QUrl("qrc:/qt/qml/Vemra/frame/layout/MainScreen.qml"));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    m_screen = qobject_cast<QQuickItem*>(component.create());
    QVERIFY2(m_screen, qPrintable(component.errorString()));

    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(1200, 760);
    m_screen->setParentItem(m_window->contentItem());
    m_screen->setSize(QSizeF(1200, 760));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestMainScreen::cleanupTestCase()
{
    delete m_screen;
    m_window.reset();
    m_engine.reset();
    m_client.reset();
}

void TestMainScreen::click(QQuickItem* target)
{
    clickItem(*m_window, target);
}

void TestMainScreen::railShowsServersAndBadges()
{
    QQuickItem* rail = item("serverRail");
    QVERIFY(rail);
    QCOMPARE(rail->width(), 72.0); // a wide window

    for (const char* id : { "s1", "s2", "s3" })
        QTRY_VERIFY2(item(QStringLiteral("serverTile_") + QLatin1String(id)), id);
    QQuickItem* active = item("serverTile_s1");
    QQuickItem* other = item("serverTile_s3");
    QVERIFY(active->property("active").toBool());
    QCOMPARE(findItem(active, "activeBar")->height(), 40.0);
    QVERIFY(!findItem(other, "activeBar")->isVisible());

    // The active server shows no unread badge; another one "9+" for twelve.
    QVERIFY(!findItem(active, "unreadBadge")->isVisible());
    QQuickItem* badge = findItem(other, "unreadBadge");
    QVERIFY(badge->isVisible());
    QCOMPARE(textUnder(badge), QStringLiteral("9+"));
    QCOMPARE(other->property("tooltip").toString(), QStringLiteral("Игры — 12 непрочитанных"));

    QVERIFY(!item("homeButton")->property("highlighted").toBool());
    QCOMPARE(item("invitesButton")->property("title").toString(), QStringLiteral("Приглашения в серверы"));
}

void TestMainScreen::sidebarShowsChannelsLocksAndBadges()
{
    QCOMPARE(item("sidebarTitle")->property("text").toString(), QStringLiteral("Клуб"));
    QCOMPARE(item("channelSidebar")->width(), 288.0);

    const QList<std::pair<QString, QString>> names { { "c1", "общий" }, { "c2", "новости" }, { "v1", "Голосовой" },
        { "f1", "обсуждения" } };
    for (const auto& [id, name] : names) {
        QQuickItem* row = item("channel_" + id);
        QVERIFY2(row && row->isVisible(), qPrintable(id));
        QCOMPARE(findItem(row, "channelName")->property("text").toString(), name);
    }

    // A member cannot write where moderators are required.
    QVERIFY(findItem(item("channel_c2"), "lockMark")->isVisible());
    QVERIFY(!findItem(item("channel_c1"), "lockMark")->isVisible());

    // The open channel shows no count, another "99+" for 150; the forum section shows because the
    // server has a forum.
    QVERIFY(item("channel_c1")->property("highlighted").toBool());
    QVERIFY(!findItem(item("channel_c1"), "unreadBadge")->isVisible());
    QQuickItem* badge = findItem(item("channel_c4"), "unreadBadge");
    QVERIFY(badge->isVisible());
    QCOMPARE(textUnder(badge), QStringLiteral("99+"));
    QVERIFY(item("channel_c4")->property("emphasised").toBool());
    QVERIFY(!item("channel_c2")->property("emphasised").toBool());
    QVERIFY(item("forumSection")->isVisible());

    // Section titles in the order text, voice, forum.
    QQuickItem* text = item("textSection");
    QQuickItem* voice = item("voiceSection");
    QQuickItem* forum = item("forumSection");
    QVERIFY(text->y() < voice->y() && voice->y() < forum->y());
    QCOMPARE(findItem(text, "sectionTitle")->property("text").toString(), QStringLiteral("ТЕКСТОВЫЕ КАНАЛЫ"));

    // Folding a section hides its rows.
    click(findItem(voice, "sectionHeader"));
    QTRY_VERIFY(!item("channel_v1")->isVisible());
    click(findItem(voice, "sectionHeader"));
    QTRY_VERIFY(item("channel_v1")->isVisible());

    QCOMPARE(item("userName")->property("text").toString(), QStringLiteral("Me"));
    QCOMPARE(item("signOutButton")->property("text").toString(), QStringLiteral("Выйти"));
}

void TestMainScreen::clickingAChannelOpensIt()
{
    QTRY_VERIFY(item("textChannelView"));
    QCOMPARE(item("textChannelView")->property("channelId").toString(), QStringLiteral("c1"));

    click(item("channel_c2"));
    QCOMPARE(m_client->store()->state().activeRoom, QStringLiteral("c2"));
    QTRY_VERIFY(item("channel_c2")->property("highlighted").toBool());
    QVERIFY(!item("channel_c1")->property("highlighted").toBool());
    QTRY_COMPARE(item("textChannelView") ? item("textChannelView")->property("channelId").toString() : QString(),
        QStringLiteral("c2"));

    // Another server's tile selects that server and its first text channel.
    click(item("serverTile_s3"));
    QCOMPARE(m_client->store()->state().activeServerId, QStringLiteral("s3"));
    QTRY_COMPARE(item("sidebarTitle")->property("text").toString(), QStringLiteral("Игры"));
    QTRY_COMPARE(item("textChannelView") ? item("textChannelView")->property("channelId").toString() : QString(),
        QStringLiteral("c3"));
    // A member of a server without forums sees no forum section.
    QVERIFY(!item("forumSection")->isVisible());
}

void TestMainScreen::homeAndChooseChannel()
{
    click(item("serverTile_s2"));
    QCOMPARE(m_client->store()->state().activeServerId, QStringLiteral("s2"));
    QTRY_VERIFY(item("chooseChannel"));
    QCOMPARE(textUnder(item("chooseChannel")), QStringLiteral("Выбери канал"));
    QTRY_VERIFY(item("memberListPlace")->isVisible());

    click(item("homeButton"));
    QCOMPARE(m_client->store()->state().activeServerId, QString());
    QTRY_COMPARE(item("sidebarTitle")->property("text").toString(), QStringLiteral("Личные сообщения"));
    QTRY_VERIFY(item("friendsView"));
    QCOMPARE(textUnder(item("friendsView")), QStringLiteral("Друзья"));
    QVERIFY(item("homeButton")->property("highlighted").toBool());
    QVERIFY(item("friendsButton")->isVisible());
    QVERIFY(!item("textSection")->isVisible());
    // No member list without a server; it showed while one was active.
    QVERIFY(!item("memberListPlace")->isVisible());
}

// Escape closes the profile shown over the content (the profile takes the keyboard when it opens).
// With the user menu open above it, the first Escape closes the menu and the second the profile.
void TestMainScreen::profileClosesOnEscape()
{
    // The user menu as the root view places it, above the main screen.
    QQmlComponent menuComponent(m_engine.get());
    menuComponent.setData("import QtQuick\nimport Vemra\nUserMenu { anchors.fill: parent }", QUrl());
    std::unique_ptr<QQuickItem> menuLayer(qobject_cast<QQuickItem*>(menuComponent.create()));
    QVERIFY2(menuLayer, qPrintable(menuComponent.errorString()));
    menuLayer->setParentItem(m_window->contentItem());
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

    m_client->store()->setViewProfileId(QStringLiteral("u2"));
    QTRY_VERIFY(item("profileView"));
    QTRY_VERIFY(item("profileView")->hasActiveFocus());

    // A right click on a person anywhere asks for the user menu through ProfileOverlays.
    QQmlComponent askComponent(m_engine.get());
    askComponent.setData("import QtQml\nimport Vemra\nQtObject { function ask() { "
                         "ProfileOverlays.openUserMenu({ userId: \"u2\", name: \"bob\" }, 600, 300) } }",
        QUrl());
    std::unique_ptr<QObject> asker(askComponent.create());
    QVERIFY2(asker, qPrintable(askComponent.errorString()));
    QMetaObject::invokeMethod(asker.get(), "ask");
    QQuickItem* menu = findItem(menuLayer.get(), QStringLiteral("userMenu"));
    QTRY_VERIFY(menu->isVisible());

    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(m_client->store()->state().viewProfileId, QStringLiteral("u2"));
    QTRY_VERIFY(item("profileView")->hasActiveFocus());

    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QCOMPARE(m_client->store()->state().viewProfileId, QString());
    QTRY_VERIFY(!item("profileView"));
}

// Inside a server the home button shows what waits at home: unread DMs and friend requests.
void TestMainScreen::homeButtonCountsWaitingDmsAndRequests()
{
    m_client->store()->setActiveServer(QStringLiteral("s1"));
    QQuickItem* badge = findItem(item("homeButton"), "badge");
    QVERIFY(badge);
    QVERIFY(!badge->isVisible());
    AppState next = m_client->store()->state();
    RecentDmEntry bob;
    bob.id = QStringLiteral("u2");
    next.recentDms = makeMap(QMap<QString, RecentDmEntry> { { bob.id, bob } });
    next.unreadCounts = makeMap(QMap<QString, int> { { "dm_u1_u2", 2 }, { "c4", 150 } });
    FriendRequestEntry request;
    request.id = QStringLiteral("u3");
    next.friendRequests = makeList(std::vector<FriendRequestEntry> { request });
    m_client->store()->apply(next);
    QTRY_VERIFY(badge->isVisible());
    QCOMPARE(textUnder(badge), QStringLiteral("3"));
    QTRY_VERIFY(!item("friendsView")); // the picture after the content area's change
    QTest::mouseMove(m_window.get(), QPoint(700, 400));
    QVERIFY(nextFrame(*m_window));
    saveWindowPicture(*m_window, QStringLiteral("main_screen"), QStringLiteral("home_badge"));
}

VEMRA_TEST_MAIN(TestMainScreen)
#include "tst_main_screen.moc"
