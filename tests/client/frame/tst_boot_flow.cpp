#include "account/session.h"
#include "community/community_actions.h"
#include "devservice_process.h"
#include "frame/boot_flow.h"
#include "frame/client_root.h"
#include "net/token_store.h"
#include "service_clients.h"
#include "service_support.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views_plugin.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <host_bridge.h>
#include <memory>

using namespace vemra::client;
using namespace vemra::client::test;
using vemra::client::net::test::DevServiceProcess;
using vemra::client::net::test::RegisteredAccounts;
using vemra::host::HostBridge;
using vemra::host::HostReply;

namespace {

// A host whose commands answer as told and remember how they were called.
struct FakeHost {
    HostBridge bridge;
    QStringList calls;
    QList<QJsonObject> arguments;

    FakeHost(const QJsonValue& startupInvite, bool autostart, int* shortcutRepairs)
    {
        const auto record = [this](const QString& name, const QJsonObject& args) {
            calls << name;
            arguments << args;
        };
        bridge.addCommand(
            "set_close_behavior", { { "behavior", vemra::host::ArgType::Text } }, [record](const QJsonObject& args) {
                record("set_close_behavior", args);
                return HostReply::result();
            });
        bridge.addCommand("get_startup_invite", {}, [record, startupInvite](const QJsonObject& args) {
            record("get_startup_invite", args);
            return HostReply::result(startupInvite);
        });
        bridge.addCommand("get_autostart", {}, [record, autostart](const QJsonObject& args) {
            record("get_autostart", args);
            return HostReply::result(autostart);
        });
        bridge.addCommand("fix_desktop_shortcut_icon", {}, [record, shortcutRepairs](const QJsonObject& args) {
            record("fix_desktop_shortcut_icon", args);
            ++*shortcutRepairs;
            return HostReply::failure("no shortcut on this desktop");
        });
    }
};

} // namespace

// The boot flow of the client root: host integration against a host bridge with recording
// commands, the session check and the refreshes at sign-in against the real local service, and
// what the root view shows when.
class TestBootFlow : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    RegisteredAccounts newAccount { m_service };

    std::unique_ptr<ClientRoot> makeRoot(const QTemporaryDir& dir, HostBridge* host)
    {
        auto root = std::make_unique<ClientRoot>(ClientConfig { QUrl(m_service.baseUrl()), dir.filePath("data"), host,
            std::shared_ptr<vemra::client::net::SecretStore>() });
        BootFlow::Timing timing;
        timing.shortcutRepairDelay = std::chrono::milliseconds(50);
        root->boot()->setTiming(timing);
        return root;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    void hostIntegration_data()
    {
        QTest::addColumn<bool>("insideHost");
        QTest::addColumn<bool>("hostAnswers");
        QTest::addColumn<QString>("expectedInvite");
        QTest::addColumn<bool>("expectedAutostart");

        QTest::newRow("inside the host") << true << true << "CODE1" << true;
        QTest::newRow("a host that knows none of the commands") << true << false << "" << false;
        QTest::newRow("outside the host") << false << true << "" << false;
    }
    void hostIntegration()
    {
        QFETCH(bool, insideHost);
        QFETCH(bool, hostAnswers);
        int shortcutRepairs = 0;
        FakeHost answering(QJsonValue("CODE1"), true, &shortcutRepairs);
        HostBridge silent;
        HostBridge* host = hostAnswers ? &answering.bridge : &silent;

        QTemporaryDir dir;
        auto root = makeRoot(dir, insideHost ? host : nullptr);
        AppState stored = root->store()->state();
        stored.closeBehavior = "exit";
        root->store()->apply(stored);
        root->start();

        QTRY_VERIFY_WITH_TIMEOUT(root->session()->ready(), 15000);
        QTEST(root->boot()->inviteCode(), "expectedInvite");
        QTEST(root->store()->state().autostart, "expectedAutostart");
        if (insideHost && hostAnswers) {
            QTRY_COMPARE(shortcutRepairs, 1);
            // In the fixed order, each once; the close behaviour is the stored one.
            QCOMPARE(answering.calls,
                QStringList(
                    { "set_close_behavior", "get_startup_invite", "get_autostart", "fix_desktop_shortcut_icon" }));
            QCOMPARE(answering.arguments.front().value("behavior").toString(), QStringLiteral("exit"));
        } else {
            QCOMPARE(answering.calls, QStringList());
        }

        // Deep links replace the code, the latest winning; only inside the host are they heard.
        host->emitEvent("vemra-deep-link", QStringLiteral("CODE2"));
        host->emitEvent("vemra-deep-link", QStringLiteral("CODE3"));
        QCOMPARE(root->boot()->inviteCode(), insideHost ? QStringLiteral("CODE3") : QString());
        root->boot()->clearInviteCode();
        QCOMPARE(root->boot()->inviteCode(), QString());

        // A root that is gone hears no more links.
        root.reset();
        host->emitEvent("vemra-deep-link", QStringLiteral("CODE4"));
    }

    void restoredSessionLoadsServersFriendsAndMembers()
    {
        const QJsonObject me = newAccount("boot");
        const QJsonObject asker = newAccount("boot");
        exchange(m_service.baseUrl() + "/api/users/" + idOf(me) + "/friend-request", "POST", {}, tokenOf(asker));

        QTemporaryDir dir;
        auto root = makeRoot(dir, nullptr);
        QVERIFY(awaitDone(root->tokens()->writeToken(tokenOf(me))));
        root->start();
        QTRY_VERIFY_WITH_TIMEOUT(root->session()->ready(), 15000);
        QVERIFY(root->store()->state().currentUser);

        // The sign-in refreshes the servers: a user without any gets a first one, which opens.
        QTRY_COMPARE_WITH_TIMEOUT(root->store()->state().servers->size(), 1u, 15000);
        const QString serverId = root->store()->state().servers->front()->id;
        QCOMPARE(root->store()->state().activeServerId, serverId);
        QTRY_COMPARE_WITH_TIMEOUT(root->store()->state().friendRequests->size(), 1u, 15000);
        QCOMPARE(root->store()->state().friendRequests->front().id, idOf(asker));
        // The opened server's members are loaded.
        QTRY_VERIFY_WITH_TIMEOUT(root->store()->state().serverMembers->contains(serverId), 15000);

        // An open profile closes when the user navigates, by server or by room.
        root->store()->setViewProfileId(idOf(asker));
        root->store()->setActiveServer(QString());
        QCOMPARE(root->store()->state().viewProfileId, QString());
        root->store()->setViewProfileId(idOf(asker));
        root->store()->openDM(dmRoomId(idOf(me), idOf(asker)));
        QCOMPARE(root->store()->state().viewProfileId, QString());
    }

    // A sign-in through the form brings what a restored session brings: the servers, the friend
    // lists and the invitation inbox.
    void signingInRefreshesServersAndFriends()
    {
        QTemporaryDir dir;
        auto root = makeRoot(dir, nullptr);
        root->start();
        QTRY_VERIFY_WITH_TIMEOUT(root->session()->ready(), 15000);
        QVERIFY(!root->store()->state().currentUser);
        QVERIFY(root->store()->state().servers->empty());

        const QJsonObject me = newAccount("boot");
        const QJsonObject asker = newAccount("boot");
        exchange(m_service.baseUrl() + "/api/users/" + idOf(me) + "/friend-request", "POST", {}, tokenOf(asker));
        const QString serverId
            = exchange(m_service.baseUrl() + "/api/servers", "POST", { { "name", "Своё" } }, tokenOf(me))
                  .value("server")
                  .toObject()
                  .value("id")
                  .toString();
        QVERIFY(root->session()->completeSignIn(me));
        QTRY_COMPARE_WITH_TIMEOUT(root->store()->state().servers->size(), 1u, 15000);
        QCOMPARE(root->store()->state().servers->front()->id, serverId);
        QCOMPARE(root->store()->state().activeServerId, serverId);
        QTRY_COMPARE_WITH_TIMEOUT(root->store()->state().friendRequests->size(), 1u, 15000);
        QCOMPARE(root->store()->state().friendRequests->front().id, idOf(asker));
    }

    // What the root view shows: a spinner until ready, the sign-in view alone while signed out,
    // the signed-in screen with the toasts above it while signed in; an invite code waits for
    // the sign-in.
    void rootViewFollowsTheSession()
    {
        int shortcutRepairs = 0;
        FakeHost host(QJsonValue("CODE1"), false, &shortcutRepairs);
        QTemporaryDir dir;
        auto root = makeRoot(dir, &host.bridge);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("Client"), root.get());
        engine.rootContext()->setContextProperty(QStringLiteral("I18n"), root->translator());
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Vemra/frame/Main.qml")));
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(view, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(1000, 700);
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(1000, 700));
        window.show();

        const auto spinner = [&] { return view->findChild<QQuickItem*>("startSpinner"); };
        const auto shown = [&](const char* name) {
            auto* item = view->findChild<QQuickItem*>(QString::fromLatin1(name));
            return item && item->isVisible();
        };
        QVERIFY(spinner()->isVisible());
        QVERIFY(!shown("signInView"));

        root->start();
        QTRY_VERIFY_WITH_TIMEOUT(root->session()->ready(), 15000);
        QTRY_VERIFY(shown("signInView"));
        QVERIFY(!spinner()->isVisible());
        QVERIFY(!shown("signedInScreen"));
        QVERIFY(!shown("toastStack"));
        // The code from the host is held, but no dialog shows before a sign-in.
        QCOMPARE(root->boot()->inviteCode(), QStringLiteral("CODE1"));
        QVERIFY(!shown("joinByLinkDialog"));
        const auto field = [&] {
            auto* item = view->findChild<QQuickItem*>(QStringLiteral("joinByLinkField"));
            return item ? item->property("text").toString() : QString();
        };

        const QJsonObject me = newAccount("boot");
        QVERIFY(root->session()->completeSignIn(me));
        QTRY_VERIFY(shown("signedInScreen"));
        QVERIFY(shown("toastStack"));
        QVERIFY(!shown("signInView"));
        QTRY_VERIFY(shown("joinByLinkDialog"));
        QCOMPARE(field(), QStringLiteral("CODE1"));

        // A later link while signed in takes the open dialog's field over.
        host.bridge.emitEvent("vemra-deep-link", QStringLiteral("CODE2"));
        QCOMPARE(root->boot()->inviteCode(), QStringLiteral("CODE2"));
        QTRY_COMPARE(field(), QStringLiteral("CODE2"));

        root->session()->signOut();
        QTRY_VERIFY(shown("signInView"));
        QVERIFY(!shown("signedInScreen"));
        QVERIFY(!shown("toastStack"));
        QVERIFY(!shown("joinByLinkDialog"));
        view.reset();
    }

    // The foreground-game lookup runs only while someone is signed in inside the host: once at
    // the sign-in, then every period; a different answer becomes the activity unless the user is
    // invisible; signing out stops it.
    void activityProbeFollowsTheSessionAndTheInvisibleMode()
    {
        HostBridge host;
        int probes = 0;
        QJsonValue answer = QStringLiteral("cs2.exe");
        host.addCommand("detect_foreground_game", {}, [&](const QJsonObject&) {
            ++probes;
            return HostReply::result(answer);
        });
        QTemporaryDir dir;
        auto root = makeRoot(dir, &host);
        BootFlow::Timing timing = root->boot()->timing();
        timing.activityInterval = std::chrono::milliseconds(150);
        root->boot()->setTiming(timing);
        root->start();
        QTRY_VERIFY_WITH_TIMEOUT(root->session()->ready(), 15000);
        QTest::qWait(500);
        QCOMPARE(probes, 0);

        QVERIFY(root->session()->completeSignIn(newAccount("boot")));
        // At once at the sign-in, not a period later.
        QCOMPARE(probes, 1);
        QCOMPARE(root->store()->state().myActivity, QStringLiteral("CS2"));

        // Leaving the game clears the activity at the next probe.
        answer = QJsonValue::Null;
        QTRY_COMPARE(root->store()->state().myActivity, QString());

        // Invisible: probes go on, the activity stays as it was, whatever the answer.
        answer = QStringLiteral("CS2");
        QTRY_COMPARE(root->store()->state().myActivity, QStringLiteral("CS2"));
        root->community()->setMyStatus("offline");
        answer = QStringLiteral("Dota2.exe");
        int before = probes;
        QTRY_VERIFY(probes >= before + 2);
        QCOMPARE(root->store()->state().myActivity, QStringLiteral("CS2"));
        answer = QJsonValue::Null;
        before = probes;
        QTRY_VERIFY(probes >= before + 2);
        QCOMPARE(root->store()->state().myActivity, QStringLiteral("CS2"));
        // Visible again (do not disturb counts as visible): the next probe brings it up to date.
        answer = QStringLiteral("Dota2.exe");
        root->community()->setMyStatus("dnd");
        QTRY_COMPARE(root->store()->state().myActivity, QStringLiteral("Dota 2"));

        // Signed out: no more lookups.
        root->session()->signOut();
        QTRY_VERIFY(!root->store()->state().currentUser);
        const int atSignOut = probes;
        QTest::qWait(600);
        QCOMPARE(probes, atSignOut);
    }

    // Outside the host nothing is asked, signed in or not.
    void noActivityProbeOutsideTheHost()
    {
        QTemporaryDir dir;
        auto root = makeRoot(dir, nullptr);
        BootFlow::Timing timing = root->boot()->timing();
        timing.activityInterval = std::chrono::milliseconds(100);
        root->boot()->setTiming(timing);
        root->start();
        QTRY_VERIFY_WITH_TIMEOUT(root->session()->ready(), 15000);
        QVERIFY(root->session()->completeSignIn(newAccount("boot")));
        AppState playing = root->store()->state();
        playing.myActivity = QStringLiteral("Chess");
        root->store()->apply(playing);
        QTest::qWait(400);
        QCOMPARE(root->store()->state().myActivity, QStringLiteral("Chess"));
    }
};

VEMRA_TEST_MAIN(TestBootFlow)
#include "tst_boot_flow.moc"
