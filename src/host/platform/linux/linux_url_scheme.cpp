/*
 * Writes a hidden desktop entry for the program, then names it in mimeapps.list as the default
 * handler for the scheme. The order matters: the list refers to the entry by file name, so if the
 * entry cannot be written the list is left as it was.
 */
#include "desktop_entry.h"
#include "linux_platform.h"

#include <QStandardPaths>

namespace vemra::host::platform {

void LinuxUrlSchemeRegistrar::registerScheme(const QString& programPath)
{
    if (programPath.isEmpty())
        return;
    const QString handlerName = QStringLiteral("vemra-url-handler.desktop");
    // arg replaces only %1; "%u" has no digit, so it stays for the desktop to fill with the link.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=VEMRA\nExec=%1 %u\n"
                                         "NoDisplay=true\nMimeType=x-scheme-handler/vemra;\n")
                              .arg(linux_desktop::execQuoted(programPath));
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!linux_desktop::writeFileAtomically(dataHome + QStringLiteral("/applications/") + handlerName, entry.toUtf8()))
        return;
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    linux_desktop::writeKey(configHome + QStringLiteral("/mimeapps.list"), QStringLiteral("Default Applications"),
        QStringLiteral("x-scheme-handler/vemra"), handlerName);
}

} // namespace vemra::host::platform
