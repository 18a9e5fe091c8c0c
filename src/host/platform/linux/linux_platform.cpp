/*
 * Fills each slot of the platform bundle with its Linux implementation and hands the bundle over,
 * so the caller owns the objects and finds no null pointer.
 */
#include "linux_platform.h"

namespace vemra::host::platform {

Platform nativePlatform()
{
    Platform p;
    p.autostart = std::make_unique<LinuxAutostart>();
    p.urlScheme = std::make_unique<LinuxUrlSchemeRegistrar>();
    p.shortcutRepair = std::make_unique<LinuxShortcutRepair>();
    p.foreground = std::make_unique<LinuxForegroundProcess>();
    p.keyboardHook = std::make_unique<LinuxKeyboardHook>();
    p.notifier = std::make_unique<LinuxChatNotifier>();
    return p;
}

} // namespace vemra::host::platform
