/*
 * Compares the shortcut's Icon value with the icon path beside the program and rewrites the file
 * only when they differ. For /opt/v/vemra that path is /opt/v/vemra-icon.png. The icon is tested
 * before the shortcut, so a missing icon answers false even when there is no shortcut.
 */
#include "desktop_entry.h"
#include "linux_platform.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vemra::host::platform {

bool LinuxShortcutRepair::repair(const QString& programPath)
{
    if (programPath.isEmpty())
        return false;
    const QString iconPath = QFileInfo(programPath).absolutePath() + QStringLiteral("/vemra-icon.png");
    if (!QFileInfo::exists(iconPath))
        return false;
    const QString shortcut
        = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/vemra.desktop");
    if (!QFileInfo::exists(shortcut))
        return true;
    const QString group = QStringLiteral("Desktop Entry");
    const QString key = QStringLiteral("Icon");
    if (linux_desktop::readKey(shortcut, group, key) == iconPath)
        return true;
    return linux_desktop::writeKey(shortcut, group, key, iconPath);
}

} // namespace vemra::host::platform
