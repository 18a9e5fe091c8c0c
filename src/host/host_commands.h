#pragma once

#include "platform/platform.h"

#include <QString>
#include <functional>

namespace vemra::host {

class AppState;
class HostBridge;
class HotkeyWatcher;

struct HostServices {
    AppState& state;
    platform::Platform& platform;
    HotkeyWatcher& hotkeys;
    std::function<void()> showMainWindow;
    QString programPath;
};

// Registers the ten host commands on `bridge`. `services` must outlive the bridge.
void registerHostCommands(HostBridge& bridge, const HostServices& services);

// The foreground program's name, or nothing for the desktop itself and the programs that are
// never a game ("dwm", "vemra", "explorer", "powershell", in any letter case).
std::optional<QString> detectForegroundGame(platform::ForegroundProcess& foreground);

} // namespace vemra::host
