/*
 * Switches start at login by writing or deleting one desktop file, with no state kept in memory:
 * isEnabled reads the file anew on each call and looks only for a non-empty Exec value, not at
 * which program it names. Enabling replaces the whole file, so after the program has moved,
 * enabling again records the new path.
 */
#include "desktop_entry.h"
#include "linux_platform.h"

#include <QFile>
#include <QStandardPaths>

namespace vemra::host::platform {

namespace {
QString autostartFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/vemra.desktop");
}
} // namespace

bool LinuxAutostart::isEnabled()
{
    return !linux_desktop::readKey(autostartFile(), QStringLiteral("Desktop Entry"), QStringLiteral("Exec")).isEmpty();
}

bool LinuxAutostart::setEnabled(bool enabled, const QString& programPath)
{
    if (!enabled)
        return QFile::remove(autostartFile());
    if (programPath.isEmpty())
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=VEMRA\nExec=%1\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(linux_desktop::execQuoted(programPath));
    return linux_desktop::writeFileAtomically(autostartFile(), entry.toUtf8());
}

} // namespace vemra::host::platform
