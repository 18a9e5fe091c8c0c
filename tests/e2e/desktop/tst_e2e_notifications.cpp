#include "desktop_platform.h"
#include "host_bridge.h"
#include "host_commands.h"
#include "host_state.h"
#include "hotkey_watcher.h"
#include "main_window.h"
#include "notification_server.h"
#include "quick_items.h"
#include "service_clients.h"
#include "service_support.h"
#include "shell.h"
#include "sound_server.h"
#include "state/app_store.h"
#include "test_main.h"
#include "user_window.h"
#include "views_plugin.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>
#include <QUrl>

using namespace vemra::client;
using namespace vemra::client::e2e;
using namespace vemra::client::net::test;
using vemra::client::net::ApiResult;
using vemra::testing::NotificationServer;
using vemra::testing::SoundServer;
namespace host = vemra::host;
namespace platform = vemra::host::platform;

// The test class holds one; a named namespace keeps it visible to the class.
namespace desktop_e2e {

// A 4 × 4 red PNG as an inline picture: an avatar the desktop host decodes into a file.
QString inlineAvatar()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// The user of the desktop program, composed as main() composes it: the host's shell and command
// table with the desktop's real notifications, and the client in its main window. The other
// operating-system services are stand-ins, so nothing here touches this machine's desktop.
struct DesktopUser {
    QTemporaryDir dir;
    host::AppState state { std::nullopt };
    platform::Platform platform;
    host::HostBridge bridge;
    std::unique_ptr<host::HotkeyWatcher> hotkeys;
    std::unique_ptr<host::Shell> shell;
    std::unique_ptr<ClientRoot> root;

    void open(const DevServiceProcess& service)
    {
        platform = vemra::testing::platformWithDesktopNotifications();
        hotkeys = std::make_unique<host::HotkeyWatcher>(*platform.keyboardHook, bridge);
        const QString program = dir.filePath(QStringLiteral("vemra"));
        shell = std::make_unique<host::Shell>(state, bridge, platform, *hotkeys, program);
        shell->quit = [](int) { QFAIL("the program ended"); };
        host::registerHostCommands(bridge, { state, platform, *hotkeys, [this] { shell->showMainWindow(); }, program });

        root = std::make_unique<ClientRoot>(ClientConfig { QUrl(service.baseUrl()),
            dir.filePath(QStringLiteral("data")), &bridge, std::shared_ptr<net::SecretStore>() });
        shell->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        shell->engine()->rootContext()->setContextProperty(QStringLiteral("Client"), root.get());
        shell->engine()->rootContext()->setContextProperty(QStringLiteral("I18n"), root->translator());
        QString error;
        QVERIFY2(
            shell->createWindow(QUrl(QStringLiteral("qrc:/qt/qml/Vemra/frame/Main.qml")), &error), qPrintable(error));
        shell->window()->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(shell->window(), 15000));
        root->start();
    }

    QQuickItem* find(const Match& match) const { return findItem(shell->window()->contentItem(), match); }

    void close()
    {
        shell.reset();
        root.reset();
    }
};

} // namespace desktop_e2e

using desktop_e2e::DesktopUser;
using desktop_e2e::inlineAvatar;

// Chat notifications and the message cue in the desktop program, end to end: Борис's program runs
// with a recording notification server on its session bus and a private sound server. With the
// window closed to the tray, Алиса's message shows a notification with her name, her text (markup
// shown literally) and her avatar; its click brings the window up on that channel. With the window
// in view on that channel, a message in another channel plays the message cue, heard on the sound
// server, and shows no notification.
class TestE2eNotifications : public QObject {
    Q_OBJECT

    DevServiceProcess m_service;
    SoundServer m_sound;
    NotificationServer m_notifications;
    std::unique_ptr<ServiceAccount> m_alice;
    DesktopUser m_boris;
    SharedServer m_shared;
    QString m_secondChannel;
    const QString m_pictures = QStringLiteral("e2e_notifications");

    // Алиса's notifications among those shown (the program may also say that it still runs).
    std::vector<NotificationServer::Call> fromAlice() const
    {
        std::vector<NotificationServer::Call> calls;
        for (const auto& call : m_notifications.calls) {
            if (call.summary == QStringLiteral("Алиса"))
                calls.push_back(call);
        }
        return calls;
    }

    void send(const QString& channelId, const QString& text)
    {
        const ApiResult sent = awaitApi(m_alice->root->api().sendChannelMessage(channelId, text));
        QVERIFY2(sent.ok(), qPrintable(describe(sent)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (scripts/test starts one)");
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus (scripts/test starts one)");
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
        QVERIFY2(m_sound.start(&error), qPrintable(error));
        qputenv("PULSE_SERVER", m_sound.serverAddress().toUtf8());
        QVERIFY(m_notifications.start());

        m_alice = makeAccount(m_service, QStringLiteral("Алиса"));
        QVERIFY(m_alice);
        net::ProfileChanges avatar;
        avatar.avatar = inlineAvatar();
        const ApiResult changed = awaitApi(m_alice->root->api().updateUserProfile(m_alice->id(), avatar));
        QVERIFY2(changed.ok(), qPrintable(describe(changed)));

        m_boris.open(m_service);
        if (QTest::currentTestFailed())
            return;
        registerUser(m_service, *m_boris.root, QStringLiteral("Борис"), QStringLiteral("boris@example.org"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_boris.root->store()->state().sendWsMessage, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_boris.find(named(QStringLiteral("mainScreen"))), 15000);

        m_shared = shareServer(*m_alice->root, *m_boris.root, QStringLiteral("Клуб"));
        QVERIFY(!m_shared.textChannelId.isEmpty());
        const ApiResult added = awaitApi(m_alice->root->api().addChannel(m_shared.serverId, "second", "text"));
        QVERIFY2(added.ok(), qPrintable(describe(added)));
        m_secondChannel = added.object().value("channel").toObject().value("id").toString();
        QVERIFY(!m_secondChannel.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(findChannel(m_boris.root->store()->state(), m_secondChannel).channel, 15000);
    }

    void hiddenWindowNotifiesAndTheClickOpensTheRoom()
    {
        host::MainWindow* window = m_boris.shell->window();
        window->close(); // closing hides it to the tray
        QTRY_VERIFY(!window->isVisible());
        QTest::qWait(200); // the window's hiding reaches the client as an event

        send(m_shared.textChannelId, QStringLiteral("<b>x</b> у тебя?"));
        QTRY_COMPARE_WITH_TIMEOUT(fromAlice().size(), 1u, 15000);
        const NotificationServer::Call shown = fromAlice().front();
        QCOMPARE(shown.appName, QStringLiteral("VEMRA"));
        QCOMPARE(shown.body, QStringLiteral("&lt;b&gt;x&lt;/b&gt; у тебя?"));
        QVERIFY(shown.actions.contains(QStringLiteral("default")));
        const QUrl picture(shown.hints.value(QStringLiteral("image-path")).toString());
        QVERIFY2(picture.isLocalFile(), qPrintable(picture.toString()));
        QCOMPARE(QImage(picture.toLocalFile()).pixelColor(1, 1), QColor(Qt::red));
        QVERIFY(!window->isVisible());

        QVERIFY(m_notifications.invokeAction(shown.id, QStringLiteral("default")));
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_boris.root->store()->state().activeRoom, m_shared.textChannelId, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            textsBelow(m_boris.find(named(QStringLiteral("chatView")))).contains(QStringLiteral("<b>x</b> у тебя?")),
            10000);
        QVERIFY(QTest::qWaitForWindowActive(window, 10000));
        // The room has faded in.
        QTRY_COMPARE_WITH_TIMEOUT(m_boris.find(named(QStringLiteral("contentView")))->opacity(), 1.0, 5000);
        vemra::client::testing::saveWindowPicture(*window, m_pictures, QStringLiteral("opened_from_notification"));
    }

    void messageInAnotherRoomPlaysTheCueInView()
    {
        host::MainWindow* window = m_boris.shell->window();
        QVERIFY(window->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(window, 10000));
        QCOMPARE(m_boris.root->store()->state().activeRoom, m_shared.textChannelId);
        const std::size_t shownBefore = m_notifications.calls.size();

        QVERIFY(m_sound.startRecording());
        send(m_secondChannel, QStringLiteral("в другой комнате"));
        QTest::qWait(1500);
        const QByteArray heard = m_sound.stopRecording();
        QCOMPARE(m_notifications.calls.size(), shownBefore);

        QString why;
        QVERIFY2(vemra::testing::carriesMessageCue(heard, &why), qPrintable(why));
    }

    void cleanupTestCase()
    {
        m_boris.close();
        m_alice.reset();
        qunsetenv("PULSE_SERVER");
        m_sound.stop();
        m_service.stop();
    }
};

VEMRA_TEST_MAIN(TestE2eNotifications)
#include "tst_e2e_notifications.moc"
