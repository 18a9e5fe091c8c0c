#include "devservice_process.h"
#include "frame/client_root.h"
#include "net/api.h"
#include "net/api_client.h"
#include "net/gateway.h"
#include "net/session.h"
#include "state/app_store.h"
#include "state/message_actions.h"
#include "state/records.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using vemra::client::ClientConfig;
using vemra::client::ClientRoot;
using vemra::client::MessagePtr;
using vemra::client::ServerRecord;
using vemra::client::net::ApiResult;
using vemra::client::net::test::DevServiceProcess;

namespace {

template <class T> QCoro::Task<void> storeResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> result)
{
    *result = co_await std::move(task);
}

// Runs the event loop until the task ends; a task that never ends fails the test.
template <class T> T await(QCoro::Task<T>&& task)
{
    auto result = std::make_shared<std::optional<T>>();
    auto waiter = storeResult(std::move(task), result);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 15000); }();
    if (!result->has_value())
        return T {};
    return std::move(**result);
}

ApiResult awaitApi(QCoro::Task<ApiResult>&& task)
{
    auto result = std::make_shared<std::optional<ApiResult>>();
    auto waiter = storeResult(std::move(task), result);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 15000); }();
    if (!result->has_value())
        return ApiResult::failure({});
    return std::move(**result);
}

QString describe(const ApiResult& result)
{
    return result.ok() ? QStringLiteral("ok") : result.error().message;
}

// The held copy of a message in one client's store, or null.
MessagePtr held(ClientRoot& root, const QString& messageId)
{
    for (const MessagePtr& m : *root.store()->state().messages) {
        if (m->id == messageId)
            return m;
    }
    return nullptr;
}

// The id of the only held message with this text, or empty.
QString idOfText(ClientRoot& root, const QString& roomId, const QString& text)
{
    QString found;
    for (const MessagePtr& m : *root.store()->state().messages) {
        if (m->channelId == roomId && m->text == text) {
            if (!found.isEmpty())
                return {};
            found = m->id;
        }
    }
    return found;
}

} // namespace

// Two clients in one process against the real local service: two accounts, one server shared
// through an invite link, and a text channel in which a message travels over both gateways from
// sending through editing, a reaction and deletion to the other side's read mark.
class TestE2eChat : public QObject {
    Q_OBJECT

    DevServiceProcess m_service;
    QTemporaryDir m_dirA;
    QTemporaryDir m_dirB;
    std::unique_ptr<ClientRoot> m_a;
    std::unique_ptr<ClientRoot> m_b;

    std::unique_ptr<ClientRoot> makeRoot(const QTemporaryDir& dir)
    {
        auto root = std::make_unique<ClientRoot>(ClientConfig { QUrl(m_service.baseUrl()), dir.filePath("data"),
            nullptr, std::shared_ptr<vemra::client::net::SecretStore>() });
        root->start();
        return root;
    }

    // A new account through the REST captcha and `register`, signed in through the session.
    void registerUser(ClientRoot& root, const QString& nickname, const QString& email)
    {
        QTRY_VERIFY_WITH_TIMEOUT(root.session()->ready(), 15000);
        const ApiResult captcha = awaitApi(root.api().getCaptcha());
        QVERIFY2(captcha.ok(), qPrintable(describe(captcha)));
        const QString captchaId = captcha.object().value("id").toString();
        QVERIFY(!captchaId.isEmpty());
        const QString code = m_service.captchaCode(captchaId);
        QCOMPARE(code.size(), 5);
        const ApiResult answer = awaitApi(root.api().registerAccount(nickname, email, "e2e-password", captchaId, code));
        QVERIFY2(answer.ok(), qPrintable(describe(answer)));
        QVERIFY(root.session()->completeSignIn(answer.object(), nickname));
        QVERIFY(root.store()->state().currentUser);
        QCOMPARE(root.store()->state().currentUser->name, nickname);
    }

    // Fetches the server list and applies it to the root's store.
    void refreshServers(ClientRoot& root)
    {
        const ApiResult answer = awaitApi(root.api().getServers());
        QVERIFY2(answer.ok(), qPrintable(describe(answer)));
        std::vector<vemra::client::ServerPtr> servers;
        for (const QJsonValue& s : answer.object().value("servers").toArray())
            servers.push_back(std::make_shared<const ServerRecord>(ServerRecord::fromWire(s.toObject())));
        root.store()->applyServerList(vemra::client::makeList(std::move(servers)));
    }

    static bool holdsServer(ClientRoot& root, const QString& serverId)
    {
        for (const auto& s : *root.store()->state().servers) {
            if (s->id == serverId)
                return true;
        }
        return false;
    }

    // The id of the server's text channel with this name in the root's store, or empty.
    static QString textChannel(ClientRoot& root, const QString& serverId, const QString& name)
    {
        for (const auto& s : *root.store()->state().servers) {
            if (s->id != serverId)
                continue;
            for (const auto& c : *s->channels) {
                if (c.type == "text" && c.name == name)
                    return c.id;
            }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dirA.isValid() && m_dirB.isValid());
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        m_b.reset();
        m_a.reset();
        m_service.stop();
    }

    void messageLifecycleAcrossTwoClients()
    {
        m_a = makeRoot(m_dirA);
        m_b = makeRoot(m_dirB);
        ClientRoot& a = *m_a;
        ClientRoot& b = *m_b;

        registerUser(a, "Алиса", "alice@example.org");
        if (QTest::currentTestFailed())
            return;
        registerUser(b, "Борис", "boris@example.org");
        if (QTest::currentTestFailed())
            return;
        const QString aliceId = a.store()->state().currentUser->id;
        const QString borisId = b.store()->state().currentUser->id;
        QVERIFY(aliceId != borisId);

        // A's server, shared with B through a link.
        const ApiResult created = awaitApi(a.api().createServer("Клуб"));
        QVERIFY2(created.ok(), qPrintable(describe(created)));
        const QString serverId = created.object().value("server").toObject().value("id").toString();
        QVERIFY(!serverId.isEmpty());
        const ApiResult link = awaitApi(a.api().createServerInviteLink(serverId));
        QVERIFY2(link.ok(), qPrintable(describe(link)));
        const QString url = link.object().value("link").toString();
        QVERIFY(url.contains("/invite/"));
        const ApiResult joined = awaitApi(b.api().joinServerByLink(url));
        QVERIFY2(joined.ok(), qPrintable(describe(joined)));

        refreshServers(a);
        refreshServers(b);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(holdsServer(a, serverId));
        QVERIFY(holdsServer(b, serverId));
        const QString roomId = textChannel(a, serverId, "общий");
        QVERIFY(!roomId.isEmpty());
        QCOMPARE(textChannel(b, serverId, "общий"), roomId);
        // The list shows B the channel at once, and a message arriving in the shown room counts as
        // read; B looks at the home view instead so that only the explicit mark below reads it.
        b.store()->setActiveServer(QString());
        QVERIFY(b.store()->state().activeRoom.isEmpty());

        // Both gateways identified with their own tokens.
        QTRY_VERIFY_WITH_TIMEOUT(a.gateway()->isOpen(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(b.gateway()->isOpen(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(a.store()->state().sendWsMessage, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(b.store()->state().sendWsMessage, 15000);

        // A sends: the echo reaches A, the broadcast reaches B.
        const QString text = "Привет, Борис!";
        QVERIFY(await(a.messages()->sendMessage(roomId, text)));
        QTRY_VERIFY_WITH_TIMEOUT(!idOfText(a, roomId, text).isEmpty(), 15000);
        const QString messageId = idOfText(a, roomId, text);
        QTRY_VERIFY_WITH_TIMEOUT(held(b, messageId), 15000);
        {
            const MessagePtr atA = held(a, messageId);
            const MessagePtr atB = held(b, messageId);
            QCOMPARE(atA->userId, aliceId);
            QVERIFY(atA->isSelf);
            QCOMPARE(atB->userId, aliceId);
            QVERIFY(!atB->isSelf);
            QCOMPARE(atB->text, text);
            QCOMPARE(atB->channelId, roomId);
            QCOMPARE(atB->name, QString("Алиса"));
        }

        // A edits: B sees the new text.
        const QString edited = "Привет, Борис! (исправлено)";
        QVERIFY(await(a.messages()->sendEdit(roomId, messageId, edited)));
        QTRY_COMPARE_WITH_TIMEOUT(held(b, messageId) ? held(b, messageId)->text : QString(), edited, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(held(a, messageId) ? held(a, messageId)->text : QString(), edited, 15000);

        // B reacts: A sees B's reaction, not as its own.
        const QString emoji = "👍";
        QVERIFY(await(b.messages()->toggleReaction(messageId, emoji)));
        const auto reactionAtA = [&]() -> std::optional<vemra::client::ReactionEntry> {
            const MessagePtr m = held(a, messageId);
            if (!m || !m->reactions || !m->reactions->contains(emoji))
                return std::nullopt;
            return m->reactions->value(emoji);
        };
        QTRY_VERIFY_WITH_TIMEOUT(reactionAtA().has_value(), 15000);
        QCOMPARE(reactionAtA()->count, 1);
        QVERIFY(!reactionAtA()->me);
        QCOMPARE(reactionAtA()->users.size(), size_t(1));
        QCOMPARE(reactionAtA()->users.front().id, borisId);

        // A deletes: B no longer holds it, nor does A.
        QVERIFY(await(a.messages()->sendDelete(roomId, messageId)));
        QTRY_VERIFY_WITH_TIMEOUT(!held(b, messageId), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!held(a, messageId), 15000);

        // B opens the channel and marks it read: A learns B's mark.
        const QString second = "Ещё одно";
        QVERIFY(await(a.messages()->sendMessage(roomId, second)));
        QTRY_VERIFY_WITH_TIMEOUT(!idOfText(b, roomId, second).isEmpty(), 15000);
        const qint64 secondAt = held(b, idOfText(b, roomId, second))->timestamp;
        QVERIFY(secondAt > 0);
        QVERIFY(!a.store()->state().roomReads->value(roomId).contains(borisId));
        QVERIFY(b.store()->state().unreadCounts->value(roomId, 0) >= 1);
        b.store()->openChannel(roomId);
        b.messages()->markRead(roomId);
        QCOMPARE(b.store()->state().activeRoom, roomId);
        QVERIFY(b.store()->state().lastRead->value(roomId, 0) >= secondAt);
        QTRY_VERIFY_WITH_TIMEOUT(a.store()->state().roomReads->value(roomId).value(borisId, 0) >= secondAt, 15000);
    }
};

QTEST_GUILESS_MAIN(TestE2eChat)
#include "tst_e2e_chat.moc"
