/*
 * Feeds made-up command lines and settings to the functions that decide how the program starts:
 * the invite scan, the option parser and the choice of render backend. They get their input as
 * parameters, so tables can cover the cases without changing the process's environment. The parser
 * reports trouble through an error text in its result, which the tests read before they trust the
 * options. The data folder test also works on real folders and their permissions.
 */
#include "test_main.h"
#include "invite_link.h"
#include "render_backend.h"
#include "startup_options.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vemra::host;

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startupInviteScan_data();
    void startupInviteScan();
    void options_data();
    void options();
    void dataDirIsCreatedAndMadeAbsolute();
    void renderBackend_data();
    void renderBackend();
};

void TestStartup::startupInviteScan_data()
{
    QTest::addColumn<QStringList>("arguments");
    // An invalid QVariant stands for no invite, which keeps it apart from an invite with empty
    // text.
    QTest::addColumn<QVariant>("invite");
    QTest::newRow("none") << QStringList {} << QVariant();
    QTest::newRow("code") << QStringList { "vemra://invite/abc" } << QVariant("abc");
    // An empty code doesn't end the scan here, unlike in Shell::handleSecondStart(), where the
    // first argument with the prefix decides.
    QTest::newRow("bare prefix passed over")
        << QStringList { "vemra://invite/", "vemra://invite/abc/" } << QVariant("abc");
    QTest::newRow("first non-empty wins")
        << QStringList { "vemra://invite///", "vemra://invite/one", "vemra://invite/two" } << QVariant("one");
    // Neither the percent code nor the question mark is treated as part of a URL; the text after
    // the prefix is the code.
    QTest::newRow("not decoded") << QStringList { "vemra://invite/a%20b?c" } << QVariant("a%20b?c");
    // The whole prefix is compared with its case, so the capital in "Invite" is enough to miss.
    QTest::newRow("other scheme") << QStringList { "https://invite/abc", "vemra://Invite/abc" } << QVariant();
}

void TestStartup::startupInviteScan()
{
    QFETCH(QStringList, arguments);
    QFETCH(QVariant, invite);
    const auto found = scanStartupInvite(arguments);
    // Compared before the value is read, so a wrong hit and a wrong miss both fail here.
    QCOMPARE(found.has_value(), invite.isValid());
    if (found)
        QCOMPARE(*found, invite.toString());
}

void TestStartup::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("serviceUrl"); // empty when an error is expected
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("option wins over environment")
        << QStringList { "--service", "http://127.0.0.1:4000/" } << "http://127.0.0.1:5000"
        << "http://127.0.0.1:4000"
        << "";
    QTest::newRow("equals form") << QStringList { "--service=https://node.test" } << ""
                                 << "https://node.test"
                                 << "";
    QTest::newRow("environment") << QStringList {} << "http://127.0.0.1:5000//"
                                 << "http://127.0.0.1:5000"
                                 << "";
    // With neither an option nor an environment value, the service address falls back to port 3001
    // on loopback. The invite and the toolkit's own option with its value must pass without an
    // error.
    QTest::newRow("invite links are not options")
        << QStringList { "vemra://invite/abc", "-platform", "offscreen" } << ""
        << "http://127.0.0.1:3001"
        << "";
    QTest::newRow("toolkit double-dash option") << QStringList { "--platform", "offscreen" } << ""
                                                << "http://127.0.0.1:3001"
                                                << "";
    QTest::newRow("bad scheme") << QStringList { "--service", "ftp://127.0.0.1" } << ""
                                << ""
                                << "ftp://127.0.0.1";
    QTest::newRow("no host") << QStringList { "--service", "http://" } << ""
                             << ""
                             << "--service";
    // Without a scheme this is no usable address. The message has to name the variable, since the
    // user typed no option that could be blamed.
    QTest::newRow("bad environment") << QStringList {} << "127.0.0.1:3001"
                                     << ""
                                     << "VEMRA_SERVICE_URL";
    // The service address must be a plain base: a query is refused here, and a user name with
    // password in the next row.
    QTest::newRow("query") << QStringList { "--service", "http://127.0.0.1?x=1" } << ""
                           << ""
                           << "--service";
    QTest::newRow("credentials") << QStringList { "--service", "http://u:p@127.0.0.1" } << ""
                                 << ""
                                 << "--service";
    QTest::newRow("missing value") << QStringList { "--service" } << ""
                                   << ""
                                   << "needs a value";
    // The misspelling is intended: an unknown option must stop the start with its name, not be
    // passed over.
    QTest::newRow("unknown option") << QStringList { "--servcie", "x" } << ""
                                    << ""
                                    << "unknown option --servcie";
}

void TestStartup::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, serviceUrl);
    QFETCH(QString, errorPart);

    QTemporaryDir dir;
    // The parser expects the program's path as the first element, which the rows leave out.
    arguments.prepend(QStringLiteral("/usr/bin/vemra"));
    const auto result = parseStartupOptions(arguments, environment, dir.path());
    // A row without a service address expects an error. Such a row needs a non-empty errorPart,
    // because contains() is true for an empty text and would then pass without any error.
    if (serviceUrl.isEmpty()) {
        QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
    } else {
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.options.serviceUrl.toString(), serviceUrl);
    }
}

void TestStartup::dataDirIsCreatedAndMadeAbsolute()
{
    QTemporaryDir dir;
    // The "a" folder never exists, so the ".." has to be resolved in the text, giving "/b/c" below
    // the temporary folder.
    const QString nested = dir.path() + QStringLiteral("/a/../b/c");
    auto result = parseStartupOptions({ "vemra", "--data-dir", nested }, QString(), QString());
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // The expected path starts from the canonical one, because the temporary folder may itself be
    // reached through a symbolic link.
    QCOMPARE(result.options.dataDir, QDir(dir.path()).canonicalPath() + QStringLiteral("/b/c"));
    QVERIFY(QFileInfo(result.options.dataDir).isDir());
    // Made here: its owner's alone. Named by the user and already there: left as it was.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    // Qt reports separate bits for the file's owner and for the current user. They are the same
    // person here, so both sets belong in the expected value.
    QCOMPARE(QFile::permissions(result.options.dataDir), ownerOnly);
    const auto shared = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    // Opens the folder to its group, then parses the same arguments again: the second run finds
    // the folder there and must not tighten it.
    QVERIFY(QFile::setPermissions(result.options.dataDir, shared));
    result = parseStartupOptions({ "vemra", "--data-dir", nested }, QString(), QString());
    QCOMPARE(QFile::permissions(result.options.dataDir), shared);

    // A plain file stands where a folder is wanted. Named directly it is "not a folder"; as the
    // parent of a new folder it makes the creation fail, which is a different message.
    QFile file(dir.path() + QStringLiteral("/plain"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    result = parseStartupOptions({ "vemra", "--data-dir", file.fileName() }, QString(), QString());
    QVERIFY(result.error.contains(QStringLiteral("not a folder")));
    result = parseStartupOptions(
        { "vemra", "--data-dir", file.fileName() + QStringLiteral("/sub") }, QString(), QString());
    QVERIFY(result.error.contains(QStringLiteral("cannot be created")));
}

void TestStartup::renderBackend_data()
{
    QTest::addColumn<QString>("override");
    QTest::addColumn<bool>("toolkitChoice");
    QTest::addColumn<bool>("softwareGl");
    QTest::addColumn<bool>("renderNode");
    QTest::addColumn<bool>("software");
    // The rows pin down an order of precedence. A known override wins over the rest, then the
    // toolkit's own choice, and after these either forced software OpenGL or a missing render node
    // leads to software.
    QTest::newRow("GPU") << "" << false << false << true << false;
    QTest::newRow("no render node: emulated OpenGL") << "" << false << false << false << true;
    QTest::newRow("software OpenGL forced") << "" << false << true << true << true;
    // The blank in front and the capital are tolerated, so " Software" counts as "software".
    QTest::newRow("override software on a GPU") << " Software" << false << false << true << true;
    QTest::newRow("override opengl without a node") << "opengl" << false << false << false << false;
    QTest::newRow("toolkit's own variable wins") << "" << true << false << false << false;
    QTest::newRow("our override beats the toolkit's") << "software" << true << false << true << true;
    // "vulkan" is treated as if no override was given; the software result comes from the missing
    // render node.
    QTest::newRow("unknown override ignored") << "vulkan" << false << false << false << true;
}

void TestStartup::renderBackend()
{
    QFETCH(QString, override);
    QFETCH(bool, toolkitChoice);
    QFETCH(bool, softwareGl);
    QFETCH(bool, renderNode);
    QFETCH(bool, software);
    const RenderEnvironment environment { override, toolkitChoice, softwareGl, renderNode };
    // The table tells software from the rest and doesn't check which other backend was chosen.
    QCOMPARE(chooseRenderBackend(environment) == RenderBackend::Software, software);
}

VEMRA_TEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
