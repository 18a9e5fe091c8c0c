/*
 * Fills the bridge's command table with handlers that turn JSON arguments into calls on the host's
 * services and turn the outcome back into a JSON reply. The bridge has already checked presence
 * and type, so handlers read arguments directly. Most work ends within the call, but a chat
 * notification goes on through two callbacks: one when its picture is settled, one when the user
 * clicks it, which comes back to the client as an event.
 */
#include "host_commands.h"

#include "host_bridge.h"
#include "host_state.h"
#include "hotkey_watcher.h"
#include "notification_avatar.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <memory>

namespace vemra::host {

std::optional<QString> detectForegroundGame(platform::ForegroundProcess& foreground)
{
    const auto name = foreground.foregroundProcessName();
    if (!name)
        return std::nullopt;
    // Trimming comes before the comparison, so " Explorer " becomes "Explorer", matches the list
    // and yields nothing. The trimmed name is also what callers receive.
    const QString trimmed = name->trimmed();
    static const QStringList notGames { QStringLiteral("dwm"), QStringLiteral("vemra"), QStringLiteral("explorer"),
        QStringLiteral("powershell") };
    if (trimmed.isEmpty() || notGames.contains(trimmed, Qt::CaseInsensitive))
        return std::nullopt;
    return trimmed;
}

// Handlers capture a copy of `s`: programPath and showMainWindow are then their own, but the
// references still point to the caller's objects, which must live as long as a handler can run.
void registerHostCommands(HostBridge& bridge, const HostServices& s)
{
    const auto text = [](const char* name) { return ArgSpec { QString::fromLatin1(name), ArgType::Text }; };

    bridge.addCommand(QStringLiteral("show_main_window"), {}, [s](const QJsonObject&) {
        s.showMainWindow();
        return HostReply::result();
    });

    // The reply is a success even for an unknown text, which AppState ignores.
    bridge.addCommand(QStringLiteral("set_close_behavior"), { text("behavior") }, [s](const QJsonObject& args) {
        s.state.setCloseBehavior(args.value(QLatin1String("behavior")).toString());
        return HostReply::result();
    });

    bridge.addCommand(QStringLiteral("set_autostart"), { { QStringLiteral("enabled"), ArgType::Boolean } },
        [s](const QJsonObject& args) {
            return HostReply::result(
                s.platform.autostart->setEnabled(args.value(QLatin1String("enabled")).toBool(), s.programPath));
        });

    bridge.addCommand(QStringLiteral("get_autostart"), {},
        [s](const QJsonObject&) { return HostReply::result(s.platform.autostart->isEnabled()); });

    // Calls with a valid url get this refusal; without one, the bridge's argument error comes
    // first.
    bridge.addCommand(QStringLiteral("install_android_apk"), { text("url") },
        [](const QJsonObject&) { return HostReply::failure(QStringLiteral("Доступно только на Android")); });

    bridge.addCommand(QStringLiteral("set_hotkey_keys"), { { QStringLiteral("keys"), ArgType::TextList } },
        [s](const QJsonObject& args) {
            QStringList keys;
            // The TextList check has ensured that the items are strings, so toString loses
            // nothing.
            for (const QJsonValue& key : args.value(QLatin1String("keys")).toArray())
                keys << key.toString();
            return HostReply::result(s.hotkeys.setKeys(keys));
        });

    // Reading consumes the invite: a second call answers null.
    bridge.addCommand(QStringLiteral("get_startup_invite"), {}, [s](const QJsonObject&) {
        const auto invite = s.state.takeStartupInvite();
        return HostReply::result(invite ? QJsonValue(*invite) : QJsonValue(QJsonValue::Null));
    });

    bridge.addCommand(QStringLiteral("fix_desktop_shortcut_icon"), {},
        [s](const QJsonObject&) { return HostReply::result(s.platform.shortcutRepair->repair(s.programPath)); });

    bridge.addCommand(QStringLiteral("detect_foreground_game"), {}, [s](const QJsonObject&) {
        const auto game = detectForegroundGame(*s.platform.foreground);
        return HostReply::result(game ? QJsonValue(*game) : QJsonValue(QJsonValue::Null));
    });

    HostBridge* events = &bridge;
    // Made by the first notification: a host that never notifies opens no network access.
    auto avatars = std::make_shared<std::unique_ptr<AvatarFetch>>();
    // std::function needs a copyable handler, so the unique_ptr sits behind a shared_ptr. That
    // also lets the const lambda fill it in, and copies of the handler share one fetcher.
    bridge.addCommand(QStringLiteral("notify_chat"), { text("title"), text("body"), text("channelId"), text("avatar") },
        [s, events, avatars](const QJsonObject& args) {
            // The network manager is a child of the fetcher and is deleted with it.
            if (!*avatars) {
                *avatars = std::make_unique<AvatarFetch>(nullptr);
                (*avatars)->setNetwork(new QNetworkAccessManager(avatars->get()));
            }
            platform::ChatNotification notification { args.value(QLatin1String("title")).toString(),
                args.value(QLatin1String("body")).toString(), args.value(QLatin1String("channelId")).toString(),
                QString() };
            // Shown once its picture is ready (or known to be missing); the command answers at once.
            (*avatars)->fetch(
                args.value(QLatin1String("avatar")).toString(), [s, events, notification](const QString& path) mutable {
                    // The lambda is mutable because it completes its own copy of the notification;
                    // the command's arguments may be gone by now.
                    notification.avatar = path;
                    s.platform.notifier->notify(notification, [events](const QString& channelId) {
                        // The channel id is the event's payload, telling listeners which chat was
                        // clicked.
                        events->emitEvent(QStringLiteral("vemra-notification-clicked"), channelId);
                    });
                });
            return HostReply::result();
        });
}

} // namespace vemra::host
