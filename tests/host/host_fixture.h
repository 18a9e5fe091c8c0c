/*
 * Builds a complete host in memory: the constructor installs fakes as the platform services,
 * registers the commands on the bridge and starts recording. Tests then invoke commands through
 * the bridge and steer or inspect the fakes through the pointers kept here.
 */
#pragma once

#include "host_bridge.h"
#include "host_commands.h"
#include "host_state.h"
#include "hotkey_watcher.h"
#include "platform/fake/fake_platform.h"

#include <QJsonArray>
#include <vector>

namespace vemra::host::test {

// The host's command table wired to fake platform services, recording every event it sends.
struct HostFixture {
    platform::fake::FakeAutostart* autostart = new platform::fake::FakeAutostart;
    platform::fake::FakeShortcutRepair* shortcut = new platform::fake::FakeShortcutRepair;
    platform::fake::FakeForeground* foreground = new platform::fake::FakeForeground;
    platform::fake::FakeKeyboardHook* hook = new platform::fake::FakeKeyboardHook;
    platform::fake::FakeNotifier* notifier = new platform::fake::FakeNotifier;
    platform::Platform platform;
    AppState state;
    HostBridge bridge;
    // Built from the hook and the bridge, so both must stay declared above it; declared after the
    // platform, it is also destroyed before the hook the platform owns.
    HotkeyWatcher hotkeys { *hook, bridge };
    int windowShows = 0;
    std::vector<std::pair<QString, QJsonValue>> events;

    explicit HostFixture(std::optional<QString> startupInvite = std::nullopt)
        : state(std::move(startupInvite))
    {
        // From here the platform owns the fakes; the raw pointers only give access and must not be
        // deleted.
        platform.autostart.reset(autostart);
        platform.urlScheme = std::make_unique<platform::fake::FakeUrlScheme>();
        platform.shortcutRepair.reset(shortcut);
        platform.foreground.reset(foreground);
        platform.keyboardHook.reset(hook);
        platform.notifier.reset(notifier);
        registerHostCommands(
            bridge, { state, platform, hotkeys, [this] { ++windowShows; }, QStringLiteral("/opt/vemra/bin/vemra") });
        QObject::connect(&bridge, &HostBridge::eventEmitted,
            [this](const QString& name, const QJsonValue& payload) { events.emplace_back(name, payload); });
    }
};

} // namespace vemra::host::test
