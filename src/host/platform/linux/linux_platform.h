#pragma once

#include "../platform.h"

#include <QHash>
#include <QObject>

namespace vemra::host::platform {

// XDG autostart entry: ~/.config/autostart/vemra.desktop.
class LinuxAutostart final : public Autostart {
public:
    bool isEnabled() override;
    bool setEnabled(bool enabled, const QString& programPath) override;
};

// A hidden desktop entry handling x-scheme-handler/vemra, made the default in mimeapps.list.
class LinuxUrlSchemeRegistrar final : public UrlSchemeRegistrar {
public:
    void registerScheme(const QString& programPath) override;
};

// Sets Icon= of ~/Desktop/vemra.desktop to vemra-icon.png beside the program.
class LinuxShortcutRepair final : public ShortcutRepair {
public:
    bool repair(const QString& programPath) override;
};

// The process owning the X11 window named by _NET_ACTIVE_WINDOW (through _NET_WM_PID).
class LinuxForegroundProcess final : public ForegroundProcess {
public:
    std::optional<QString> foregroundProcessName() override;
};

// Not built yet on Linux: reports an inactive hook, so the client handles keys in its window.
class LinuxKeyboardHook final : public KeyboardHook {
public:
    bool start(IsWatched, KeySink, int) override { return false; }
};

// freedesktop.org notifications over the session bus, connected on first use.
class LinuxChatNotifier final : public QObject, public ChatNotifier {
    Q_OBJECT
public:
    void notify(const ChatNotification& notification, std::function<void(const QString&)> onClicked) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    bool m_connected = false;
    // Each shown notification's room and what its click does, until it is clicked or closed.
    struct Shown {
        QString channelId;
        std::function<void(const QString&)> onClicked;
    };
    QHash<uint, Shown> m_shown;
};

} // namespace vemra::host::platform
