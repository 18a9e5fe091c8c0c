/*
 * Builds the tray icon with its menu and routes clicks to two callbacks supplied by the caller.
 * create() is the way in, and it returns null when there is no icon or no system tray. Both
 * callbacks are called unchecked, so they must be set.
 */
#include "tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace vemra::host {

Tray::~Tray() = default;

std::unique_ptr<Tray> Tray::create(const QIcon& icon, Actions actions, QString* error)
{
    if (icon.isNull())
        return nullptr;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (error)
            *error = QStringLiteral("no system tray is available on this desktop");
        return nullptr;
    }
    std::unique_ptr<Tray> tray(new Tray);
    tray->m_menu = std::make_unique<QMenu>();
    QAction* open = tray->m_menu->addAction(QStringLiteral("Открыть VEMRA"));
    open->setObjectName(QStringLiteral("open"));
    QAction* quit = tray->m_menu->addAction(QStringLiteral("Выход"));
    quit->setObjectName(QStringLiteral("quit"));
    QObject::connect(open, &QAction::triggered, tray.get(), [f = actions.open] { f(); });
    QObject::connect(quit, &QAction::triggered, tray.get(), [f = actions.quit] { f(); });

    // setContextMenu() does not take ownership. The icon is declared after the menu in the class
    // and is therefore destroyed first, so it never points to a deleted menu.
    tray->m_icon = std::make_unique<QSystemTrayIcon>(icon);
    tray->m_icon->setObjectName(QStringLiteral("vemra-tray"));
    tray->m_icon->setToolTip(QStringLiteral("VEMRA"));
    tray->m_icon->setContextMenu(tray->m_menu.get());
    QObject::connect(tray->m_icon.get(), &QSystemTrayIcon::activated, tray.get(),
        [f = actions.open](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick)
                f();
        });
    tray->m_icon->show();
    return tray;
}

} // namespace vemra::host
