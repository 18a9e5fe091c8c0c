// Chat notifications through the desktop host, for a user of the real local service: a message from
// someone else notifies only while the window is out of view (hidden to the tray, or without the
// focus), cut to its limits; a click brings the window up and opens the room, also a room of a server
// the user's list does not know yet.

#include "await_task.h"
#include "devservice_process.h"
#include "frame/chat_notifications.h"
#include "frame/client_root.h"
#include "messages/message_actions.h"
#include "net/api.h"
#include "service_clients.h"
#include "service_support.h"
#include "state/app_store.h"
#include "test_main.h"
#include "wire/gateway.h"

#include <QGuiApplication>
#include <QNetworkProxy>
#include <QTest>
#include <QWindow>
#include <host_bridge.h>

using namespace vemra::client;
using namespace vemra::client::net::test;
using vemra::client::test::await;
using vemra::host::ArgType;
using vemra::host::HostBridge;
using vemra::host::HostReply;

namespace {

// The host's two commands used here, recording what they were asked.
struct NotifyingHost {
    HostBridge bridge;
    QList<QJsonObject> notified;
    int windowShows = 0;
    NotifyingHost()
    {
        bridge.addCommand("notify_chat",
            { { "title", ArgType::Text }, { "body", ArgType::Text }, { "channelId", ArgType::Text },
                { "avatar", ArgType::Text } },
            [this](const QJsonObject& args) {
                notified << args;
                return HostReply::result();
            });
        bridge.addCommand("show_main_window", {}, [this](const QJsonObject&) {
            ++windowShows;
            return HostReply::result();
        });
    }
};

} // namespace

class TestChatNotifications : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;

private Q_SLOTS:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    void notifiesOutOfViewAndOpensTheClickedRoom()
    {
        auto alice = makeAccount(m_service, "Алиса");
        auto boris = makeAccount(m_service, "Борис");
        const SharedServer shared = shareServer(*alice->root, *boris->root, "Клуб");
        QTRY_VERIFY_WITH_TIMEOUT(alice->root->gateway()->isOpen() && boris->root->gateway()->isOpen(), 15000);

        NotifyingHost host;
        ChatNotifications notifications(
            HostApi(&host.bridge), boris->root->store(), boris->root->community(), boris->root->messages());
        notifications.setSecondRefreshPause(std::chrono::milliseconds(50));
        notifications.start();
        boris->root->messages()->setNotifier(&notifications);
        boris->root->messages()->setWindowView(&notifications);
        boris->root->store()->setActiveServer(QString()); // Борис is at home, not in the channel

        // A window in view: shown and focused.
        QWindow window;
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        const auto arrived = [&](const QString& text) {
            const auto& rows = *boris->root->store()->state().messages;
            return std::any_of(rows.begin(), rows.end(),
                [&](const MessagePtr& m) { return m->channelId == shared.textChannelId && m->text == text; });
        };
        QVERIFY(await(alice->root->messages()->sendMessage(shared.textChannelId, "в окне")));
        QTRY_VERIFY(arrived("в окне"));
        QCOMPARE(host.notified.size(), 0);

        // Closed to the tray: notified, with the body cut to 140 characters.
        host.bridge.emitEvent("vemra-window-hidden");
        const QString longText = QString(300, QLatin1Char('x'));
        QVERIFY(await(alice->root->messages()->sendMessage(shared.textChannelId, longText)));
        QTRY_COMPARE(host.notified.size(), 1);
        QCOMPARE(host.notified[0].value("title").toString(), QStringLiteral("Алиса"));
        QCOMPARE(host.notified[0].value("body").toString(), QString(140, QLatin1Char('x')));
        QCOMPARE(host.notified[0].value("channelId").toString(), shared.textChannelId);

        // Shown again: in view, nothing more.
        host.bridge.emitEvent("vemra-window-shown");
        QVERIFY(await(alice->root->messages()->sendMessage(shared.textChannelId, "снова в окне")));
        QTRY_VERIFY(arrived("снова в окне"));
        QCOMPARE(host.notified.size(), 1);

        // A click: the window comes up and the room opens, read.
        host.bridge.emitEvent("vemra-notification-clicked", shared.textChannelId);
        QCOMPARE(host.windowShows, 1);
        QTRY_COMPARE(boris->root->store()->state().activeRoom, shared.textChannelId);
        QTRY_COMPARE(boris->root->store()->state().unreadCounts->value(shared.textChannelId, 0), 0);

        // A click without a room only brings the window up.
        host.bridge.emitEvent("vemra-notification-clicked", QString());
        QCOMPARE(host.windowShows, 2);
        QCOMPARE(boris->root->store()->state().activeRoom, shared.textChannelId);

        // A room of a server joined elsewhere since the list was fetched is found by a refresh.
        const SharedServer later = shareServer(*alice->root, *boris->root, "Потом");
        QVERIFY(later.textChannelId != shared.textChannelId);
        // Forget it again, as a list fetched before the join would.
        refreshServerList(*boris->root);
        auto servers = boris->root->store()->state().servers;
        std::vector<ServerPtr> older;
        for (const ServerPtr& s : *servers)
            if (s->id != later.serverId)
                older.push_back(s);
        boris->root->store()->applyServerList(makeList(std::move(older)));
        QVERIFY(!findChannel(boris->root->store()->state(), later.textChannelId).channel);
        host.bridge.emitEvent("vemra-notification-clicked", later.textChannelId);
        QTRY_COMPARE(boris->root->store()->state().activeRoom, later.textChannelId);
        QVERIFY(findChannel(boris->root->store()->state(), later.textChannelId).channel);
        boris->root->messages()->setNotifier(nullptr);
        boris->root->messages()->setWindowView(nullptr);
    }
};

VEMRA_TEST_MAIN(TestChatNotifications)
#include "tst_chat_notifications.moc"
