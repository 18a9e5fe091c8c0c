#pragma once

#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace vemra::host {

// The tray icon "vemra-tray": tooltip "VEMRA", a menu with "Открыть VEMRA" and "Выход" that
// opens the system's usual way (not on a left click); a double click shows the window.
class Tray : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> quit;
    };

    ~Tray() override;

    // No tray (and no error) without an icon; an error text when the system has no tray.
    static std::unique_ptr<Tray> create(const QIcon& icon, Actions actions, QString* error);

    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* icon() const { return m_icon.get(); }

private:
    Tray() = default;

    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace vemra::host
