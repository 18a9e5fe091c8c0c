/*
 * Runs a real ClientRoot against a scripted HTTP server in the same test, with a fresh temporary
 * data folder per case. A case usually stores a token, starts the root, waits for the session to
 * be ready, and then compares three things: the signed-in user, the token left in memory and on
 * disk, and the requests the server received. Waiting goes through QTRY macros and qWait(), which
 * keep the event loop running so that the client can work.
 */
#include "account/generated_avatar.h"
#include "account/session.h"
#include "frame/client_root.h"
#include "frame/sign_in_form.h"
#include "http_test_server.h"
#include "net/token_store.h"
#include "state/app_store.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using vemra::client::ClientConfig;
using vemra::client::ClientRoot;
using vemra::client::Session;
using vemra::client::net::TokenStore;
using vemra::client::net::test::HttpTestServer;
using vemra::client::net::test::Scripted;

namespace {

// Short pauses keep the failing cases quick: four attempts wait 60 + 120 + 180 = 360 ms in total.
constexpr auto kPauseUnit = 60ms;

QByteArray userJson(const QString& id, const QString& nickname)
{
    QJsonObject user { { "id", id }, { "customStatus", "в пути" } };
    // A null nickname leaves the key out altogether, which is what the "Unknown" case needs; an
    // empty but non-null string would still be sent.
    if (!nickname.isNull())
        user.insert("nickname", nickname);
    return QJsonDocument(QJsonObject { { "user", user } }).toJson(QJsonDocument::Compact);
}

// Writes the token the way a previous run would have left it: the owner-only file.
void storeToken(const QString& dataDir, const QString& token)
{
    TokenStore previous(nullptr, dataDir);
    // The task is held in a variable while the event loop runs, and the store outlives it. A
    // timeout here records a test failure and returns.
    auto write = previous.writeToken(token);
    QTRY_VERIFY(write.isReady());
}

std::unique_ptr<ClientRoot> makeRoot(const QString& serviceUrl, const QString& dataDir)
{
    auto root = std::make_unique<ClientRoot>(ClientConfig { QUrl(serviceUrl), dataDir, nullptr, nullptr });
    // The unit has to be set before start(), which begins the check that uses it.
    root->session()->setRetryPauseUnit(kPauseUnit);
    return root;
}

} // namespace

// The start-up session check against a loopback HTTP peer that answers /api/me from a script.
class TestSession : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HttpTestServer> m_server;

    QString dataDir() const { return m_dir->filePath("data"); }
    // What a later run would read.
    QString storedToken() const
    {
        TokenStore later(nullptr, dataDir());
        // The outer optional says whether the read has finished, the inner one whether a token was
        // found. Shared ownership keeps the target alive for as long as the coroutine may write to
        // it.
        auto result = std::make_shared<std::optional<std::optional<QString>>>();
        // Store and result are passed as parameters, not captured: parameters are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension.
        auto read = [](TokenStore* store, auto out) -> QCoro::Task<void> { *out = co_await store->readToken(); }(
                                                        &later, result);
        // On failure QTRY_VERIFY executes a plain return, which would not compile in a function
        // that returns a QString, so it sits in a void lambda.
        [&] { QTRY_VERIFY(result->has_value()); }();
        // A missing token reads as an empty string, and "<unread>" marks a read that never
        // finished, so a timeout cannot pass for a deleted token.
        return result->has_value() ? result->value().value_or(QString()) : QString("<unread>");
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so no token or
    // request count carries over. The server must be listening before a case asks for its base
    // URL.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_server = std::make_unique<HttpTestServer>();
        QVERIFY(m_server->start());
        m_server->on("/api/nodes", { 404, "{}" });
    }

    void restoreSession_data()
    {
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<QList<Scripted>>("answers"); // one per attempt; the last one repeats
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("signedInAs"); // empty: signed out
        QTest::addColumn<bool>("tokenKept");

        const Scripted ok { 200, userJson("u1", "Маша") };
        const Scripted serverError { 500, "" };
        // A good answer is scripted although no request is expected: a stray request would then
        // sign the user in and also break the count of 0.
        QTest::newRow("no token: no request") << false << QList<Scripted> { ok } << 0 << "" << false;
        QTest::newRow("valid token") << true << QList<Scripted> { ok } << 1 << "Маша" << true;
        QTest::newRow("401 deletes the token at once")
            << true << QList<Scripted> { { 401, R"({"error":"Сессия недействительна, войдите снова"})" } } << 1 << ""
            << false;
        QTest::newRow("403 deletes the token at once") << true << QList<Scripted> { { 403, "" } } << 1 << "" << false;
        // Server errors say nothing about the token, so it survives once the attempts run out, in
        // contrast to 401 and 403, which end the check after one request.
        QTest::newRow("500 four times keeps the token")
            << true << QList<Scripted> { serverError } << Session::kRestoreAttempts << "" << true;
        QTest::newRow("success on the third attempt")
            << true << QList<Scripted> { serverError, { 502, R"({"error":"шлюз"})" }, ok } << 3 << "Маша" << true;
        QTest::newRow("401 after a failure still deletes")
            << true << QList<Scripted> { serverError, { 401, "" } } << 2 << "" << false;
        // The status alone is not enough: a 200 without a user is retried like a server error and
        // leaves the token in place.
        QTest::newRow("a success without a user is a failure")
            << true << QList<Scripted> { { 200, "{}" } } << Session::kRestoreAttempts << "" << true;
        QTest::newRow("missing nickname reads Unknown")
            << true << QList<Scripted> { { 200, userJson("u2", QString()) } } << 1 << "Unknown" << true;
    }

    void restoreSession()
    {
        QFETCH(bool, hasToken);
        QFETCH(QList<Scripted>, answers);
        QFETCH(int, attempts);
        QFETCH(QString, signedInAs);
        QFETCH(bool, tokenKept);

        if (hasToken)
            storeToken(dataDir(), "tok-123");

        // Each answer serves one attempt: the script moves on as soon as a request is taken.
        QList<qint64> arrivals;
        // The arrival times feed the pause check further down. With a 60 ms unit the lowest
        // accepted gaps are 55, 112 and 169 ms for the first three pauses.
        QElapsedTimer clock;
        clock.start();
        m_server->on("/api/me", answers.first());
        connect(m_server.get(), &HttpTestServer::received, this, [&] {
            // The count includes the request just taken, so it is also the index of the next
            // answer. With 500, 502, 200 the first request sets up index 1, the 502, and the
            // second sets up index 2; past the end the last answer repeats.
            const int taken = int(m_server->requestsTo("/api/me").size());
            // Requests for other paths arrive on the same signal and must neither move the script
            // on nor add an arrival time.
            if (m_server->requests().last().path() != "/api/me")
                return;
            arrivals.append(clock.elapsed());
            m_server->on("/api/me", answers.value(taken, answers.last()));
        });

        auto root = makeRoot(m_server->baseUrl(), dataDir());
        // The spy is attached before start() so that no change is missed; the count of 1 below
        // shows that readiness is announced once and not taken back.
        QSignalSpy ready(root->session(), &Session::readyChanged);
        QVERIFY(!root->session()->ready());
        root->start();
        QTRY_VERIFY_WITH_TIMEOUT(root->session()->ready(), 10000);
        QCOMPARE(ready.count(), 1);

        const auto& requests = m_server->requestsTo("/api/me");
        QCOMPARE(requests.size(), attempts);
        for (const auto& request : requests)
            QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok-123"));
        // The pauses grow: attempt n waits n units after failure n (a coarse timer may fire up to
        // 5 % early).
        for (int n = 1; n < arrivals.size(); ++n)
            QVERIFY2(arrivals[n] - arrivals[n - 1] >= (kPauseUnit * n).count() * 95 / 100 - 2,
                qPrintable(QStringLiteral("pause %1 was %2 ms").arg(n).arg(arrivals[n] - arrivals[n - 1])));

        const auto& user = root->store()->state().currentUser;
        // A null and an empty QString compare equal, so a missing user matches the empty name in
        // the signed-out rows.
        QCOMPARE(user ? user->name : QString(), signedInAs);
        if (user) {
            QCOMPARE(user->avatar, vemra::client::generatedAvatar(signedInAs));
            QCOMPARE(root->store()->state().myCustomStatus, QString("в пути"));
        }
        if (hasToken) {
            // The file and the copy in memory are checked separately, since deleting one without
            // the other would bring the session back later or keep it in use now.
            QCOMPARE(storedToken(), tokenKept ? QString("tok-123") : QString());
            QCOMPARE(root->tokens()->token(), tokenKept ? QString("tok-123") : QString());
        }

        // Nothing runs on after ready.
        QTest::qWait(int(kPauseUnit.count() * 5));
        QCOMPARE(m_server->requestsTo("/api/me").size(), attempts);
    }

    void unreachableServiceKeepsTheToken()
    {
        storeToken(dataDir(), "tok-123");
        auto root = makeRoot(HttpTestServer::refusingBaseUrl(), dataDir());
        root->start();
        QTRY_VERIFY_WITH_TIMEOUT(root->session()->ready(), 10000);
        QVERIFY(!root->store()->state().currentUser);
        QCOMPARE(storedToken(), QString("tok-123"));
    }

    void serviceBackSignsTheKeptSessionIn()
    {
        // The service is down at start: the check gives up with the token kept, saying meanwhile
        // that the service does not answer; the sign-in form keeps asking for a captcha and, once
        // the service is back, the kept session signs its user in without a word from the user.
        storeToken(dataDir(), "tok-123");
        // The URL is kept because the second half of the test starts a server on this very port;
        // the root goes on using the address it was built with.
        const QUrl down(HttpTestServer::refusingBaseUrl());
        auto root = makeRoot(down.toString(), dataDir());
        // Retries every 100 ms let the 300 ms waits below span several of them.
        root->signInForm()->setCaptchaRetryPause(100ms);
        QSignalSpy unreachable(root->session(), &Session::unreachableChanged);
        root->start();
        QTRY_VERIFY_WITH_TIMEOUT(root->session()->ready(), 10000);
        QVERIFY(!root->store()->state().currentUser);
        QVERIFY(root->session()->holdsUncheckedToken());
        QCOMPARE(unreachable.count(), 2); // raised at the first failed attempt, lowered at the end
        QVERIFY(!root->session()->unreachable());

        auto* form = root->signInForm();
        form->open();
        QTRY_VERIFY(form->serviceUnreachable());
        QTest::qWait(300); // a few retries against nothing
        QVERIFY(form->serviceUnreachable());
        QVERIFY(!root->store()->state().currentUser);

        HttpTestServer back;
        // Taking over the refused port makes the service come back without the client being told
        // of a new address.
        QVERIFY(back.start(quint16(down.port())));
        back.on("/api/nodes", { 404, "{}" });
        back.on("/api/captcha", { 200, R"({"id":"c1","svg":"<svg xmlns='http://www.w3.org/2000/svg'/>"})" });
        back.on("/api/me", { 200, userJson("u1", "Маша") });
        QTRY_VERIFY_WITH_TIMEOUT(root->store()->state().currentUser, 5000);
        QCOMPARE(root->store()->state().currentUser->name, QString("Маша"));
        QVERIFY(!form->serviceUnreachable());
        // The first request to the revived server must already carry the stored token. value(0)
        // gives an empty entry instead of reading out of range if none came.
        QCOMPARE(back.requestsTo("/api/me").value(0).headers.value("authorization"), QByteArray("Bearer tok-123"));

        // Signed in, the form asks for nothing more.
        form->close();
        // The count is taken after close(), and the wait covers about three retry pauses, so a
        // form that kept asking would raise it.
        const auto captchas = back.requestsTo("/api/captcha").size();
        QTest::qWait(300);
        QCOMPARE(back.requestsTo("/api/captcha").size(), captchas);
    }

    void rootGoneDuringTheCheck()
    {
        // The answer comes after the root is gone: nothing may act on it, the token stays.
        storeToken(dataDir(), "tok-123");
        // The 401 is chosen because acting on it would delete the token, which makes a late
        // reaction visible in the file.
        m_server->on("/api/me", { 401, "", 300 });
        auto root = makeRoot(m_server->baseUrl(), dataDir());
        root->start();
        // Waiting for the request to arrive makes sure that the root is destroyed with a check
        // under way; the 500 ms afterwards outlast the delayed answer.
        QTRY_COMPARE(m_server->requestsTo("/api/me").size(), 1);
        root.reset();
        QTest::qWait(500);
        QCOMPARE(storedToken(), QString("tok-123"));
    }

    void signOutDeletesTokenAndUser()
    {
        storeToken(dataDir(), "tok-123");
        m_server->on("/api/me", { 200, userJson("u1", "Маша") });
        auto root = makeRoot(m_server->baseUrl(), dataDir());
        root->start();
        QTRY_VERIFY(root->store()->state().currentUser);
        // This counts requests to all paths, so the comparison below would also notice a sign-out
        // call to the service.
        const int before = int(m_server->requests().size());
        root->session()->signOut();
        // User and token in memory must be gone as soon as signOut() returns, while the file is
        // polled because its deletion may finish later.
        QVERIFY(!root->store()->state().currentUser);
        QCOMPARE(root->tokens()->token(), QString());
        QTRY_COMPARE(storedToken(), QString());
        QCOMPARE(m_server->requests().size(), before); // nothing is sent

        // The next start finds no session.
        root.reset();
        auto next = makeRoot(m_server->baseUrl(), dataDir());
        next->start();
        QTRY_VERIFY(next->session()->ready());
        QVERIFY(!next->store()->state().currentUser);
        // The one request is the first root's; the second root found no token and became ready
        // without asking.
        QCOMPARE(m_server->requestsTo("/api/me").size(), 1);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here, after the class definition.
VEMRA_TEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
