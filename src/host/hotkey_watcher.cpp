/*
 * Links the keyboard hook to the bridge: the hook asks whether a key is watched, and its presses
 * and releases become events carrying the key's name. The watched list is shared between the
 * hook's callbacks and setKeys, so a mutex guards it.
 */
#include "hotkey_watcher.h"

#include "host_bridge.h"
#include "key_names.h"

#include <QJsonArray>

namespace vemra::host {

HotkeyWatcher::HotkeyWatcher(platform::KeyboardHook& hook, HostBridge& bridge)
    : m_hook(hook)
    , m_bridge(bridge)
{ }

bool HotkeyWatcher::start()
{
    if (m_started)
        return m_active;
    // Set before the attempt, so a failed start is not repeated; later calls answer the stored
    // result.
    m_started = true;
    const bool active = m_hook.start([this](int vk) { return isWatched(vk); },
        [this](int vk, bool pressed) {
            const auto name = nameOfVirtualKey(vk);
            if (!name)
                return;
            m_bridge.emitEvent(QStringLiteral("vemra-hotkey"),
                QJsonObject { { QStringLiteral("code"), *name },
                    { QStringLiteral("state"), pressed ? QStringLiteral("Pressed") : QStringLiteral("Released") } });
        },
        2000);
    m_active = active;
    return active;
}

QJsonObject HotkeyWatcher::setKeys(const QStringList& keys)
{
    std::vector<int> watched;
    QJsonArray handled;
    for (const QString& name : keys) {
        const auto vk = virtualKeyOfName(name);
        if (!vk)
            continue;
        // Two spellings can mean one key: "F5" and "F05" both give 116, which is watched once
        // while both names are listed as handled.
        if (std::find(watched.begin(), watched.end(), *vk) == watched.end())
            watched.push_back(*vk);
        handled.append(name);
    }
    {
        // The list is built before locking, so the hook waits only for the swap and sees either
        // the old or the new set.
        std::lock_guard lock(m_mutex);
        m_watched = std::move(watched);
    }
    return QJsonObject { { QStringLiteral("handled"), handled }, { QStringLiteral("active"), bool(m_active) } };
}

bool HotkeyWatcher::isWatched(int virtualKey)
{
    std::lock_guard lock(m_mutex);
    return std::find(m_watched.begin(), m_watched.end(), virtualKey) != m_watched.end();
}

} // namespace vemra::host
