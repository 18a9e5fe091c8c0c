/*
 * Drives the sign-in form of a whole client root and checks what ends up in the app store, in the
 * token store and on the wire. A test opens the form through openForm(), waits for a captcha id,
 * submits with submitAsync() and then reads the form's error fields. Accounts live in the one
 * service process started by initTestCase(), while init() gives each run a new data folder. A
 * refusal shows up either as errorKey(), for problems the client finds itself, or as
 * errorMessage(), for the service's text or one built from the HTTP status.
 */
#include "account/generated_avatar.h"
#include "account/session.h"
#include "await_task.h"
#include "devservice_process.h"
#include "frame/client_root.h"
#include "frame/sign_in_form.h"
#include "http_test_server.h"
#include "net/token_store.h"
#include "state/app_store.h"
#include "test_main.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using vemra::client::ClientConfig;
using vemra::client::ClientRoot;
using vemra::client::SignInForm;
using vemra::client::net::TokenStore;
using vemra::client::net::test::DevServiceProcess;
using vemra::client::net::test::HttpTestServer;
using vemra::client::net::test::Scripted;
using vemra::client::test::await;

namespace {

std::unique_ptr<ClientRoot> makeFormRoot(const QString& serviceUrl, const QString& dataDir)
{
    return std::make_unique<ClientRoot>(ClientConfig { QUrl(serviceUrl), dataDir, nullptr, nullptr });
}

} // namespace

// Signing in and registering through the form: against the real local service for the whole
// round trip, and against a recording loopback peer where it matters what is (not) sent.
class TestSignIn : public QObject {
    Q_OBJECT

    DevServiceProcess m_service;
    // Replaced before each test function and data row, so no token from an earlier run can sign a
    // later one in.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Nothing here creates this subfolder; the client has to make it when it first saves
    // something.
    QString dataDir() const { return m_dir->filePath("data"); }

    // A started root whose check found no session and whose form holds a captcha.
    std::unique_ptr<ClientRoot> openForm(const QString& serviceUrl, const QString& mode)
    {
        auto root = makeFormRoot(serviceUrl, dataDir());
        root->start();
        // QTRY_VERIFY expands to a plain return on failure, which would not compile in a function
        // that returns a pointer. The lambda gives it a void function to return from; a timeout is
        // recorded as a failure, but openForm() itself carries on.
        [&] { QTRY_VERIFY(root->session()->ready()); }();
        SignInForm* form = root->signInForm();
        // The captcha request may still be under way when this function returns, so callers poll
        // captchaId() before they submit.
        form->open();
        form->setMode(mode);
        return root;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // A failure in initTestCase() makes Qt Test skip the test functions, so a service that
        // cannot start is reported once, with its own error text.
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // One account goes through three stages: registration, a restart that relies on the saved
    // token alone, and a sign-in after signing out. The user id must stay the same throughout.
    void registerThenSurviveRestartThenSignIn()
    {
        auto root = openForm(m_service.baseUrl(), "register");
        SignInForm* form = root->signInForm();
        QTRY_VERIFY(!form->captchaId().isEmpty());
        QVERIFY(form->captchaImage().startsWith("data:image/svg+xml;base64,"));
        // 26 is the length of the prefix checked above, so mid(26) leaves just the base64 part.
        const QByteArray svg = QByteArray::fromBase64(form->captchaImage().mid(26).toLatin1());
        QVERIFY(svg.contains("<svg"));

        // The test cannot read the picture, so it asks the service for the code that belongs to
        // this captcha id.
        const QString code = m_service.captchaCode(form->captchaId());
        QCOMPARE(code.size(), 5);
        // The spaces around the nickname are deliberate: the stored name and the avatar are
        // compared with the trimmed form below.
        QVERIFY(await(form->submitAsync("  Ника  ", "nika@example.org", "secret-pass", code)));
        QVERIFY(!form->submitting());
        QVERIFY(form->errorKey().isEmpty() && form->errorMessage().isEmpty());

        // Kept in a variable of its own because root is destroyed before the ids are compared.
        const auto user = root->store()->state().currentUser;
        QVERIFY(user);
        QCOMPARE(user->name, QString("Ника"));
        QVERIFY(!user->id.isEmpty());
        QCOMPARE(user->avatar, vemra::client::generatedAvatar("Ника"));
        const QString token = root->tokens()->token();
        QVERIFY(!token.isEmpty());
        // The token is already in memory here, but its file may appear a little later, hence the
        // polling.
        QTRY_VERIFY(QFile::exists(root->tokens()->fallbackPath()));
        // An exact comparison, so a single group or other bit fails it. Qt reports the owner's
        // rights twice when the owner is the current user, which is why both Owner and User flags
        // are listed.
        QCOMPARE(QFile::permissions(root->tokens()->fallbackPath()),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

        // A second run on the same data folder lands signed in as the same user.
        root.reset();
        // The first root was destroyed just before, so the two never work on the same data folder
        // at once and the session can only come from what was saved.
        auto again = makeFormRoot(m_service.baseUrl(), dataDir());
        again->start();
        QTRY_VERIFY_WITH_TIMEOUT(again->session()->ready(), 15000);
        QVERIFY(again->store()->state().currentUser);
        QCOMPARE(again->store()->state().currentUser->id, user->id);
        QCOMPARE(again->store()->state().currentUser->name, QString("Ника"));

        // Signed out, the same account signs in again with a new captcha.
        again->session()->signOut();
        SignInForm* form2 = again->signInForm();
        form2->open();
        QTRY_VERIFY(!form2->captchaId().isEmpty());
        // The nickname is left empty and setMode() is not called: a new form has to accept a
        // sign-in in the mode it starts in.
        QVERIFY(await(
            form2->submitAsync({}, "nika@example.org", "secret-pass", m_service.captchaCode(form2->captchaId()))));
        QCOMPARE(again->store()->state().currentUser->id, user->id);
        // A new sign-in brings a new token; finding the old one would mean that signing out had
        // not replaced it.
        QVERIFY(again->tokens()->token() != token);
    }

    void serviceRefusals_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("rightCaptcha");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");

        QTest::newRow("wrong captcha") << "login" << false << "nobody@example.org"
                                       << "whatever1"
                                       << "Неверная капча";
        QTest::newRow("unknown account") << "login" << true << "nobody@example.org"
                                         << "whatever1"
                                         << "Неверный email или пароль";
    }

    // Submits well-formed input that passes the form's own checks, so the refusal has to come from
    // the service and its text must reach errorMessage() unchanged.
    void serviceRefusals()
    {
        QFETCH(QString, mode);
        QFETCH(bool, rightCaptcha);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);

        auto root = openForm(m_service.baseUrl(), mode);
        SignInForm* form = root->signInForm();
        QTRY_VERIFY(!form->captchaId().isEmpty());
        const QString usedCaptcha = form->captchaId();
        // The wrong answer has five characters, like a real code, so it differs from a right one
        // in content and not in length.
        const QString answer = rightCaptcha ? m_service.captchaCode(usedCaptcha) : QString("zzzzz");

        QVERIFY(!await(form->submitAsync("Someone", email, password, answer)));
        QCOMPARE(form->errorMessage(), message);
        QCOMPARE(form->errorKey(), QString());
        QVERIFY(!form->submitting());
        QVERIFY(!root->store()->state().currentUser);
        QCOMPARE(root->tokens()->token(), QString());
        // The used captcha is gone and a fresh one takes its place.
        QVERIFY(form->captchaId() != usedCaptcha);
        // The check above also passes while the id is empty. Waiting for a loaded captcha and
        // comparing again proves that the replacement is really a different one.
        QTRY_VERIFY(!form->captchaId().isEmpty());
        QVERIFY(form->captchaId() != usedCaptcha);
    }

    void localRefusalsSendNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("captchaLoads");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("errorKey");
        QTest::addColumn<QString>("errorField");

        // The fields are checked in the order they stand on the form, the captcha last.
        QTest::newRow("empty sign-in form") << "login" << true << ""
                                            << ""
                                            << ""
                                            << ""
                                            << "emailRequired"
                                            << "email";
        // With everything empty, the nickname is reported before the email; the same empty input
        // on the sign-in tab above reports the email, as the nickname is not required there.
        QTest::newRow("empty registration form") << "register" << true << ""
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "nicknameRequired"
                                                 << "nickname";
        // Two spaces count as no nickname. The other fields are filled in, so nothing else can be
        // the cause.
        QTest::newRow("blank nickname") << "register" << true << "  "
                                        << "a@example.org"
                                        << "password"
                                        << "abcde"
                                        << "nicknameRequired"
                                        << "nickname";
        QTest::newRow("blank email") << "login" << true << ""
                                     << "   "
                                     << "password"
                                     << "abcde"
                                     << "emailRequired"
                                     << "email";
        QTest::newRow("no password") << "login" << true << ""
                                     << "a@example.org"
                                     << ""
                                     << "abcde"
                                     << "passwordRequired"
                                     << "password";
        // Five characters are too few when registering. The nickname and email are valid, so the
        // check gets as far as the password.
        QTest::newRow("short password for a new account") << "register" << true << "Ника"
                                                          << "a@example.org"
                                                          << "12345"
                                                          << "abcde"
                                                          << "passwordTooShort"
                                                          << "password";
        QTest::newRow("blank answer") << "login" << true << ""
                                      << "a@example.org"
                                      << "password"
                                      << "   "
                                      << "captcha"
                                      << "captcha";
        // An answer was typed, but there is no captcha id to send with it; the form reports this
        // with the same key as a blank answer.
        QTest::newRow("no captcha loaded") << "login" << false << ""
                                           << "a@example.org"
                                           << "password"
                                           << "abcde"
                                           << "captcha"
                                           << "captcha";
    }

    // Uses a scripted peer instead of the real service because the point is the number of
    // requests: a refused form must leave the login, register and captcha counts as they were.
    void localRefusalsSendNothing()
    {
        QFETCH(QString, mode);
        QFETCH(bool, captchaLoads);
        QFETCH(QString, nickname);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, answer);
        QFETCH(QString, errorKey);
        QFETCH(QString, errorField);

        HttpTestServer peer;
        QVERIFY(peer.start());
        // Requests without a script of their own, such as those made while the client starts, get
        // a quick 404 instead of disturbing the test.
        peer.setFallback({ 404, "{}" });
        if (captchaLoads)
            peer.on("/api/captcha", { 200, R"({"id":"c1","svg":"<svg xmlns='http://www.w3.org/2000/svg'/>"})" });
        else
            peer.on("/api/captcha", { 500, "" });
        auto root = openForm(peer.baseUrl(), mode);
        SignInForm* form = root->signInForm();
        if (captchaLoads) {
            QTRY_COMPARE(form->captchaId(), QString("c1"));
        } else {
            // A failed load leaves the id empty, as it was before, so there is no change to poll
            // for. The test waits for the request to arrive and then allows 200 ms for the 500
            // answer to be handled.
            QTRY_VERIFY(peer.requestsTo("/api/captcha").size() >= 1);
            QTest::qWait(200);
            QCOMPARE(form->captchaId(), QString());
            // The service answered, if only with an error: that is no lost connection.
            QVERIFY(!form->serviceUnreachable());
        }
        // Taken as a baseline rather than assumed to be 1, since opening the form and setting its
        // mode may ask for a captcha more than once.
        const auto captchas = peer.requestsTo("/api/captcha").size();

        QVERIFY(!await(form->submitAsync(nickname, email, password, answer)));
        QCOMPARE(form->errorKey(), errorKey);
        QCOMPARE(form->errorField(), errorField);
        // Local refusals are given as a key and a field, so the text meant for service errors
        // stays empty.
        QCOMPARE(form->errorMessage(), QString());
        QVERIFY(!form->submitting());
        QCOMPARE(peer.requestsTo("/api/login").size(), 0);
        QCOMPARE(peer.requestsTo("/api/register").size(), 0);
        // The captcha on screen is still good for the next try.
        QCOMPARE(peer.requestsTo("/api/captcha").size(), captchas);

        // The other tab starts without this tab's complaint.
        form->setMode(mode == "login" ? QString("register") : QString("login"));
        QCOMPARE(form->errorKey(), QString());
        QCOMPARE(form->errorField(), QString());
    }

    void answersWithoutText_data()
    {
        QTest::addColumn<Scripted>("answer");
        QTest::addColumn<QString>("errorKey");
        QTest::addColumn<QString>("message");

        // With no text in the answer, the message is built from the status: 500 gives the word for
        // error followed by 500.
        QTest::newRow("500 without a body") << Scripted { 500, "" } << ""
                                            << "Ошибка 500";
        // The status alone does not make a sign-in: a 200 answer with a user but no token is
        // refused, and the store must stay without a user.
        QTest::newRow("success without a token") << Scripted { 200, R"({"user":{"id":"u"}})" } << "authError"
                                                 << "";
        // An empty error text is treated like a missing one, so the status 400 is shown instead of
        // a blank message.
        QTest::newRow("error with an empty text") << Scripted { 400, R"({"error":""})" } << ""
                                                  << "Ошибка 400";
    }

    void answersWithoutText()
    {
        QFETCH(Scripted, answer);
        QFETCH(QString, errorKey);
        QFETCH(QString, message);

        HttpTestServer peer;
        QVERIFY(peer.start());
        peer.setFallback({ 404, "{}" });
        peer.on("/api/captcha", { 200, R"({"id":"c1","svg":"<svg xmlns='http://www.w3.org/2000/svg'/>"})" });
        peer.on("/api/login", answer);
        auto root = openForm(peer.baseUrl(), "login");
        SignInForm* form = root->signInForm();
        QTRY_COMPARE(form->captchaId(), QString("c1"));
        // The refusal must lead to exactly one further captcha request: a count of 1 here has to
        // become 2. That request runs on its own after submitAsync() ends, so the later comparison
        // polls.
        const int captchasBefore = int(peer.requestsTo("/api/captcha").size());

        QVERIFY(!await(form->submitAsync({}, "a@example.org", "password", "AbCdE")));
        QCOMPARE(form->errorKey(), errorKey);
        QCOMPARE(form->errorMessage(), message);
        QVERIFY(!root->store()->state().currentUser);
        QTRY_COMPARE(int(peer.requestsTo("/api/captcha").size()), captchasBefore + 1);
        // The answer goes out exactly as typed.
        const QByteArray body = peer.requestsTo("/api/login").value(0).body;
        // The mixed case would reveal any change of case on the way. If no login request was made,
        // value(0) yields an empty body and this check fails instead of reading out of range.
        QVERIFY2(body.contains(R"("captcha":"AbCdE")") && body.contains(R"("captcha_id":"c1")"), body.constData());
    }
};

VEMRA_TEST_GUILESS_MAIN(TestSignIn)
#include "tst_sign_in.moc"
