/*
 * Starts the desktop program: reads options, settles which process is the running instance, builds
 * the host objects and the client, then enters the event loop. A start that finds another instance
 * hands its arguments over and ends before a window exists. Otherwise the state, platform, bridge
 * and hotkeys come first, because the shell and the commands refer to them, and the client comes
 * last. Exit codes are 2 for bad options, 1 for an instance that does not answer and 101 for a
 * view that fails to load.
 */
#include "app_icon.h"
#include "frame/client_root.h"
#include "host_bridge.h"
#include "host_commands.h"
#include "host_state.h"
#include "hotkey_watcher.h"
#include "invite_link.h"
#include "main_window.h"
#include "platform/platform.h"
#include "render_backend.h"
#include "shell.h"
#include "single_instance.h"
#include "startup_options.h"
#include "voice/voice_engine_loader.h"

#include <QApplication>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <vemra/build_settings.h>

Q_IMPORT_QML_PLUGIN(VemraPlugin)

using namespace vemra;

int main(int argc, char* argv[])
{
    // The name must be set before the options are parsed, because the AppDataLocation path
    // contains it.
    QApplication::setApplicationName(QString::fromLatin1(build::productName));
    QApplication::setApplicationVersion(QString::fromLatin1(build::version));
    QApplication::setDesktopFileName(QString::fromLatin1(build::appId));

    // The options are read before the toolkit starts, so that a bad value is reported even
    // where no display can be opened.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto parsed = host::parseStartupOptions(arguments, qEnvironmentVariable("VEMRA_SERVICE_URL"),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "vemra: %s\nTry 'vemra --help'.\n", qUtf8Printable(parsed.error));
        return 2;
    }
    if (parsed.options.showHelp) {
        std::fputs(qUtf8Printable(parsed.options.helpText), stdout);
        return 0;
    }

    // Qt takes the graphics API only before the first QQuickWindow is created, so the choice is
    // made this early.
    if (host::chooseRenderBackend(host::currentRenderEnvironment()) == host::RenderBackend::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    arguments = QApplication::arguments(); // without the toolkit's own options

    host::SingleInstance instance(parsed.options.dataDir);
    if (instance.handOverToRunning(arguments, QDir::currentPath()))
        return 0;
    switch (instance.claim()) {
    case host::SingleInstance::Claim::Claimed:
        break;
    // An instance may have taken the lock after the first hand-over attempt, so it is asked once
    // more before giving up.
    case host::SingleInstance::Claim::Held:
        if (instance.handOver(arguments, QDir::currentPath()))
            return 0;
        std::fprintf(
            stderr, "vemra: another instance holds %s but does not answer\n", qUtf8Printable(parsed.options.dataDir));
        return 1;
    case host::SingleInstance::Claim::Unwritable:
        // Nobody answered above, so nobody runs: start without the lock rather than not at all.
        std::fprintf(stderr,
            "vemra: cannot write the lock file in %s (is the disk full?); starting without it, and changes "
            "may not be kept\n",
            qUtf8Printable(parsed.options.dataDir));
        instance.listenWithoutLock();
        break;
    }

    const QIcon icon = host::applicationIcon();
    QApplication::setWindowIcon(icon);

    // mid(1) drops the program path, which the scan does not expect.
    host::AppState state(host::scanStartupInvite(arguments.mid(1)));
    host::platform::Platform platform = host::platform::nativePlatform();
    // Locals are destroyed in reverse order, so the bridge outlives the hotkeys, shell and client
    // that use it.
    host::HostBridge bridge;
    host::HotkeyWatcher hotkeys(*platform.keyboardHook, bridge);
    host::Shell shell(state, bridge, platform, hotkeys, QApplication::applicationFilePath());
    host::registerHostCommands(bridge,
        { state, platform, hotkeys, [&shell] { shell.showMainWindow(); }, QApplication::applicationFilePath() });
    QObject::connect(&instance, &host::SingleInstance::secondStart, &shell, &host::Shell::handleSecondStart);

    client::ClientConfig config { parsed.options.serviceUrl, parsed.options.dataDir, &bridge };
    // The media stack is a module beside the program, loaded at the first voice use.
    client::voice::VoiceEngineLoader voiceEngine(QApplication::applicationDirPath());
    config.audioBackend = voiceEngine.audioBackendFactory();
    config.mediaRoom = voiceEngine.mediaRoomMaker();
    client::ClientRoot client(std::move(config));
    shell.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The context properties must be in place before createWindow loads the QML, or its first
    // bindings would not find these names.
    shell.engine()->rootContext()->setContextProperty(QStringLiteral("Client"), &client);
    shell.engine()->rootContext()->setContextProperty(QStringLiteral("I18n"), client.translator());

    QString error;
    if (!shell.createWindow(QUrl(QStringLiteral("qrc:/qt/qml/Vemra/frame/Main.qml")), &error)) {
        std::fprintf(stderr, "vemra: the client view could not be loaded:\n%s\n", qUtf8Printable(error));
        return 101;
    }
    // Needs the window, which exists only once createWindow has succeeded.
    client.watchKeysOf(shell.window());
    shell.runSetupStep(icon);
    // Started after the view is loaded and the setup step has run, just before the event loop.
    client.start();
    return QApplication::exec();
}
