// The sign-in view as a user meets it, in an offscreen window over a client root whose service is a
// loopback peer answering from a script: which field a refused form points at, what the error line
// says in each language, and what the form shows while the service cannot be reached.

#include "frame/client_root.h"
#include "frame/sign_in_form.h"
#include "http_test_server.h"
#include "qml_window.h"
#include "test_main.h"
#include "views_plugin.h"

#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;
using vemra::client::net::test::HttpTestServer;

namespace {

const QByteArray kCaptcha = R"({"id":"c1","svg":"<svg xmlns='http://www.w3.org/2000/svg' width='120' height='40'/>"})";

struct SignInScreen {
    QTemporaryDir dir;
    std::unique_ptr<ClientRoot> root;
    QmlWindow view { QStringLiteral("sign_in") };

    bool open(const QString& serviceUrl, const QString& language)
    {
        root = std::make_unique<ClientRoot>(ClientConfig { QUrl(serviceUrl), dir.filePath("data"), nullptr, nullptr });
        root->setLanguage(language);
        return view.load(root.get(), "SignInView { }", QSize(900, 760));
    }
    bool refused(const QString& field) { return view.find(field)->property("refused").toBool(); }
    bool focused(const QString& field) { return view.find(field)->hasActiveFocus(); }
};

} // namespace

class TestSignInView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedFieldIsMarkedAndFocused_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("emptyFormError");
        QTest::addColumn<QString>("serviceError");
        QTest::newRow("ru") << "ru"
                            << "Введите email"
                            << "Неверная капча";
        QTest::newRow("en") << "en"
                            << "Enter your email"
                            << "Wrong captcha";
    }
    void refusedFieldIsMarkedAndFocused()
    {
        QFETCH(QString, language);
        QFETCH(QString, emptyFormError);
        QFETCH(QString, serviceError);
        HttpTestServer peer;
        QVERIFY(peer.start());
        peer.setFallback({ 404, "{}" });
        peer.on("/api/captcha", { 200, kCaptcha });
        peer.on("/api/login", { 400, R"({"error":"Неверная капча"})" });
        SignInScreen screen;
        QVERIFY(screen.open(peer.baseUrl(), language));
        QTRY_COMPARE(screen.root->signInForm()->captchaId(), QString("c1"));

        // An empty form names the first field it needs, marks it and puts the caret there.
        screen.view.click("submitButton");
        QTRY_COMPARE(screen.view.text("errorLine"), emptyFormError);
        QVERIFY(screen.refused("emailField"));
        QVERIFY(!screen.refused("passwordField") && !screen.refused("captchaField"));
        QTRY_VERIFY(screen.focused("emailField"));
        screen.view.grab("empty_form_" + language);
        QCOMPARE(peer.requestsTo("/api/login").size(), 0);

        // The service's own refusal reads in the interface language and marks no field.
        screen.view.type("a@example.org");
        screen.view.click("passwordField");
        screen.view.type("secret1");
        screen.view.click("captchaField");
        screen.view.type("abcde");
        screen.view.key(Qt::Key_Return);
        QTRY_COMPARE(screen.view.text("errorLine"), serviceError);
        QVERIFY(!screen.refused("emailField"));
        screen.view.grab("service_refusal_" + language);

        // The other tab starts clean.
        screen.view.click("registerTab");
        QTRY_VERIFY(!screen.view.shown("errorLine"));
    }

    void unreachableServiceIsToldUntilItAnswers()
    {
        const QUrl down(HttpTestServer::refusingBaseUrl());
        SignInScreen screen;
        QVERIFY(screen.open(down.toString(), "en"));
        screen.root->signInForm()->setCaptchaRetryPause(std::chrono::milliseconds(100));
        QTRY_VERIFY(screen.view.shown("unreachableNotice"));
        QCOMPARE(screen.view.texts("unreachableNotice"), QStringList { "No connection to server. Reconnecting…" });
        screen.view.grab("service_unreachable_en");

        HttpTestServer back;
        QVERIFY(back.start(quint16(down.port())));
        back.setFallback({ 404, "{}" });
        back.on("/api/captcha", { 200, kCaptcha });
        QTRY_COMPARE(screen.root->signInForm()->captchaId(), QString("c1"));
        QVERIFY(!screen.view.shown("unreachableNotice"));
    }
};

VEMRA_TEST_MAIN(TestSignInView)
#include "tst_sign_in_view.moc"
