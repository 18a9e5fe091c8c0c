/*
 * Ties the QML window, the tray, the notifier and the bridge into one life cycle. The constructor
 * builds the engine and an empty window, createWindow() loads and shows the scene, and
 * runSetupStep() adds the link scheme, hotkeys and tray. From then on tray clicks, second starts
 * and notification clicks meet in showMainWindow(), while closing goes through onCloseRequested(),
 * which either quits or hides.
 */
#include "shell.h"

#include "host_bridge.h"
#include "host_state.h"
#include "hotkey_watcher.h"
#include "invite_link.h"
#include "main_window.h"
#include "platform/platform.h"
#include "startup_marks.h"
#include "tray.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQmlError>
#include <cstdio>

namespace vemra::host {

Shell::Shell(AppState& state, HostBridge& bridge, platform::Platform& platform, HotkeyWatcher& hotkeys,
    QString programPath, QObject* parent)
    : QObject(parent)
    , quit([](int code) { QCoreApplication::exit(code); })
    , m_state(state)
    , m_bridge(bridge)
    , m_platform(platform)
    , m_hotkeys(hotkeys)
    , m_programPath(std::move(programPath))
    , m_engine(std::make_unique<QQmlEngine>())
{
    m_window = std::make_unique<MainWindow>(m_engine.get());
    m_window->closeHandler = [this] { return onCloseRequested(); };
}

Shell::~Shell()
{
    // The window's scene refers to the engine: it goes first.
    m_window.reset();
}

bool Shell::createWindow(const QUrl& root, QString* error)
{
    if (!root.isEmpty()) {
        m_window->setSource(root);
        // The status is read straight after setSource(), which settles it for a local file; a
        // network URL would still be loading here and pass. An empty root skips the load and shows
        // a bare window.
        if (m_window->status() == QQuickView::Error) {
            QStringList messages;
            for (const QQmlError& e : m_window->errors())
                messages << e.toString();
            if (error)
                *error = messages.join(QLatin1Char('\n'));
            return false;
        }
    }
    // The frame watcher has to be connected before show(), or the first frame could go by unseen.
    announceStartupFrames(m_window.get());
    m_window->show();
    return true;
}

void Shell::runSetupStep(const QIcon& icon)
{
    m_platform.urlScheme->registerScheme(m_programPath);
    m_hotkeys.start();
    QString trayError;
    // The callbacks reach `quit` through `this` when they run, so replacing it after this step
    // still takes effect.
    m_tray = Tray::create(icon, { [this] { showMainWindow(); }, [this] { quit(0); } }, &trayError);
    if (!m_tray && !trayError.isEmpty())
        std::fprintf(stderr, "[tray] %s\n", qUtf8Printable(trayError));
}

void Shell::showMainWindow()
{
    m_window->show();
    // Clearing just the minimised flag keeps the others, so a maximised window comes back
    // maximised.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->requestActivate();
    m_bridge.emitEvent(QStringLiteral("vemra-window-shown"));
}

void Shell::handleSecondStart(const QStringList& argumentsWithProgram, const QString&)
{
    if (const auto code = deepLinkFromSecondStart(argumentsWithProgram))
        m_bridge.emitEvent(QStringLiteral("vemra-deep-link"), *code);
    showMainWindow();
}

bool Shell::onCloseRequested()
{
    // Any value other than "exit" means hide. The quit is queued so that this handler returns and
    // the close in progress finishes before the event loop is told to stop.
    if (m_state.closeBehavior() == QLatin1String("exit")) {
        // The main window is the only window: closing it ends the program, even while the tray
        // or a pending dialog would keep the toolkit's own last-window rule from doing so.
        QMetaObject::invokeMethod(
            this, [this] { quit(0); }, Qt::QueuedConnection);
        return true;
    }
    m_window->hide();
    m_bridge.emitEvent(QStringLiteral("vemra-window-hidden"));
    if (!m_tray)
        tellStillRunning();
    return false;
}

void Shell::tellStillRunning()
{
    // Without a tray icon nothing on the desktop shows that the program still runs: say so once.
    if (m_toldStillRunning)
        return;
    m_toldStillRunning = true;
    m_platform.notifier->notify({ QStringLiteral("VEMRA продолжает работать"),
                                    QStringLiteral("Окно скрыто, программа работает в фоне. Чтобы вернуть "
                                                   "окно, запустите VEMRA ещё раз."),
                                    QString(), QString() },
        [this](const QString&) { showMainWindow(); });
}

} // namespace vemra::host
