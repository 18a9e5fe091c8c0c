/*
 * Runs the desktop entry helpers and the autostart, URL scheme and shortcut classes on real files,
 * then reads the result back as whole text or key by key. QTest calls init() before each test
 * function, which points the environment to a new temporary folder, so no test sees what another
 * wrote. The classes are given no folder here; the environment is what steers them.
 */
#include "test_main.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/linux_platform.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vemra::host::platform;
namespace de = vemra::host::platform::linux_desktop;

// The Linux desktop integration, writing real files under private XDG folders.
class TestLinuxPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void execQuoting_data();
    void execQuoting();
    void writeKeyKeepsOtherLines();
    void autostartEntry();
    void urlSchemeHandler();
    void shortcutRepair();

private:
    QString readAll(const QString& path)
    {
        // A file that can't be opened reads as a null string, so a missing file shows up as a
        // failed comparison with the expected text.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Replaced by init(), which deletes the former test's folder with its files.
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestLinuxPlatform::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path() + QStringLiteral("/data")));
    // HOME matters as well as the XDG variables: shortcutRepair() expects the desktop folder to
    // lie below it.
    qputenv("HOME", QFile::encodeName(m_home->path()));
}

void TestLinuxPlatform::execQuoting_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "/opt/vemra/vemra"
                           << "\"/opt/vemra/vemra\"";
    QTest::newRow("space") << "/home/a b/vemra"
                           << "\"/home/a b/vemra\"";
    // Two layers of escaping add up. Quoting puts a backslash before the dollar sign, backtick or
    // quote, and the entry file's own string rules double that backslash. The file therefore holds
    // two backslashes before each of these characters; the C++ literal shows four.
    QTest::newRow("shell characters") << "/x/$HOME`id`\"q\""
                                      << "\"/x/\\\\$HOME\\\\`id\\\\`\\\\\"q\\\\\"\"";
    // One backslash in the path becomes two by quoting and four by the string rules, written as
    // eight in the literal.
    QTest::newRow("backslash") << "/x\\y"
                               << "\"/x\\\\\\\\y\"";
    // A percent sign starts a field code in Exec, so one that belongs to the path is doubled.
    QTest::newRow("field code") << "/x/%u"
                                << "\"/x/%%u\"";
}

void TestLinuxPlatform::execQuoting()
{
    QFETCH(QString, path);
    QFETCH(QString, quoted);
    QCOMPARE(de::execQuoted(path), quoted);
}

void TestLinuxPlatform::writeKeyKeepsOtherLines()
{
    const QString file = m_home->path() + QStringLiteral("/mimeapps.list");
    QVERIFY(de::writeFileAtomically(file,
        "# mine\n[Added Associations]\ntext/plain=a.desktop\n\n[Default "
        "Applications]\nx-scheme-handler/vemra=old.desktop\n"
        "text/html=b.desktop\n"));
    // The key exists, so its value is replaced in place and the line after it stays where it was.
    QVERIFY(de::writeKey(file, "Default Applications", "x-scheme-handler/vemra", "new.desktop"));
    // A new key goes after the last line of its own group, before the blank line that parts it
    // from the next group, not at the end of the file.
    QVERIFY(de::writeKey(file, "Added Associations", "image/png", "c.desktop"));
    QCOMPARE(readAll(file),
        QStringLiteral("# mine\n[Added Associations]\ntext/plain=a.desktop\nimage/png=c.desktop\n\n"
                       "[Default Applications]\nx-scheme-handler/vemra=new.desktop\ntext/html=b.desktop\n"));
    QCOMPARE(de::readKey(file, "Default Applications", "text/html"), QStringLiteral("b.desktop"));
    // text/plain stands in the other group, so a lookup must stop at the group's end. A null
    // string means the key is absent.
    QVERIFY(de::readKey(file, "Default Applications", "text/plain").isNull());

    // Neither the file nor its two parent folders exist yet; writeKey() has to make them and the
    // group header too.
    const QString fresh = m_home->path() + QStringLiteral("/new/dir/list");
    QVERIFY(de::writeKey(fresh, "G", "k", "v"));
    QCOMPARE(readAll(fresh), QStringLiteral("[G]\nk=v\n"));
}

void TestLinuxPlatform::autostartEntry()
{
    LinuxAutostart autostart;
    QVERIFY(!autostart.isEnabled());
    // Turning off reports false when there is no entry to remove; the same request further down
    // succeeds because an entry exists by then.
    QVERIFY(!autostart.setEnabled(false, QStringLiteral("/opt/vemra")));
    QVERIFY(!autostart.setEnabled(true, QString()));
    QVERIFY(autostart.setEnabled(true, QStringLiteral("/opt/my apps/vemra")));
    // Enabling twice is no error.
    QVERIFY(autostart.setEnabled(true, QStringLiteral("/opt/my apps/vemra")));
    QVERIFY(autostart.isEnabled());
    const QString entry = m_home->path() + QStringLiteral("/config/autostart/vemra.desktop");
    QCOMPARE(de::readKey(entry, "Desktop Entry", "Exec"), QStringLiteral("\"/opt/my apps/vemra\""));
    QVERIFY(autostart.setEnabled(false, QString()));
    QVERIFY(!autostart.isEnabled());
    QVERIFY(!QFile::exists(entry));

    // An entry without a program does not count.
    QVERIFY(de::writeFileAtomically(entry, "[Desktop Entry]\nExec=\n"));
    QVERIFY(!autostart.isEnabled());
}

void TestLinuxPlatform::urlSchemeHandler()
{
    LinuxUrlSchemeRegistrar registrar;
    registrar.registerScheme(QStringLiteral("/opt/vemra/vemra"));
    const QString handler = m_home->path() + QStringLiteral("/data/applications/vemra-url-handler.desktop");
    // Here %u stands outside the quotes and stays a live field code, which the desktop replaces
    // with the clicked address. Inside the quotes it would have been doubled, as in the "field
    // code" row above.
    QCOMPARE(de::readKey(handler, "Desktop Entry", "Exec"), QStringLiteral("\"/opt/vemra/vemra\" %u"));
    QCOMPARE(de::readKey(handler, "Desktop Entry", "MimeType"), QStringLiteral("x-scheme-handler/vemra;"));
    const QString mimeapps = m_home->path() + QStringLiteral("/config/mimeapps.list");
    QCOMPARE(de::readKey(mimeapps, "Default Applications", "x-scheme-handler/vemra"),
        QStringLiteral("vemra-url-handler.desktop"));

    // Every start rewrites the entry, so a moved program is found again.
    registrar.registerScheme(QStringLiteral("/usr/local/bin/vemra"));
    QCOMPARE(de::readKey(handler, "Desktop Entry", "Exec"), QStringLiteral("\"/usr/local/bin/vemra\" %u"));
    // The second registration must replace the association, not add another line for the same key.
    QCOMPARE(readAll(mimeapps).count(QStringLiteral("x-scheme-handler/vemra")), 1);
}

void TestLinuxPlatform::shortcutRepair()
{
    // In test mode QStandardPaths swaps some locations for folders of its own, which would bypass
    // the variables set in init().
    QStandardPaths::setTestModeEnabled(false);
    // The blank and the apostrophe check that the icon path is written as it is, without quoting,
    // unlike a path in Exec.
    const QString programDir = m_home->path() + QStringLiteral("/it's here");
    QVERIFY(QDir().mkpath(programDir));
    const QString program = programDir + QStringLiteral("/vemra");
    const QString icon = programDir + QStringLiteral("/vemra-icon.png");
    const QString shortcut
        = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/vemra.desktop");
    // Stops the test before it could touch the desktop folder of whoever runs it.
    QVERIFY(shortcut.startsWith(m_home->path()));

    LinuxShortcutRepair repair;
    QVERIFY(!repair.repair(program)); // no icon beside the program
    QVERIFY(de::writeFileAtomically(icon, "png"));
    QVERIFY(repair.repair(program)); // no shortcut: nothing to do
    QVERIFY(!QFile::exists(shortcut));

    QVERIFY(de::writeFileAtomically(shortcut, "[Desktop Entry]\nName=VEMRA\nIcon=/old.png\nExec=vemra\n"));
    QVERIFY(repair.repair(program));
    // Just the Icon value may change: the name, the Exec line and their order have to survive the
    // repair.
    QCOMPARE(readAll(shortcut),
        QStringLiteral("[Desktop Entry]\nName=VEMRA\nIcon=") + icon + QStringLiteral("\nExec=vemra\n"));
}

VEMRA_TEST_GUILESS_MAIN(TestLinuxPlatform)
#include "tst_linux_platform.moc"
