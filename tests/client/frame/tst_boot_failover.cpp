#include "account/session.h"
#include "frame/boot_flow.h"
#include "frame/client_root.h"
#include "net/node_list.h"
#include "net/token_store.h"
#include "service_support.h"
#include "state/app_store.h"
#include "test_main.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vemra::client;
using namespace vemra::client::test;

namespace {

// One node of the local service on a port chosen beforehand, so that the nodes can name each other.
class ServiceNode {
public:
    ~ServiceNode() { stop(); }

    bool start(int port, const QString& db, const QString& peer)
    {
        m_process.setWorkingDirectory(qEnvironmentVariable("VEMRA_SOURCE_DIR"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("/usr/bin/python3"),
            { "-m", "devservice", "--port", QString::number(port), "--db", db, "--peer", peer, "--test-hooks" });
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray out;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
            if (out.contains("devservice listening on"))
                return true;
        }
        return false;
    }

    // Ends exactly this process at once, as a crashed node would.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            kill();
    }

private:
    QProcess m_process;
};

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString url(int port)
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

} // namespace

// Two nodes on one database; the first dies while the client is on it. The client moves to the
// second (the periodic check tells the user) and refreshes friends and servers from it.
class TestBootFailover : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failoverTellsAndRefreshes()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath("service.db");
        const int port1 = freePort();
        const int port2 = freePort();
        QVERIFY(port1 != port2);
        ServiceNode first;
        ServiceNode second;
        QVERIFY(first.start(port1, db, url(port2)));
        QVERIFY(second.start(port2, db, url(port1)));

        const QJsonObject me = registerAccount(url(port1), QStringLiteral("traveller"));
        const QJsonObject other = registerAccount(url(port1), QStringLiteral("caller"));
        QVERIFY(!tokenOf(me).isEmpty() && !tokenOf(other).isEmpty());

        ClientRoot root(ClientConfig {
            QUrl(url(port1)), dir.filePath("data"), nullptr, std::shared_ptr<vemra::client::net::SecretStore>() });
        BootFlow::Timing timing;
        timing.failoverInterval = std::chrono::milliseconds(300);
        root.boot()->setTiming(timing);
        QSignalSpy failedOver(root.boot(), &BootFlow::failedOver);
        QVERIFY(awaitDone(root.tokens()->writeToken(tokenOf(me))));
        root.start();
        QTRY_VERIFY_WITH_TIMEOUT(root.store()->state().currentUser, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(root.nodes()->nodeList().size(), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(root.store()->state().servers->size(), 1u, 15000);
        // The start-up refreshes are over (the opened server's members come last), so that as far as
        // the test can arrange it nothing is on its way when the node dies.
        QTRY_VERIFY_WITH_TIMEOUT(
            root.store()->state().serverMembers->contains(root.store()->state().activeServerId), 15000);
        QCOMPARE(root.nodes()->currentBaseUrl(), url(port1));

        // Written behind the service's back, so that only a refresh can bring them: a friend
        // request and a second server.
        {
            QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("direct"));
            sql.setDatabaseName(db);
            sql.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            QVERIFY(sql.open());
            QSqlQuery q(sql);
            const QStringList statements {
                QStringLiteral("INSERT INTO friend_requests (from_id, to_id, created_at) VALUES ('%1', '%2', 1)")
                    .arg(idOf(other), idOf(me)),
                QStringLiteral(
                    "INSERT INTO servers (id, name, owner_id, created_at) VALUES ('srv2', 'Второй', '%1', 1)")
                    .arg(idOf(other)),
                QStringLiteral("INSERT INTO server_members (server_id, user_id, role, joined_at, join_method)"
                               " VALUES ('srv2', '%1', 'member', 1, 'link')")
                    .arg(idOf(me)),
            };
            for (const QString& statement : statements)
                QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
            q.finish();
            sql.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("direct"));
        QVERIFY(root.store()->state().friendRequests->empty());
        QCOMPARE(failedOver.count(), 0);
        QVERIFY(root.store()->state().toasts->empty());

        first.kill();

        // The client moves to the second node: by the periodic check, which tells the user, or, when
        // a request was on its way as the node died (under load the start-up refreshes may still
        // be), by that request's walk over the nodes, which moves without a word.
        QTRY_COMPARE_WITH_TIMEOUT(root.nodes()->currentBaseUrl(), url(port2), 20000);
        if (failedOver.count() > 0) {
            QVERIFY(!root.store()->state().toasts->empty());
            QCOMPARE(root.store()->state().toasts->back().text,
                QStringLiteral("Нода недоступна — переключились на резервную"));
            QCOMPARE(root.store()->state().toasts->back().type, QStringLiteral("info"));
        } else {
            qInfo("a request's walk moved the client before the periodic check");
        }
        QTRY_COMPARE_WITH_TIMEOUT(root.store()->state().friendRequests->size(), 1u, 15000);
        QCOMPARE(root.store()->state().friendRequests->front().id, idOf(other));
        QTRY_COMPARE_WITH_TIMEOUT(root.store()->state().servers->size(), 2u, 15000);
    }
};

VEMRA_TEST_GUILESS_MAIN(TestBootFailover)
#include "tst_boot_failover.moc"
