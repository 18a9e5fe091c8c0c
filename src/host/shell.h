#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QIcon;
class QQmlEngine;

namespace vemra::host {

class AppState;
class HostBridge;
class HotkeyWatcher;
class MainWindow;
class Tray;
namespace platform {
struct Platform;
}

// The desktop shell: the main window, the tray, closing to the tray, bringing the window back,
// and the hand-over from a second start. Every window event it causes goes out on the bridge. On a
// desktop without a tray the first hide is announced with a desktop notification (a click on it
// shows the window).
class Shell : public QObject {
    Q_OBJECT
public:
    Shell(AppState& state, HostBridge& bridge, platform::Platform& platform, HotkeyWatcher& hotkeys,
        QString programPath, QObject* parent = nullptr);
    ~Shell() override;

    QQmlEngine* engine() const { return m_engine.get(); }
    MainWindow* window() const { return m_window.get(); }
    Tray* tray() const { return m_tray.get(); }

    // Shows the client's QML root in the (visible) main window; false with `error` when it fails.
    bool createWindow(const QUrl& root, QString* error);

    // Runs once after the window exists: the link scheme, the keyboard hook, the tray. Never fails;
    // a tray that cannot be created is reported on stderr as "[tray] …" and the program goes on.
    void runSetupStep(const QIcon& icon);

    // Shows, un-minimises and focuses the window, then announces "vemra-window-shown".
    void showMainWindow();

    // A later start of the program handed its arguments over: announce its invite link, if any,
    // and show the window in every case.
    void handleSecondStart(const QStringList& argumentsWithProgram, const QString& workingDirectory);

    // Ends the application; replaced in tests.
    std::function<void(int exitCode)> quit;

private:
    bool onCloseRequested();
    void tellStillRunning();

    AppState& m_state;
    HostBridge& m_bridge;
    platform::Platform& m_platform;
    HotkeyWatcher& m_hotkeys;
    QString m_programPath;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<Tray> m_tray;
    bool m_toldStillRunning = false;
};

} // namespace vemra::host
