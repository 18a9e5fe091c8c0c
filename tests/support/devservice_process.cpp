/*
 * Runs the Python service from the source tree and talks to it over blocking HTTP. A start stores
 * the address captured from the readiness line, and the request helpers prefix their paths with
 * it, so start() has to succeed before they are of use. Starting and ending the process are left
 * to the shared child-process helpers.
 */
#include "devservice_process.h"

#include "child_process.h"
#include "service_support.h"

#include <QTimer>

namespace vemra::client::net::test {

DevServiceProcess::~DevServiceProcess()
{
    stop();
}

bool DevServiceProcess::start(QString* error)
{
    const QString sourceDir = qEnvironmentVariable("VEMRA_SOURCE_DIR");
    m_process.setWorkingDirectory(sourceDir);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps Python from writing bytecode caches into the source tree it runs from.
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    m_process.setProcessEnvironment(env);
    // Port 0 leaves the choice of port to the system; the real one comes back in the captured
    // address, which stays empty on failure.
    m_baseUrl = vemra::testing::startAndAwaitReady(m_process, QStringLiteral("devservice"),
        QStringLiteral("/usr/bin/python3"),
        QStringList { QStringLiteral("-m"), QStringLiteral("devservice"), QStringLiteral("--port"), QStringLiteral("0"),
            QStringLiteral("--db"), m_dir.filePath(QStringLiteral("service.db")), QStringLiteral("--test-hooks") }
            + m_extra,
        QStringLiteral("devservice listening on (http://\\S+)"), error);
    return !m_baseUrl.isEmpty();
}

void DevServiceProcess::stop()
{
    vemra::testing::endChild(m_process);
}

QJsonObject DevServiceProcess::get(const QString& path, int* status) const
{
    return client::test::exchange(m_baseUrl + path, QByteArrayLiteral("GET"), {}, {}, status);
}

QJsonObject DevServiceProcess::post(const QString& path, const QJsonObject& body, int* status) const
{
    return client::test::exchange(m_baseUrl + path, QByteArrayLiteral("POST"), body, {}, status);
}

QString DevServiceProcess::captchaCode(const QString& captchaId) const
{
    return get(QStringLiteral("/__test__/captcha/") + QString::fromLatin1(QUrl::toPercentEncoding(captchaId)))
        .value(QLatin1String("code"))
        .toString();
}

} // namespace vemra::client::net::test
