// The voice status bar and the sidebar's voice channels, in the main screen offscreen: nothing of
// the bar (and no animation) without a room, the people of each voice channel under its row, a
// click on a voice channel joining it, the bar's names, its buttons turning red, leaving; a call
// named by its other party. Pictures of the joined sidebar are saved for a person to look at.

#include "frame/client_root.h"
#include "quick_items.h"
#include "state/app_store.h"
#include "state_fixtures.h"
#include "test_main.h"
#include "views_plugin.h"
#include "voice/voice_state.h"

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

// Icons are pictures loaded off the GUI thread: a picture is taken once every one under `root` is in.
bool picturesLoaded(QQuickItem* root)
{
    // A missing item counts as loaded, so a caller must first wait until the item exists, or its
    // wait for pictures ends at once.
    if (!root)
        return true;
    const QVariant status = root->property("status");
    // Hidden images are skipped because they are not in the picture. A visible one with no source
    // or a failed load never becomes ready, so the caller's wait runs out and the test fails.
    if (root->inherits("QQuickImage") && root->isVisible() && status.toInt() != 1 /* Image.Ready */)
        return false;
    const auto children = root->childItems();
    // An item without children passes, since all_of is true for an empty range. The search stops
    // at the first image that is not in.
    return std::all_of(children.begin(), children.end(), [](QQuickItem* c) { return picturesLoaded(c); });
}

} // namespace

// All cases share one client, screen and store, and run in declaration order, so each starts from
// what the one before left. Clicks and store updates change the state, and the screen follows.
// What may follow later is awaited with the QTRY macros. The case without a room has to come
// before any that joins one.
class TestVoiceBar : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<ClientRoot> m_client;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Owned by this class: its parent item in the window is only a visual parent and does not
    // delete it.
    QQuickItem* m_screen = nullptr;

    // Looks the item up afresh on every call and gives null when it is not there. Items such as
    // the bar come and go with the state, so a pointer to one should not be kept across a join or
    // leave.
    QQuickItem* item(const QString& name) { return itemNamed(m_screen, name); }
    AppStore& store() { return *m_client->store(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // No service answers here: the voice socket's openings fail and are retried, which is all.
        m_client = std::make_unique<ClientRoot>(
            ClientConfig { QUrl(QStringLiteral("http://127.0.0.1:9")), m_dir.path(), nullptr, nullptr });
        AppState s;
        s.currentUser = user(QStringLiteral("u1"));
        auto club = std::make_shared<ServerRecord>();
        club->id = QStringLiteral("s1");
        club->name = QStringLiteral("Клуб");
        ChannelRecord text { QStringLiteral("c1"), QStringLiteral("общий"), QStringLiteral("text") };
        ChannelRecord lounge { QStringLiteral("v1"), QStringLiteral("Гостиная"), QStringLiteral("voice") };
        // Nobody enters this channel, which gives the bare row height to compare with.
        ChannelRecord quiet { QStringLiteral("v2"), QStringLiteral("Тихая"), QStringLiteral("voice") };
        club->channels = makeList(std::vector<ChannelRecord> { text, lounge, quiet });
        s.servers = servers({ club });
        // The only profile in the store. A call with u2 takes its name from here, while u9 in the
        // last case has none.
        FriendProfile boris;
        boris.id = QStringLiteral("u2");
        boris.name = QStringLiteral("Борис");
        s.friendProfiles = makeList(std::vector<FriendProfile> { boris });
        // The servers must be in the store before one is made active, and both steps come before
        // the screen is loaded, so its first bindings already see the full state.
        store().apply(s);
        store().setActiveServer(QStringLiteral("s1"));

        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Both names must be in the context before the screen is created, because its bindings
        // look them up at that moment.
        m_engine->rootContext()->setContextProperty(QStringLiteral("Client"), m_client.get());
        m_engine->rootContext()->setContextProperty(QStringLiteral("I18n"), m_client->translator());
        QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Vemra/frame/layout/MainScreen.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_screen = qobject_cast<QQuickItem*>(component.create());
        QVERIFY2(m_screen, qPrintable(component.errorString()));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(1000, 640);
        // An item made by a component belongs to no window until it gets a parent item there. The
        // parent does not stretch it, so the size is set as well.
        m_screen->setParentItem(m_window->contentItem());
        m_screen->setSize(QSizeF(1000, 640));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase()
    {
        // The order matters: the screen goes while the engine and client its bindings use still
        // exist, and the client goes last because the engine's context holds plain pointers to it.
        delete m_screen;
        m_window.reset();
        m_engine.reset();
        m_client.reset();
    }

    void withoutARoomThereIsNoBarAndNothingMoves()
    {
        // The row proves that the screen is built, so an item not found below is really absent and
        // not merely late.
        QVERIFY(item(QStringLiteral("channel_v1")));
        // The place for the bar exists even without a room and is just hidden, while the bar
        // inside it is not created at all.
        QVERIFY(!item(QStringLiteral("voiceStatusPlace"))->isVisible());
        QVERIFY(!item(QStringLiteral("voiceStatusBar")));
        QVERIFY(!item(QStringLiteral("voiceLiveDot"))); // its animation does not exist either
        QVERIFY(!m_client->voice()->isRunning());
        QVERIFY(!m_client->voice()->socket());
    }

    void voiceChannelsListWhoIsInThem()
    {
        // The store calls the given function with its current state and these arguments. u3 enters
        // before u2, so the order checked below cannot be the order of arrival.
        store().update(updateGlobalVoiceState, QStringLiteral("u3"), QStringLiteral("v1"), QStringLiteral("Вера"),
            QStringLiteral("https://127.0.0.1/v.png"), std::optional<QString>());
        store().update(updateGlobalVoiceState, QStringLiteral("u2"), QStringLiteral("v1"), QStringLiteral("Борис"),
            QStringLiteral("https://127.0.0.1/b.png"), std::optional<QString>());
        QQuickItem* row = item(QStringLiteral("channel_v1"));
        QTRY_VERIFY(itemNamed(row, QStringLiteral("voicePerson_u2")));
        QVERIFY(itemNamed(row, QStringLiteral("voicePerson_u3"))->isVisible());
        // A row is 34 high and grows by 28 for each person: 90 with two people, 62 once one has
        // left.
        QCOMPARE(row->height(), 34.0 + 2 * 28);
        // In name order, once the column has placed them.
        QVERIFY(nextFrame(*m_window));
        QVERIFY(itemNamed(row, QStringLiteral("voicePerson_u2"))->y()
            < itemNamed(row, QStringLiteral("voicePerson_u3"))->y());
        QCOMPARE(item(QStringLiteral("channel_v2"))->height(), 34.0);

        // An empty room id takes the person out of voice.
        store().update(
            updateGlobalVoiceState, QStringLiteral("u3"), QString(), QString(), QString(), std::optional<QString>());
        QTRY_VERIFY(!itemNamed(row, QStringLiteral("voicePerson_u3")));
        QTRY_COMPARE(row->height(), 34.0 + 28);
    }

    // A right click on someone under a voice channel opens the user menu on that person.
    void aRightClickOnSomeoneInAChannelOpensTheUserMenu()
    {
        // Puts u2 in the channel again, so this case does not lean on the one before.
        store().update(updateGlobalVoiceState, QStringLiteral("u2"), QStringLiteral("v1"), QStringLiteral("Борис"),
            QString(), std::optional<QString>());
        QQmlComponent component(m_engine.get());
        // The menu is not part of the main screen, so the case makes its own and lays it over the
        // whole window. It is deleted when the case ends.
        component.setData("import QtQuick\nimport Vemra\nUserMenu { }", QUrl());
        std::unique_ptr<QQuickItem> menu(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(menu, qPrintable(component.errorString()));
        menu->setParentItem(m_window->contentItem());
        menu->setSize(m_window->size());
        QQuickItem* person = nullptr;
        // QTRY_VERIFY evaluates the assignment again on each attempt, so person holds the item
        // once it is found.
        QTRY_VERIFY((person = itemNamed(item(QStringLiteral("channel_v1")), QStringLiteral("voicePerson_u2"))));
        clickItem(*m_window, person, Qt::RightButton);
        QTRY_VERIFY(itemNamed(menu.get(), QStringLiteral("userMenu"))->isVisible());
        QVERIFY(shownTexts(itemNamed(menu.get(), QStringLiteral("userMenuHeader"))).contains(QStringLiteral("Борис")));
        QVERIFY(!store().state().voiceConnection); // a right click joins nothing
    }

    void clickingAVoiceChannelJoinsItAndTheBarDrivesTheRoom()
    {
        clickItem(*m_window, item(QStringLiteral("channel_v1")));
        // Checked without waiting: the click changes the store before it returns, while the bar
        // below appears later. It also guards the dereference in the next line.
        QVERIFY(store().state().voiceConnection);
        QCOMPARE(store().state().voiceConnection->roomId, QStringLiteral("v1"));
        QCOMPARE(store().state().activeRoom, QStringLiteral("v1"));
        QVERIFY(m_client->voice()->isRunning());

        QTRY_VERIFY(item(QStringLiteral("voiceStatusBar")));
        QCOMPARE(item(QStringLiteral("voiceStatusTitle"))->property("text").toString(), QStringLiteral("Гостиная"));
        QCOMPARE(item(QStringLiteral("voiceStatusSubtitle"))->property("text").toString(),
            QStringLiteral("на сервере Клуб"));
        QVERIFY(item(QStringLiteral("voiceLiveDot")));

        QQuickItem* mic = item(QStringLiteral("voiceMicButton"));
        QQuickItem* deafen = item(QStringLiteral("voiceDeafenButton"));
        QCOMPARE(mic->property("text").toString(), QStringLiteral("Выключить микрофон"));
        // "on" marks the red state, which means muted, not that the microphone works. The button's
        // text names what the next click will do.
        QVERIFY(!mic->property("on").toBool());
        QTRY_VERIFY(picturesLoaded(item(QStringLiteral("voiceStatusBar"))));
        saveWindowPicture(*m_window, QStringLiteral("voice_bar"), QStringLiteral("joined"));

        clickItem(*m_window, mic);
        QTRY_VERIFY(store().state().micMuted);
        QTRY_VERIFY(mic->property("on").toBool());
        QCOMPARE(mic->property("text").toString(), QStringLiteral("Включить микрофон"));
        clickItem(*m_window, deafen);
        QTRY_VERIFY(store().state().deafened);
        QTRY_VERIFY(deafen->property("on").toBool());
        QCOMPARE(deafen->property("text").toString(), QStringLiteral("Включить звук"));
        QTRY_VERIFY(picturesLoaded(item(QStringLiteral("voiceStatusBar"))));
        saveWindowPicture(*m_window, QStringLiteral("voice_bar"), QStringLiteral("muted_and_deafened"));

        // A click on the joined channel only brings it to the front.
        store().setActiveRoom(QStringLiteral("c1"));
        // The text channel was brought forward first, otherwise v1 would already be the active
        // room and the check would pass without the click.
        clickItem(*m_window, item(QStringLiteral("channel_v1")));
        QCOMPARE(store().state().activeRoom, QStringLiteral("v1"));
        QCOMPARE(store().state().voiceConnection->roomId, QStringLiteral("v1"));

        clickItem(*m_window, item(QStringLiteral("voiceLeaveButton")));
        QTRY_VERIFY(!store().state().voiceConnection);
        // Leaving also ends deafening, which was switched on above.
        QVERIFY(!store().state().deafened);
        QTRY_VERIFY(!item(QStringLiteral("voiceStatusBar")));
        QVERIFY(!m_client->voice()->isRunning());
        // The microphone is still muted from the click above, so it is put back by hand for the
        // next case. The function gets the current state and returns a changed copy.
        store().update([](const AppState& s) {
            AppState next = s;
            next.micMuted = false;
            return next;
        });
    }

    void aCallIsNamedByTheOtherParty()
    {
        // Joins through the store with no click. The current user is u1, so the other party in
        // this id is u2, and the title comes from that profile.
        store().update(joinVoice, QStringLiteral("dm_u1_u2"), QString());
        QTRY_VERIFY(item(QStringLiteral("voiceStatusBar")));
        QCOMPARE(item(QStringLiteral("voiceStatusTitle"))->property("text").toString(), QStringLiteral("Борис"));
        QCOMPARE(item(QStringLiteral("voiceStatusSubtitle"))->property("text").toString(),
            QStringLiteral("Борис — звонок 1-на-1"));
        // Moves straight to another call without leaving the first. The bar is already there with
        // the old name, so the new title has to be waited for. With no profile for u9, the title
        // becomes a general word and the name in the subtitle an ellipsis.
        store().update(joinVoice, QStringLiteral("dm_u1_u9"), QString());
        QTRY_COMPARE(item(QStringLiteral("voiceStatusTitle"))->property("text").toString(), QStringLiteral("Звонок"));
        QCOMPARE(item(QStringLiteral("voiceStatusSubtitle"))->property("text").toString(),
            QStringLiteral("… — звонок 1-на-1"));
        // Clicking the bar's text opens the room of the call; joining through the store had not
        // been checked to do so.
        clickItem(*m_window, item(QStringLiteral("voiceStatusText")));
        QCOMPARE(store().state().activeRoom, QStringLiteral("dm_u1_u9"));
        saveWindowPicture(*m_window, QStringLiteral("voice_bar"), QStringLiteral("call"));
        // Leaves through the voice object instead of the button, and the bar must go in the same
        // way.
        m_client->voice()->leave();
        QTRY_VERIFY(!item(QStringLiteral("voiceStatusBar")));
    }
};

VEMRA_TEST_MAIN(TestVoiceBar)
#include "tst_voice_bar.moc"
