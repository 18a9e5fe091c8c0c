#pragma once

// Chat notifications as balloons of the program's own tray icon: on Windows, Shell_NotifyIcon's
// balloon (shown by Windows 10 and 11 as a toast), through QSystemTrayIcon::showMessage. Written
// with Qt alone, so it builds and is tested on every platform.
//
// One balloon shows at a time and a new one replaces it, so a click belongs to the newest; it is
// delivered once. The shell cuts a balloon's title at 63 UTF-16 units and its body at 255 without
// a mark; the texts are cut here first, with "…", never inside a surrogate pair. Balloons show
// plain text, so nothing is escaped.

#include "../platform.h"

#include <QIcon>
#include <QObject>
#include <functional>

namespace vemra::host::platform {

constexpr qsizetype kBalloonTitleMax = 63;
constexpr qsizetype kBalloonBodyMax = 255;

// `text` cut to at most `max` UTF-16 units, the last of them "…" when anything was cut.
QString fitBalloonText(const QString& text, qsizetype max);

class TrayBalloonNotifier final : public QObject, public ChatNotifier {
    Q_OBJECT
public:
    // Shows a balloon; false when there is no tray icon to show it from.
    using ShowBalloon = std::function<bool(const QString& title, const QString& body, const QIcon& picture)>;

    explicit TrayBalloonNotifier(ShowBalloon show, QObject* parent = nullptr);

    void notify(const ChatNotification& notification, std::function<void(const QString&)> onClicked) override;

public Q_SLOTS:
    // The tray icon's messageClicked().
    void balloonClicked();

private:
    ShowBalloon m_show;
    QString m_channelId;
    std::function<void(const QString&)> m_onClicked;
};

} // namespace vemra::host::platform
