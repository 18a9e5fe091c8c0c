#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace vemra::host {

// What the command line and the environment say about this run.
struct StartupOptions {
    QUrl serviceUrl; // the service's base URL: --service, else VEMRA_SERVICE_URL, else the build setting
    QString dataDir; // --data-dir, else the per-user application data folder
    bool showHelp = false;
    QString helpText;
};

struct StartupOptionsResult {
    StartupOptions options;
    QString error; // set when the command line or the environment holds a bad value
};

// `arguments` includes the program path; `environmentServiceUrl` is VEMRA_SERVICE_URL's value.
// Arguments that are not options (invite links) are left for the invite scan.
StartupOptionsResult parseStartupOptions(
    const QStringList& arguments, const QString& environmentServiceUrl, const QString& defaultDataDir);

// A service base URL: http or https, a host, no query or fragment; trailing slashes are dropped.
// Answers an invalid QUrl for anything else.
QUrl parseServiceUrl(const QString& text);

} // namespace vemra::host
