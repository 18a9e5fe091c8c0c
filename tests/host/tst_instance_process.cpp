#include "test_main.h"
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// The real program, started twice: the second start hands its arguments to the first and
// exits; the first announces the invite link and shows its window.
class TestInstanceProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void secondStartHandsOver_data();
    void secondStartHandsOver();
    void startsWithoutATray();
    void badOptionsExitWithTwo();
    void startsOnAFullDisk();

private:
    QProcessEnvironment environment() const;
    QString takeOutput();

    QString m_program;
    QTemporaryDir m_home;
    QProcess m_primary;
    QString m_output; // since the last clear
    QString m_all; // everything the first instance wrote
};

QProcessEnvironment TestInstanceProcess::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vemra.host.events.debug=true"));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    // No credential store: the session token goes to the data folder, and no keyring daemon is
    // started for these runs.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + m_home.path() + QStringLiteral("/no-bus"));
    return env;
}

QString TestInstanceProcess::takeOutput()
{
    const QString text = QString::fromUtf8(m_primary.readAllStandardError());
    m_output += text;
    m_all += text;
    return m_output;
}

void TestInstanceProcess::initTestCase()
{
    m_program = qEnvironmentVariable("VEMRA_BINARY_DIR") + QStringLiteral("/vemra");
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    QFile::setPermissions(m_home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_primary.setProcessEnvironment(environment());
    m_primary.start(m_program,
        { QStringLiteral("--data-dir"), m_home.path() + QStringLiteral("/data-dir"),
            QStringLiteral("vemra://invite/first") });
    QVERIFY(m_primary.waitForStarted());
    // Until the first instance holds the data folder, a second start would become the first.
    // Its set-up step ends with the tray report, as the offscreen desktop has no tray.
    QTRY_VERIFY_WITH_TIMEOUT(takeOutput().contains(QStringLiteral("[tray] ")), 60000);
}

void TestInstanceProcess::cleanupTestCase()
{
    m_primary.kill();
    m_primary.waitForFinished();
}

void TestInstanceProcess::secondStartHandsOver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("deepLink"); // empty: none expected
    QTest::newRow("code and slashes") << QStringList { "vemra://invite/abc///" } << "abc";
    QTest::newRow("bare prefix") << QStringList { "vemra://invite/" } << "";
    QTest::newRow("prefix and slashes") << QStringList { "vemra://invite///" } << "";
    QTest::newRow("no arguments") << QStringList {} << "";
    QTest::newRow("only the first link counts") << QStringList { "vemra://invite/", "vemra://invite/xyz" } << "";
}

void TestInstanceProcess::secondStartHandsOver()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, deepLink);

    m_output.clear();
    takeOutput();
    m_output.clear();

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(m_program,
        QStringList { QStringLiteral("--data-dir"), m_home.path() + QStringLiteral("/data-dir") } + arguments);
    QVERIFY2(second.waitForFinished(60000),
        qPrintable(QStringLiteral("second start still running; it wrote: ")
            + QString::fromUtf8(second.readAllStandardError()) + QStringLiteral("\nfirst instance wrote: ")
            + takeOutput()));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // The deep link, when there is one, comes before the window is shown.
    QTRY_VERIFY_WITH_TIMEOUT(takeOutput().contains(QStringLiteral("event vemra-window-shown")), 60000);
    const QString output = takeOutput();
    QCOMPARE(output.count(QStringLiteral("event vemra-window-shown")), 1);
    const QRegularExpression link(QStringLiteral("event vemra-deep-link \\[\"([^\"]*)\"\\]"));
    const auto match = link.match(output);
    QCOMPARE(match.hasMatch() ? match.captured(1) : QString(), deepLink);
    QCOMPARE(m_primary.state(), QProcess::Running);
}

void TestInstanceProcess::startsWithoutATray()
{
    // The offscreen desktop has no tray: the program says so once and keeps running.
    takeOutput();
    QCOMPARE(m_all.count(QStringLiteral("[tray] ")), 1);
    QVERIFY(m_all.startsWith(QStringLiteral("[tray] ")) || m_all.contains(QStringLiteral("\n[tray] ")));
    QCOMPARE(m_primary.state(), QProcess::Running);
}

void TestInstanceProcess::badOptionsExitWithTwo()
{
    for (const QStringList& arguments : { QStringList { "--service", "ftp://127.0.0.1" },
             QStringList { "--data-dir", "/proc/version" }, QStringList { "--no-such-option" } }) {
        QProcess bad;
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")); // no display: must not matter
        bad.setProcessEnvironment(env);
        bad.start(m_program, arguments);
        QVERIFY(bad.waitForFinished(60000));
        QCOMPARE(bad.exitStatus(), QProcess::NormalExit);
        QCOMPARE(bad.exitCode(), 2);
        QVERIFY(bad.readAllStandardError().startsWith("vemra: "));
    }
}

// A data folder on a full disk: the lock cannot be written, which is not another instance holding
// it. The program says so and runs (from memory) instead of blaming an instance that does not exist.
void TestInstanceProcess::startsOnAFullDisk()
{
    if (::geteuid() != 0)
        QSKIP("a full file system of the test's own needs root to mount");
    const QString full = m_home.path() + QStringLiteral("/full");
    QVERIFY(QDir().mkpath(full));
    if (QProcess::execute(QStringLiteral("mount"), { "-t", "tmpfs", "-o", "size=64k", "tmpfs", full }) != 0)
        QSKIP("this machine does not let the test mount a file system");
    const auto unmount = qScopeGuard([&full] { QProcess::execute(QStringLiteral("umount"), { full }); });
    QVERIFY(QDir().mkpath(full + QStringLiteral("/data")));
    QProcess::execute(QStringLiteral("dd"), { "if=/dev/zero", "of=" + full + "/fill", "bs=4k" });

    QProcess onFull;
    onFull.setProcessEnvironment(environment());
    onFull.start(m_program, { QStringLiteral("--data-dir"), full + QStringLiteral("/data") });
    QVERIFY(onFull.waitForStarted());
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(onFull.readAllStandardError())).contains("[tray] "), 60000);
    QVERIFY2(err.contains(QStringLiteral("cannot write the lock file")), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("another instance")), qPrintable(err));
    QCOMPARE(onFull.state(), QProcess::Running);
    onFull.kill();
    onFull.waitForFinished();
}

VEMRA_TEST_GUILESS_MAIN(TestInstanceProcess)
#include "tst_instance_process.moc"
