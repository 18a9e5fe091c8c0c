#include "account/session.h"
#include "devservice_process.h"
#include "frame/client_root.h"
#include "messages/message_actions.h"
#include "net/api.h"
#include "net/api_client.h"
#include "service_clients.h"
#include "state/app_store.h"
#include "state/records.h"
#include "test_main.h"
#include "wire/gateway.h"

#include <QTemporaryDir>
#include <QTest>

using vemra::client::ClientRoot;
using vemra::client::MessagePtr;
using vemra::client::net::test::DevServiceProcess;
using namespace vemra::client::net::test;

namespace {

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
        m_a = makeServiceRoot(m_service, m_dirA);
        m_b = makeServiceRoot(m_service, m_dirB);
        ClientRoot& a = *m_a;
        ClientRoot& b = *m_b;

        registerUser(m_service, a, "Алиса", "alice@example.org");
        if (QTest::currentTestFailed())
            return;
        registerUser(m_service, b, "Борис", "boris@example.org");
        if (QTest::currentTestFailed())
            return;
        const QString aliceId = a.store()->state().currentUser->id;
        const QString borisId = b.store()->state().currentUser->id;
        QVERIFY(aliceId != borisId);

        // A's server, shared with B through a link.
        const SharedServer shared = shareServer(a, b, "Клуб");
        if (QTest::currentTestFailed())
            return;
        const QString serverId = shared.serverId;
        const QString roomId = shared.textChannelId;
        QVERIFY(!roomId.isEmpty());
        QVERIFY(findServer(b.store()->state(), serverId));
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

VEMRA_TEST_GUILESS_MAIN(TestE2eChat)
#include "tst_e2e_chat.moc"
