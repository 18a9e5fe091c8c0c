#include "devservice_process.h"

#include "service_support.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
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
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral("/usr/bin/python3"),
        QStringList { QStringLiteral("-m"), QStringLiteral("devservice"), QStringLiteral("--port"), QStringLiteral("0"),
            QStringLiteral("--db"), m_dir.filePath(QStringLiteral("service.db")), QStringLiteral("--test-hooks") }
            + m_extra);
    if (!m_process.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("devservice did not start: ") + m_process.errorString();
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("devservice listening on (http://\\S+)"));
    QByteArray out;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
        const auto match = ready.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            m_baseUrl = match.captured(1);
            return true;
        }
    }
    if (error)
        *error = QStringLiteral("devservice did not get ready: ") + QString::fromUtf8(m_process.readAllStandardError());
    stop();
    return false;
}

void DevServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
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
