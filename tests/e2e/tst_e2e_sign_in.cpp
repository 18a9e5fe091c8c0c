#include "test_main.h"
#include "devservice_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using vemra::client::net::test::DevServiceProcess;

// The real program against the real local service on an X display: a new account is registered
// through the sign-in view with the keyboard alone, and the next start lands signed in.
//
// The program runs without a session bus, so no credential store answers and the token goes to
// the owner-only file in its data folder; no keyring prompt can take the keyboard away either.
class TestE2eSignIn : public QObject {
    Q_OBJECT

    DevServiceProcess m_service;
    QTemporaryDir m_home;
    QString m_program;

    QString dataDir() const { return m_home.filePath("data"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LOGGING_RULES", "vemra.client.*.debug=true");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_home.filePath("no-bus"));
        env.insert("NO_AT_BRIDGE", "1");
        env.insert("HOME", m_home.filePath("home"));
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_DATA_HOME", m_home.filePath("xdg-data"));
        env.insert("XDG_CACHE_HOME", m_home.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", m_home.filePath("runtime"));
        return env;
    }

    // One run of the program; its diagnostic output collects in `log`.
    struct Client {
        QProcess process;
        QString log;
        QString read()
        {
            log += QString::fromUtf8(process.readAllStandardError());
            return log;
        }
        QStringList captchas()
        {
            QStringList ids;
            static const QRegularExpression line("vemra\\.client\\.signin: captcha (\\S+)");
            auto it = line.globalMatch(read());
            while (it.hasNext())
                ids << it.next().captured(1);
            return ids;
        }
        ~Client()
        {
            if (process.state() != QProcess::NotRunning) {
                process.terminate();
                if (!process.waitForFinished(5000)) {
                    process.kill();
                    process.waitForFinished(5000);
                }
            }
        }
    };

    void launch(Client& client)
    {
        client.process.setProcessEnvironment(environment());
        client.process.start(m_program, { "--service", m_service.baseUrl(), "--data-dir", dataDir() });
        QVERIFY2(client.process.waitForStarted(10000), qPrintable(client.process.errorString()));
    }

    static bool xdotool(const QStringList& arguments, QString* output = nullptr)
    {
        QProcess tool;
        tool.start("xdotool", arguments);
        if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return false;
        if (output)
            *output = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
        return true;
    }

    // Gives the client's window the keyboard.
    void focusWindowOf(Client& client)
    {
        QString windows;
        QVERIFY(xdotool(
            { "search", "--sync", "--onlyvisible", "--pid", QString::number(client.process.processId()) }, &windows));
        const QString window = windows.split('\n').first();
        QVERIFY(!window.isEmpty());
        QVERIFY(xdotool({ "windowfocus", "--sync", window }));
    }

    static void keys(const QStringList& names) { QVERIFY(xdotool(QStringList { "key", "--delay", "40" } + names)); }
    static void type(const QString& text) { QVERIFY(xdotool({ "type", "--delay", "30", text })); }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (scripts/test starts one)");
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs xdotool");
        m_program = qEnvironmentVariable("VEMRA_BINARY_DIR") + "/vemra";
        QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
        for (const char* dir : { "home", "config", "xdg-data", "cache", "runtime" })
            QVERIFY(QDir().mkpath(m_home.filePath(QString::fromLatin1(dir))));
        QFile::setPermissions(
            m_home.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    void registerAndStaySignedIn()
    {
        const QString nickname = "e2e_tester";
        {
            Client client;
            launch(client);
            QTRY_VERIFY_WITH_TIMEOUT(client.read().contains("vemra.client.session: ready, signed out"), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(client.captchas().size() >= 1, 10000);
            focusWindowOf(client);
            if (QTest::currentTestFailed())
                return;

            // The e-mail field has the focus; the registration tab is one step back.
            const qsizetype captchasBefore = client.captchas().size();
            keys({ "shift+Tab", "space" });
            QTRY_VERIFY_WITH_TIMEOUT(client.captchas().size() > captchasBefore, 10000);
            const QString captchaId = client.captchas().last();
            const QString code = m_service.captchaCode(captchaId);
            QCOMPARE(code.size(), 5);

            // Each helper fails the test on its own; the checks below then report the state.
            keys({ "Tab" });
            type(nickname);
            keys({ "Tab" });
            type("e2e@example.org");
            keys({ "Tab" });
            type("e2e-password");
            keys({ "Tab", "Tab" }); // past the captcha refresh button
            type(code);
            keys({ "Return" });

            QTRY_VERIFY_WITH_TIMEOUT(client.read().contains("vemra.client.session: signed in as " + nickname), 20000);
            QVERIFY2(!client.read().contains("failed:"), qPrintable(client.log));
            // The token is in the owner-only file before the program goes.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(dataDir()).filePath("vemra-token")), 10000);
        }
        {
            Client client;
            launch(client);
            QTRY_VERIFY_WITH_TIMEOUT(client.read().contains("vemra.client.session: ready, signed in"), 20000);
            QVERIFY(client.read().contains("vemra.client.session: signed in as " + nickname));
            QCOMPARE(client.captchas().size(), 0); // the sign-in view never showed
        }
    }
};

VEMRA_TEST_GUILESS_MAIN(TestE2eSignIn)
#include "tst_e2e_sign_in.moc"
