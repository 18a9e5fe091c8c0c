#pragma once

#include "../platform.h"

#include <QStringList>
#include <vector>

namespace vemra::host::platform::fake {

// In-memory stand-ins for the operating system, for tests. Each records what it was asked and
// answers what the test put in it.

struct FakeAutostart final : Autostart {
    std::optional<QString> entry;
    bool failWrites = false;
    bool isEnabled() override { return entry && !entry->isEmpty(); }
    bool setEnabled(bool enabled, const QString& programPath) override
    {
        if (failWrites)
            return false;
        if (!enabled)
            return std::exchange(entry, std::nullopt).has_value();
        if (programPath.isEmpty())
            return false;
        entry = programPath;
        return true;
    }
};

struct FakeUrlScheme final : UrlSchemeRegistrar {
    QStringList registered;
    void registerScheme(const QString& programPath) override { registered << programPath; }
};

struct FakeShortcutRepair final : ShortcutRepair {
    bool answer = true;
    int calls = 0;
    bool repair(const QString&) override { return ++calls, answer; }
};

struct FakeForeground final : ForegroundProcess {
    std::optional<QString> name;
    std::optional<QString> foregroundProcessName() override { return name; }
};

struct FakeKeyboardHook final : KeyboardHook {
    bool active = true;
    IsWatched isWatched;
    KeySink sink;
    bool start(IsWatched w, KeySink s, int) override
    {
        isWatched = std::move(w);
        sink = std::move(s);
        return active;
    }
    // Simulates a key event of the desktop, as the system hook would deliver it.
    void press(int vk, bool pressed)
    {
        if (sink && isWatched && isWatched(vk))
            sink(vk, pressed);
    }
};

struct FakeNotifier final : ChatNotifier {
    std::vector<ChatNotification> shown;
    std::function<void(const QString&)> onClicked;
    void notify(const ChatNotification& n, std::function<void(const QString&)> clicked) override
    {
        shown.push_back(n);
        onClicked = std::move(clicked);
    }
};

} // namespace vemra::host::platform::fake
