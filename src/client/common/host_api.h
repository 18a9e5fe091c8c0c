#pragma once

#include "host_bridge.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace vemra::client {

// The desktop host's commands and events as the client uses them, typed, in one place.
//
// The host is absent (null) outside the desktop host: in tests and headless runs. Then, and when
// the host refuses or fails a command, a setter does nothing and a getter answers nothing; the
// refusal is logged here and nowhere else.
class HostApi {
public:
    explicit HostApi(host::HostBridge* host = nullptr)
        : m_host(host)
    { }

    bool present() const { return m_host != nullptr; }

    // What closing the window does: "tray" or "exit".
    void setCloseBehavior(const QString& behavior) const;
    std::optional<bool> autostart() const;
    void setAutostart(bool enabled) const;
    // The invite code the program was started with (a deep link), once; empty when none.
    std::optional<QString> takeStartupInvite() const;
    // Mends the desktop shortcut's icon where the system lost it.
    void repairDesktopShortcut() const;
    // The process name of the foreground window's program; nothing when unknown.
    std::optional<QString> foregroundProcess() const;

    // Invite codes opened while running (deep links). The returned id ends the listening with
    // stopListening(); 0 when there is no host.
    quint64 onDeepLink(std::function<void(const QString& code)> handler) const;
    void stopListening(quint64 id) const;

    // Brings the main window up (shown, restored, focused).
    void showMainWindow() const;
    // A desktop notification for a chat message; a click on it comes back as a notification click.
    void notifyChat(const QString& title, const QString& body, const QString& channelId, const QString& avatar) const;
    // The window was hidden (closed to the tray) / shown again; a notification was clicked (its
    // room id, possibly empty). Each answers a listener id for stopListening(), 0 without a host.
    quint64 onWindowHidden(std::function<void()> handler) const;
    quint64 onWindowShown(std::function<void()> handler) const;
    quint64 onNotificationClicked(std::function<void(const QString& roomId)> handler) const;

private:
    std::optional<QJsonValue> call(const QString& command, const QJsonObject& args = {}) const;

    QPointer<host::HostBridge> m_host;
};

} // namespace vemra::client
