/*
 * Turns the command line, one environment value and the built-in defaults into checked options.
 * parseStartupOptions() first collects raw option texts, then validates the service URL, then
 * prepares the data folder, and returns at the first error. Help ends the parse early, so its
 * result has no URL or folder. Success has a side effect: the data folder exists on disk
 * afterwards.
 */
#include "startup_options.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <vemra/build_settings.h>

namespace vemra::host {

QUrl parseServiceUrl(const QString& text)
{
    QString trimmed = text.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QUrl url(trimmed, QUrl::StrictMode);
    const bool httpScheme = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !httpScheme || url.host().isEmpty() || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        return QUrl();
    return url;
}

namespace {

// Qt's own options, which the toolkit reads from the same command line.
bool isToolkitOption(const QString& name)
{
    // Reached for double-dash names alone. Just the name is skipped: in "--platform offscreen" the
    // value comes up as the next argument and passes because it has no leading dashes.
    static const QStringList names { QStringLiteral("platform"), QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"), QStringLiteral("qmljsdebugger"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"),
        QStringLiteral("reverse"), QStringLiteral("session"), QStringLiteral("display"), QStringLiteral("geometry"),
        QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("visual"), QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("widgetcount"), QStringLiteral("nograb"), QStringLiteral("dograb"),
        QStringLiteral("sync") };
    return names.contains(name);
}

QString helpText(const QString& defaultDataDir)
{
    return QStringLiteral("Usage: vemra [options] [vemra://invite/CODE]\n"
                          "VEMRA desktop client\n\n"
                          "Options:\n"
                          "  --service URL    base URL of the service (default: $VEMRA_SERVICE_URL, else %1)\n"
                          "  --data-dir DIR   folder for the client's stored state (default: %2)\n"
                          "  -h, --help       show this help and exit\n")
        .arg(QString::fromLatin1(build::defaultBaseUrl), defaultDataDir);
}

} // namespace

StartupOptionsResult parseStartupOptions(
    const QStringList& arguments, const QString& environmentServiceUrl, const QString& defaultDataDir)
{
    StartupOptionsResult result;
    std::optional<QString> serviceOption;
    std::optional<QString> dataDirOption;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Arguments are judged from left to right: "--help --bogus" shows the help, "--bogus
        // --help" reports the unknown option.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            result.options.showHelp = true;
            result.options.helpText = helpText(defaultDataDir);
            return result;
        }
        if (!argument.startsWith(QLatin1String("--")))
            continue; // invite links, and Qt's single-dash options
        const qsizetype eq = argument.indexOf(QLatin1Char('='));
        const QString name = argument.mid(2, eq < 0 ? -1 : eq - 2);
        std::optional<QString>* target = name == QLatin1String("service") ? &serviceOption
            : name == QLatin1String("data-dir")                           ? &dataDirOption
                                                                          : nullptr;
        if (!target) {
            if (isToolkitOption(name))
                continue;
            result.error = QStringLiteral("unknown option --%1").arg(name);
            return result;
        }
        // A separate value is taken whatever it looks like, even with leading dashes, and ++i
        // keeps the loop from reading it again as an option. When an option is repeated, the last
        // value wins.
        if (eq >= 0) {
            *target = argument.mid(eq + 1);
        } else if (i + 1 < arguments.size()) {
            *target = arguments.at(++i);
        } else {
            result.error = QStringLiteral("option --%1 needs a value").arg(name);
            return result;
        }
    }

    const bool fromOption = serviceOption.has_value();
    QString serviceText = fromOption ? *serviceOption : environmentServiceUrl;
    // An empty text counts as not given, so "--service=" falls back to the build setting rather
    // than to the environment variable.
    if (serviceText.isEmpty())
        serviceText = QString::fromLatin1(build::defaultBaseUrl);
    result.options.serviceUrl = parseServiceUrl(serviceText);
    if (!result.options.serviceUrl.isValid()) {
        // The two texts go into one arg() call because it replaces both places in a single pass;
        // chained calls could substitute into a "%2" that is part of the typed URL.
        result.error = QStringLiteral("invalid service URL \"%1\" (from %2): expected http:// or https:// and a host, "
                                      "without query or fragment")
                           .arg(serviceText,
                               fromOption ? QStringLiteral("--service")
                                          : (environmentServiceUrl.isEmpty() ? QStringLiteral("the build settings")
                                                                             : QStringLiteral("VEMRA_SERVICE_URL")));
        return result;
    }

    const QString dir = dataDirOption.value_or(defaultDataDir);
    if (dir.trimmed().isEmpty()) {
        result.error = QStringLiteral("invalid --data-dir: the folder name is empty");
        return result;
    }
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        result.error = QStringLiteral("invalid --data-dir \"%1\": it is not a folder").arg(dir);
        return result;
    }
    // A folder made here is its owner's alone: it holds the message cache and maybe the session
    // token. An existing folder named by the user keeps the mode it has.
    const bool created = !info.exists() && QDir().mkpath(dir)
        && QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // mkpath() also succeeds for a folder that already exists, so this covers existing folders
    // too, and the write check then applies to both cases.
    if ((!created && !QDir().mkpath(dir)) || !QFileInfo(dir).isWritable()) {
        result.error = QStringLiteral("invalid --data-dir \"%1\": the folder cannot be created or written").arg(dir);
        return result;
    }
    // canonicalFilePath() is empty for a path that does not exist, so it has to come after the
    // folder is made. It resolves relative parts and symbolic links, giving one spelling per
    // folder.
    result.options.dataDir = QFileInfo(dir).canonicalFilePath();
    return result;
}

} // namespace vemra::host
