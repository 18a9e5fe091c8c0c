/*
 * Shows a notification through the supplied function and remembers only the newest one's channel
 * and callback for a later click. When the function answers false the earlier pair is kept, so a
 * balloon already on screen can still be clicked.
 */
#include "tray_balloon_notifier.h"

namespace vemra::host::platform {

QString fitBalloonText(const QString& text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    if (max <= 0)
        return {};
    // One unit is kept back for the "…": "abcdef" with max 4 gives "abc…". If the third unit were
    // the first half of a surrogate pair it would go too, leaving two units and the mark.
    qsizetype keep = max - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep; // its other half would be cut off
    return text.left(keep) + QChar(0x2026);
}

TrayBalloonNotifier::TrayBalloonNotifier(ShowBalloon show, QObject* parent)
    : QObject(parent)
    , m_show(std::move(show))
{ }

void TrayBalloonNotifier::notify(const ChatNotification& notification, std::function<void(const QString&)> onClicked)
{
    const QIcon picture = notification.avatar.isEmpty() ? QIcon() : QIcon(notification.avatar);
    if (!m_show(fitBalloonText(notification.title, kBalloonTitleMax),
            fitBalloonText(notification.body, kBalloonBodyMax), picture))
        return;
    m_channelId = notification.channelId;
    m_onClicked = std::move(onClicked);
}

void TrayBalloonNotifier::balloonClicked()
{
    // Emptied before the call, so a second click finds nothing and a callback stored by notify
    // during the call is not wiped.
    if (const auto onClicked = std::exchange(m_onClicked, nullptr))
        onClicked(m_channelId);
}

} // namespace vemra::host::platform
