#pragma once

// The operating-system services of a desktop program under test: the desktop's real notifications
// (freedesktop, over the session bus), and stand-ins for everything else, so that nothing touches
// this machine's autostart, links, shortcuts or keyboard.

#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_platform.h"

namespace vemra::testing {

inline host::platform::Platform platformWithDesktopNotifications()
{
    namespace fake = host::platform::fake;
    host::platform::Platform platform;
    platform.autostart = std::make_unique<fake::FakeAutostart>();
    platform.urlScheme = std::make_unique<fake::FakeUrlScheme>();
    platform.shortcutRepair = std::make_unique<fake::FakeShortcutRepair>();
    platform.foreground = std::make_unique<fake::FakeForeground>();
    platform.keyboardHook = std::make_unique<fake::FakeKeyboardHook>();
    platform.notifier = std::make_unique<host::platform::LinuxChatNotifier>();
    return platform;
}

} // namespace vemra::testing
