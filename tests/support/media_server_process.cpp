#include "media_server_process.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace vemra::testing {

namespace {
const QString kApiKey = QStringLiteral("test-key");

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
} // namespace

MediaServerProcess::~MediaServerProcess()
{
    stop();
}

bool MediaServerProcess::start(QString* error)
{
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), secret.size() / 4);
    m_secret = QString::fromLatin1(secret.toHex());
    const QString sourceDir = qEnvironmentVariable("VEMRA_SOURCE_DIR");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEMRA_MEDIA_API_SECRET"), m_secret);
    env.insert(QStringLiteral("NODE_ENV"), QStringLiteral("production"));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(sourceDir + QStringLiteral("/mediaserver"));
    QStringList arguments { QStringLiteral("src/main.js"), QStringLiteral("--port"), QStringLiteral("0"),
        QStringLiteral("--api-key"), kApiKey };
    // VEMRA_MEDIA_VERBOSE=1 shows the server's log of every step beside the test's output.
    if (qEnvironmentVariableIsSet("VEMRA_MEDIA_VERBOSE")) {
        arguments << QStringLiteral("--verbose");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    m_process.start(QStringLiteral("node"), arguments);
    if (!m_process.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("the media server did not start: ") + m_process.errorString();
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("mediaserver listening on (ws://\\S+)"));
    QByteArray out;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
        const auto match = ready.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            m_url = match.captured(1);
            return true;
        }
    }
    if (error)
        *error = QStringLiteral("the media server did not get ready: ")
            + QString::fromUtf8(m_process.readAllStandardError());
    stop();
    return false;
}

void MediaServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString MediaServerProcess::token(const QString& identity, const QString& room, const QString& name) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject claims { { QStringLiteral("iss"), kApiKey }, { QStringLiteral("sub"), identity },
        { QStringLiteral("name"), name.isEmpty() ? identity : name }, { QStringLiteral("nbf"), now - 5 },
        { QStringLiteral("exp"), now + 600 },
        { QStringLiteral("video"),
            QJsonObject { { QStringLiteral("roomJoin"), true }, { QStringLiteral("room"), room },
                { QStringLiteral("canPublish"), true }, { QStringLiteral("canSubscribe"), true } } } };
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray body = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signature = base64Url(
        QMessageAuthenticationCode::hash(header + '.' + body, m_secret.toUtf8(), QCryptographicHash::Sha256));
    return QString::fromLatin1(header + '.' + body + '.' + signature);
}

} // namespace vemra::testing
