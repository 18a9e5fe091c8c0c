#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vemra::host::platform {

// Starting the program when the user logs in.
class Autostart {
public:
    virtual ~Autostart() = default;
    // True when a start-at-login entry exists and names a program.
    virtual bool isEnabled() = 0;
    // Creates or removes the entry for `programPath`; true when the change was made. Removing an
    // entry that does not exist answers false.
    virtual bool setEnabled(bool enabled, const QString& programPath) = 0;
};

// Registering the program as the handler of "vemra:" links. Failures are silent.
class UrlSchemeRegistrar {
public:
    virtual ~UrlSchemeRegistrar() = default;
    virtual void registerScheme(const QString& programPath) = 0;
};

// Pointing the desktop shortcut at the icon that ships beside the program.
class ShortcutRepair {
public:
    virtual ~ShortcutRepair() = default;
    // False without the icon file; true when the shortcut is missing (nothing to do) or now
    // carries the icon.
    virtual bool repair(const QString& programPath) = 0;
};

// The name of the program that owns the focused window of the desktop.
class ForegroundProcess {
public:
    virtual ~ForegroundProcess() = default;
    // The process name without ".exe", trimmed; nothing when it cannot be told.
    virtual std::optional<QString> foregroundProcessName() = 0;
};

// A system-wide keyboard watcher that never swallows keys.
class KeyboardHook {
public:
    virtual ~KeyboardHook() = default;
    using IsWatched = std::function<bool(int virtualKey)>;
    using KeySink = std::function<void(int virtualKey, bool pressed)>;
    // Starts the watcher; `sink` may be called on any thread, only for keys `isWatched` accepts.
    // Answers whether the watcher is active, waiting at most `timeoutMs`.
    virtual bool start(IsWatched isWatched, KeySink sink, int timeoutMs) = 0;
};

struct ChatNotification {
    QString title;
    QString body;
    QString channelId;
    QString avatar; // a picture file on this machine, or empty
};

// Desktop notifications for chat messages. `onClicked` runs on the GUI thread with the clicked
// notification's channel id.
class ChatNotifier {
public:
    virtual ~ChatNotifier() = default;
    virtual void notify(const ChatNotification& notification, std::function<void(const QString&)> onClicked) = 0;
};

// Everything the host asks of the operating system, one implementation per platform.
struct Platform {
    std::unique_ptr<Autostart> autostart;
    std::unique_ptr<UrlSchemeRegistrar> urlScheme;
    std::unique_ptr<ShortcutRepair> shortcutRepair;
    std::unique_ptr<ForegroundProcess> foreground;
    std::unique_ptr<KeyboardHook> keyboardHook;
    std::unique_ptr<ChatNotifier> notifier;
};

// The implementation for the platform the program was built for.
Platform nativePlatform();

} // namespace vemra::host::platform
