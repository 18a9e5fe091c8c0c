// Joining a server by an invite link or code, against the real local service: what the dialog's
// model answers for each kind of text, what the joined user's store shows afterwards, and the
// dialog in the root view, opened from the home side list and by an invite the host handed over.

#include "community/community_actions.h"
#include "community/join_by_link_model.h"
#include "devservice_process.h"
#include "frame/boot_flow.h"
#include "frame/client_root.h"
#include "net/api.h"
#include "qml_window.h"
#include "service_clients.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views_plugin.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;
using namespace vemra::client::net::test;
using vemra::client::net::ApiResult;

namespace {

QStringList toastTexts(const AppStore& store)
{
    QStringList out;
    for (const ToastRecord& t : *store.state().toasts)
        out << t.type + QStringLiteral(": ") + t.text;
    return out;
}

QString firstTextChannel(const ServerPtr& server)
{
    for (const ChannelRecord& c : *server->channels) {
        if (c.type == QStringLiteral("text"))
            return c.id;
    }
    return {};
}

} // namespace

class TestJoinByLink : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    SignedInAccounts account { m_service };
    std::unique_ptr<ServiceAccount> m_owner;
    ServerPtr m_club;

    // A new invite link to the club, usable `maxUses` times (0: without limit).
    QString inviteLink(int maxUses)
    {
        const ApiResult link = awaitApi(m_owner->root->api().createServerInviteLink(
            m_club->id, QJsonObject { { QStringLiteral("maxUses"), maxUses } }));
        [&] { QVERIFY2(link.ok(), qPrintable(describe(link))); }();
        return link.object().value(QStringLiteral("link")).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
        m_owner = account("owner");
        m_club = await(m_owner->root->community()->createServer(QStringLiteral("Клуб")));
        QVERIFY(m_club);
        QVERIFY(!firstTextChannel(m_club).isEmpty());
    }

    // Refusals keep the dialog open with a reason; a success opens the server at its first text
    // channel and names it in a toast in the user's language. The text goes out trimmed and
    // unparsed: a whole link and a bare code both work.
    void joinOutcomes()
    {
        auto guest = account("guest");
        JoinByLinkModel model;
        model.setActions(guest->root->community());
        QSignalSpy joined(&model, &JoinByLinkModel::joined);
        const QString oneUse = inviteLink(1);

        model.join(QStringLiteral("   "));
        QVERIFY(!model.busy()); // answered at once, nothing asked
        QCOMPARE(model.error(), QStringLiteral("Вставь код или ссылку-приглашение"));

        model.join(QStringLiteral("NOSUCHCODE"));
        QVERIFY(model.busy());
        QTRY_VERIFY(!model.busy());
        QCOMPARE(model.error(), QStringLiteral("Приглашение недействительно или устарело"));
        QCOMPARE(joined.count(), 0);
        QVERIFY(guest->root->store()->state().activeServerId != m_club->id);

        model.join("  " + oneUse + "  ");
        QTRY_COMPARE(joined.count(), 1);
        QCOMPARE(model.error(), QString());
        const AppState& state = guest->root->store()->state();
        QCOMPARE(state.activeServerId, m_club->id);
        QCOMPARE(state.activeRoom, firstTextChannel(m_club));
        QVERIFY(findServer(state, m_club->id));
        QVERIFY(toastTexts(*guest->root->store()).contains("success: Вы вступили на сервер «Клуб»"));

        // The link was good for one use only; a later one, as a bare code, in English.
        auto late = account("late");
        late->root->setLanguage(QStringLiteral("en"));
        JoinByLinkModel lateModel;
        lateModel.setActions(late->root->community());
        QSignalSpy lateJoined(&lateModel, &JoinByLinkModel::joined);
        lateModel.join(oneUse);
        QTRY_VERIFY(!lateModel.busy());
        QCOMPARE(lateModel.error(), QStringLiteral("Приглашение недействительно или устарело"));
        const QString code = inviteLink(0).section(QLatin1Char('/'), -1);
        lateModel.join(code);
        QTRY_COMPARE(lateJoined.count(), 1);
        QCOMPARE(late->root->store()->state().activeServerId, m_club->id);
        QVERIFY(toastTexts(*late->root->store()).contains("success: You joined the server «Клуб»"));
    }

    // "Вступить по ссылке" in the home side list opens the dialog; Enter joins and closes it. An
    // invite handed over by the host opens it filled in; closing it lets the invite go.
    void dialogInTheRootView()
    {
        auto guest = account("visitor");
        QmlWindow view(QStringLiteral("join_by_link"));
        QVERIFY(view.load(guest->root.get(), "Main { }", QSize(1100, 700)));
        // A user without servers gets a first one, which opens; then back home.
        QTRY_COMPARE(guest->root->store()->state().servers->size(), 1u);
        QTRY_VERIFY(!guest->root->store()->state().activeServerId.isEmpty());
        guest->root->store()->setActiveServer(QString());
        QTRY_VERIFY(view.shown("joinByLinkButton"));
        QVERIFY(!view.shown("joinByLinkDialog"));

        view.click("joinByLinkButton");
        QTRY_VERIFY(view.shown("joinByLinkDialog"));
        QVERIFY(view.find("joinByLinkField")->hasActiveFocus());
        QCOMPARE(view.text("joinByLinkField"), QString());
        view.click("joinByLinkSubmit");
        QTRY_VERIFY(view.shown("joinByLinkError"));
        QCOMPARE(view.text("joinByLinkError"), QStringLiteral("Вставь код или ссылку-приглашение"));
        view.grab("empty_field");

        view.click("joinByLinkField");
        view.type(inviteLink(0));
        view.key(Qt::Key_Return);
        QTRY_VERIFY(!view.shown("joinByLinkDialog"));
        QCOMPARE(guest->root->store()->state().activeServerId, m_club->id);
        QCOMPARE(guest->root->store()->state().activeRoom, firstTextChannel(m_club));

        const QString code = inviteLink(0).section(QLatin1Char('/'), -1);
        guest->root->boot()->setInviteCode(code);
        QTRY_VERIFY(view.shown("joinByLinkDialog"));
        QCOMPARE(view.text("joinByLinkField"), code);
        QVERIFY(!view.shown("joinByLinkError"));
        view.grab("from_invite");
        view.key(Qt::Key_Escape);
        QTRY_VERIFY(!view.shown("joinByLinkDialog"));
        QCOMPARE(guest->root->boot()->inviteCode(), QString());
    }

    // The owner opens a link to their own server: it opens, the toast says they are already on it,
    // and the dialog is gone.
    void memberOpensALinkToTheirOwnServer()
    {
        QmlWindow view(QStringLiteral("join_by_link"));
        QVERIFY(view.load(m_owner->root.get(), "Main { }", QSize(1100, 700)));
        m_owner->root->store()->setActiveServer(QString());
        const QString code = inviteLink(1).section(QLatin1Char('/'), -1);
        m_owner->root->boot()->setInviteCode(code);
        QTRY_VERIFY(view.shown("joinByLinkDialog"));
        view.key(Qt::Key_Return);
        QTRY_COMPARE(m_owner->root->store()->state().activeServerId, m_club->id);
        QTest::qWait(300);
        view.grab("own_server");
        QVERIFY(!view.shown("joinByLinkDialog"));
        QCOMPARE(m_owner->root->boot()->inviteCode(), QString());
        const QStringList toasts = toastTexts(*m_owner->root->store());
        QVERIFY2(toasts.contains("info: Вы уже на этом сервере «Клуб»"), qPrintable(toasts.join(" | ")));
        QVERIFY2(!toasts.join(" ").contains("Вы вступили"), qPrintable(toasts.join(" | ")));

        // The toast leaves the composer's send button free.
        view.click("input");
        view.type("hi");
        QTRY_VERIFY(view.shown("sendButton"));
        QQuickItem* toast = view.find("toast");
        QQuickItem* send = view.find("sendButton");
        QVERIFY(toast && send && send->isVisible());
        QVERIFY(nextFrame(view.window)); // the composer's row laid out again with the button
        view.grab("own_server_typed");
        QVERIFY(!toast->mapRectToScene(toast->boundingRect()).intersects(send->mapRectToScene(send->boundingRect())));
    }
};

VEMRA_TEST_MAIN(TestJoinByLink)
#include "tst_join_by_link.moc"
