/*
 * Wraps the desktop host's string-named commands and events in typed methods. Commands go through
 * call(), which folds a missing host and a refused command into one empty result; setters ignore
 * it and getters pass it on. The listening methods register with the bridge directly, unpack the
 * payload for the handler and return an id that stopListening() takes back.
 */
#include "common/host_api.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHostApi, "vemra.client.host")

namespace vemra::client {

std::optional<QJsonValue> HostApi::call(const QString& command, const QJsonObject& args) const
{
    // The pointer is a QPointer, so it also turns null when the bridge is destroyed during the
    // run.
    if (!m_host)
        return std::nullopt;
    const host::HostReply reply = m_host->invoke(command, args);
    if (!reply.ok()) {
        qCDebug(lcHostApi) << command << "refused:" << reply.error;
        return std::nullopt;
    }
    // A successful reply with a null value still gives a filled optional, so getters can tell "no
    // value" from "refused".
    return reply.value;
}

void HostApi::setCloseBehavior(const QString& behavior) const
{
    call(QStringLiteral("set_close_behavior"), QJsonObject { { QStringLiteral("behavior"), behavior } });
}

std::optional<bool> HostApi::autostart() const
{
    const auto value = call(QStringLiteral("get_autostart"));
    if (!value)
        return std::nullopt;
    // toBool() turns an answer that is not a boolean into false; only a missing host or a refusal
    // gives nothing.
    return value->toBool();
}

void HostApi::setAutostart(bool enabled) const
{
    call(QStringLiteral("set_autostart"), QJsonObject { { QStringLiteral("enabled"), enabled } });
}

std::optional<QString> HostApi::takeStartupInvite() const
{
    const auto value = call(QStringLiteral("get_startup_invite"));
    if (!value)
        return std::nullopt;
    // A null answer becomes an empty string, which stands for a start without an invite.
    return value->toString();
}

void HostApi::repairDesktopShortcut() const
{
    call(QStringLiteral("fix_desktop_shortcut_icon"));
}

std::optional<QString> HostApi::foregroundProcess() const
{
    const auto value = call(QStringLiteral("detect_foreground_game"));
    // Checked for being a string, unlike the invite: a null answer must come out as nothing, not
    // as an empty process name.
    if (!value || !value->isString())
        return std::nullopt;
    return value->toString();
}

quint64 HostApi::onDeepLink(std::function<void(const QString& code)> handler) const
{
    if (!m_host)
        return 0;
    // The handler is moved into the listener, so it and all it captures live on there. Payloads
    // that are empty or not strings are dropped before they reach it.
    return m_host->listen(QStringLiteral("vemra-deep-link"), [handler = std::move(handler)](const QJsonValue& payload) {
        const QString code = payload.toString();
        if (!code.isEmpty())
            handler(code);
    });
}

void HostApi::showMainWindow() const
{
    call(QStringLiteral("show_main_window"));
}

void HostApi::notifyChat(
    const QString& title, const QString& body, const QString& channelId, const QString& avatar) const
{
    call(QStringLiteral("notify_chat"),
        QJsonObject { { QStringLiteral("title"), title }, { QStringLiteral("body"), body },
            { QStringLiteral("channelId"), channelId }, { QStringLiteral("avatar"), avatar } });
}

quint64 HostApi::onWindowHidden(std::function<void()> handler) const
{
    if (!m_host)
        return 0;
    return m_host->listen(
        QStringLiteral("vemra-window-hidden"), [handler = std::move(handler)](const QJsonValue&) { handler(); });
}

quint64 HostApi::onWindowShown(std::function<void()> handler) const
{
    if (!m_host)
        return 0;
    return m_host->listen(
        QStringLiteral("vemra-window-shown"), [handler = std::move(handler)](const QJsonValue&) { handler(); });
}

quint64 HostApi::onNotificationClicked(std::function<void(const QString& roomId)> handler) const
{
    if (!m_host)
        return 0;
    // An empty room id is passed on, unlike an empty deep link code, so the handler must cope with
    // one.
    return m_host->listen(QStringLiteral("vemra-notification-clicked"),
        [handler = std::move(handler)](const QJsonValue& payload) { handler(payload.toString()); });
}

void HostApi::stopListening(quint64 id) const
{
    // Id 0 is what the listening methods return without a host, so a caller may hand back any id
    // it got without checking.
    if (m_host && id)
        m_host->unlisten(id);
}

} // namespace vemra::client
