// The user menu's voice entries, offscreen over a client root whose store sits in a voice room:
// on whom they are offered, that muting and the volume slider act through the voice session (its
// per-user mutes, the store's per-user volumes it writes), and that a chat message's menu offers
// them on its author too.

#include "frame/client_root.h"
#include "qml_window.h"
#include "state/app_store.h"
#include "state_fixtures.h"
#include "test_main.h"
#include "views_plugin.h"
#include "voice/voice_session.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;

namespace {

VoiceUser voiceUser(const char* id, const char* name)
{
    VoiceUser user;
    user.id = QString::fromLatin1(id);
    user.name = QString::fromUtf8(name);
    return user;
}

} // namespace

class TestUserMenuVoice : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<ClientRoot> m_client;
    std::unique_ptr<QmlWindow> m_view;

    AppStore& store() { return *m_client->store(); }

    // Me (u1) and Борис (u2) in the voice channel v1 of s1; Вера (u3) is a member elsewhere.
    void sitInTheRoom(bool joined)
    {
        AppState s = store().state();
        s.currentUser = user(QStringLiteral("u1"));
        if (joined) {
            auto connection = std::make_shared<VoiceConnection>();
            connection->serverId = QStringLiteral("s1");
            connection->roomId = QStringLiteral("v1");
            s.voiceConnection = connection;
            s.usersInRoom = makeList(std::vector<VoiceUser> { voiceUser("u1", "Я"), voiceUser("u2", "Борис") });
        } else {
            s.voiceConnection = nullptr;
            s.usersInRoom = emptyList<VoiceUser>();
        }
        store().apply(std::move(s));
    }

    void openMenu(const QString& userId, bool compact)
    {
        const QVariantMap person { { "userId", userId }, { "name", userId }, { "serverId", "s1" },
            { "compact", compact } };
        QVERIFY(QMetaObject::invokeMethod(
            m_view->item.get(), "open", Q_ARG(QVariant, person), Q_ARG(QVariant, 40), Q_ARG(QVariant, 40)));
        QTRY_VERIFY(m_view->shown("userMenu"));
    }

    void closeMenu()
    {
        m_view->key(Qt::Key_Escape);
        QTRY_VERIFY(!m_view->shown("userMenu"));
    }

    // Presses on the slider and lets go `past` pixels beyond its right end (negative: its left end).
    void dragVolume(int past)
    {
        QQuickItem* slider = m_view->find("userMenu-volumeSlider");
        QVERIFY(slider);
        const std::optional<QPoint> start = pointAt(m_view->window, slider);
        QVERIFY(start);
        const QPoint left = slider->mapToScene(QPointF(0, slider->height() / 2)).toPoint();
        const QPoint end = past >= 0 ? left + QPoint(int(slider->width()) + past, 0) : left + QPoint(past, 0);
        QTest::mousePress(&m_view->window, Qt::LeftButton, Qt::NoModifier, *start);
        for (int i = 1; i <= 5; ++i)
            QTest::mouseMove(&m_view->window, *start + (end - *start) * i / 5);
        QTest::mouseRelease(&m_view->window, Qt::LeftButton, Qt::NoModifier, end);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // No service answers here: the voice socket's openings fail and are retried, which is all.
        m_client = std::make_unique<ClientRoot>(
            ClientConfig { QUrl(QStringLiteral("http://127.0.0.1:9")), m_dir.path(), nullptr, nullptr });
        m_view = std::make_unique<QmlWindow>(QStringLiteral("user_menu_voice"));
        QVERIFY(m_view->load(m_client.get(),
            "Item {\nfunction open(p, x, y) { ProfileOverlays.openUserMenu(p, x, y) }\n"
            "UserMenu { anchors.fill: parent }\n}",
            QSize(500, 600)));
    }

    void cleanupTestCase()
    {
        m_view.reset();
        m_client.reset();
    }

    void offeredOnAnotherPersonInTheRoomOnly_data()
    {
        QTest::addColumn<bool>("joined");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("offered");
        QTest::newRow("another in the room") << true << "u2" << false << true;
        QTest::newRow("myself") << true << "u1" << false << false;
        QTest::newRow("another not in the room") << true << "u3" << false << false;
        QTest::newRow("the compact menu") << true << "u2" << true << false;
        QTest::newRow("no room joined") << false << "u2" << false << false;
    }
    void offeredOnAnotherPersonInTheRoomOnly()
    {
        QFETCH(bool, joined);
        QFETCH(QString, userId);
        QFETCH(bool, compact);
        QFETCH(bool, offered);
        sitInTheRoom(joined);
        openMenu(userId, compact);
        QCOMPARE(m_view->shown("userMenu-voiceMute"), offered);
        QCOMPARE(m_view->shown("userMenu-volume"), offered);
        QVERIFY(m_view->shown("userMenu-profile"));
        if (offered) {
            QCOMPARE(m_view->text("userMenu-voiceMute"), QStringLiteral("Заглушить"));
            // Right under the friend entry, once the column has placed them.
            QVERIFY(nextFrame(m_view->window));
            QVERIFY(m_view->find("userMenu-friend")->parentItem()->y()
                < m_view->find("userMenu-voiceMute")->parentItem()->y());
            QVERIFY(m_view->find("userMenu-voiceMute")->parentItem()->y()
                < m_view->find("userMenu-volume")->parentItem()->y());
            m_view->grab(QStringLiteral("menu_on_a_person_in_the_room"));
        }
        closeMenu();
    }

    // "Заглушить" mutes the person for me through the session and closes the menu; the entry then
    // reads "Включить звук" and undoes it.
    void muteActsThroughTheSession()
    {
        sitInTheRoom(true);
        openMenu(QStringLiteral("u2"), false);
        m_view->click("userMenu-voiceMute");
        QTRY_VERIFY(!m_view->shown("userMenu"));
        QVERIFY(m_client->voice()->mutedUsers().value(QStringLiteral("u2")));
        QVERIFY(!m_client->voice()->mutedUsers().contains(QStringLiteral("u1")));

        openMenu(QStringLiteral("u2"), false);
        QCOMPARE(m_view->text("userMenu-voiceMute"), QStringLiteral("Включить звук"));
        m_view->click("userMenu-voiceMute");
        QTRY_VERIFY(!m_view->shown("userMenu"));
        QVERIFY(!m_client->voice()->mutedUsers().value(QStringLiteral("u2")));
    }

    // The slider starts at the stored volume, reaches 150 % at its right end and 0 at its left,
    // each stored for that person through the session; the menu stays open while it is moved.
    void volumeSliderSetsTheSessionsVolume()
    {
        sitInTheRoom(true);
        m_client->voice()->setUserVolume(QStringLiteral("u2"), 0.8);
        openMenu(QStringLiteral("u2"), false);
        QCOMPARE(m_view->text("userMenu-volumeValue"), QStringLiteral("80%"));

        dragVolume(60);
        QTRY_COMPARE(store().state().userVolumes->value(QStringLiteral("u2")), 1.5);
        QCOMPARE(m_view->text("userMenu-volumeValue"), QStringLiteral("150%"));
        QVERIFY(m_view->shown("userMenu"));
        m_view->grab(QStringLiteral("volume_at_150"));

        dragVolume(-60);
        QTRY_COMPARE(store().state().userVolumes->value(QStringLiteral("u2"), -1.0), 0.0);
        QCOMPARE(m_view->text("userMenu-volumeValue"), QStringLiteral("0%"));
        QVERIFY(!store().state().userVolumes->contains(QStringLiteral("u1")));
        closeMenu();
    }

    // Right-clicking a message of Борис, who sits in the room, offers the same two entries after the
    // friend entry; none on my own message.
    void theMessageMenuOffersThemOnTheAuthor()
    {
        sitInTheRoom(true);
        m_client->voice()->setUserVolume(QStringLiteral("u2"), 1.2);
        AppState s = store().state();
        s.servers = servers({ server(QStringLiteral("s1"), { { "c1", "text" }, { "v1", "voice" } }) });
        s.activeServerId = QStringLiteral("s1");
        s.activeRoom = QStringLiteral("c1");
        MessagePtr mine = message(QStringLiteral("m2"), QStringLiteral("c1"), QStringLiteral("u1"));
        std::const_pointer_cast<MessageRecord>(mine)->isSelf = true;
        s.messages = makeList(std::vector<MessagePtr> { message(QStringLiteral("m1"), QStringLiteral("c1")), mine });
        store().apply(std::move(s));
        QmlWindow chat(QStringLiteral("user_menu_voice"));
        QVERIFY(chat.load(m_client.get(), "TextChannelView { channelId: \"c1\" }", QSize(700, 500)));
        QTRY_VERIFY(chat.shown(QStringLiteral("msg-m1")));
        QObject* menu = chat.item->findChild<QObject*>(QStringLiteral("messageMenu"));
        QVERIFY(menu);
        const auto keysAfterRightClick = [&](const QString& row) {
            QQuickItem* target = chat.find(row);
            QTest::mouseClick(&chat.window, Qt::RightButton, {}, target->mapToScene(QPointF(200, 10)).toPoint());
            QStringList keys;
            for (const QVariant& e : menu->property("entries").toList())
                keys << e.toMap().value(QStringLiteral("key")).toString();
            return keys;
        };
        const QStringList keys = keysAfterRightClick(QStringLiteral("msg-m1"));
        QVERIFY2(keys.indexOf(QStringLiteral("friend")) + 1 == keys.indexOf(QStringLiteral("voiceMute"))
                && keys.indexOf(QStringLiteral("voiceMute")) + 1 == keys.indexOf(QStringLiteral("volume")),
            qPrintable(keys.join(u',')));
        QTRY_VERIFY(chat.shown(QStringLiteral("menu-volumeSlider")));
        QCOMPARE(chat.text(QStringLiteral("menu-volumeValue")), QStringLiteral("120%"));
        chat.grab(QStringLiteral("message_menu_in_the_room"));
        chat.click(QStringLiteral("menu-voiceMute"));
        QTRY_VERIFY(m_client->voice()->mutedUsers().value(QStringLiteral("u2")));
        QTRY_VERIFY(!menu->property("opened").toBool());
        m_client->voice()->toggleUserMute(QStringLiteral("u2"));

        QVERIFY(!keysAfterRightClick(QStringLiteral("msg-m2")).contains(QStringLiteral("voiceMute")));
    }
};

VEMRA_TEST_MAIN(TestUserMenuVoice)
#include "tst_user_menu_voice.moc"
