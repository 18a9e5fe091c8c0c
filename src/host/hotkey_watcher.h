#pragma once

#include "platform/platform.h"

#include <QJsonObject>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <vector>

namespace vemra::host {

class HostBridge;

// The push-to-talk keys the system-wide keyboard hook reports as "vemra-hotkey" events.
// The hook thread only tests the watched list under its mutex and posts an event; the bridge
// delivers it on the GUI thread.
class HotkeyWatcher {
public:
    HotkeyWatcher(platform::KeyboardHook& hook, HostBridge& bridge);

    // Starts the hook once, waiting at most 2000 ms for it; answers whether it is active.
    bool start();

    // Replaces the watched keys with the known names of `keys`; answers `handled` (every accepted
    // name in the order given, repeats included) and `active`.
    QJsonObject setKeys(const QStringList& keys);

    bool isWatched(int virtualKey);

private:
    platform::KeyboardHook& m_hook;
    HostBridge& m_bridge;
    std::mutex m_mutex;
    std::vector<int> m_watched;
    std::atomic<bool> m_active { false };
    bool m_started = false;
};

} // namespace vemra::host
