/*
 * Runs the Node media server with a generated secret and signs access tokens that it can verify.
 * The secret reaches the server through its environment and signs the tokens here, so both sides
 * share it without a file. It is created by the first start(), which therefore has to come before
 * token(). Later starts reuse it together with the last known port.
 */
#include "media_server_process.h"

#include "child_process.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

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
    if (m_secret.isEmpty()) {
        QByteArray secret(32, Qt::Uninitialized);
        // Fills the 32 bytes as eight 32-bit words; the hex text made from them has 64 characters.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), secret.size() / 4);
        m_secret = QString::fromLatin1(secret.toHex());
    }
    const QString port = m_url.isEmpty() ? QStringLiteral("0") : m_url.section(QLatin1Char(':'), -1);
    const QString sourceDir = qEnvironmentVariable("VEMRA_SOURCE_DIR");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEMRA_MEDIA_API_SECRET"), m_secret);
    env.insert(QStringLiteral("NODE_ENV"), QStringLiteral("production"));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(sourceDir + QStringLiteral("/mediaserver"));
    QStringList arguments { QStringLiteral("src/main.js"), QStringLiteral("--port"), port, QStringLiteral("--api-key"),
        kApiKey };
    // VEMRA_MEDIA_VERBOSE=1 shows the server's log of every step beside the test's output.
    if (qEnvironmentVariableIsSet("VEMRA_MEDIA_VERBOSE")) {
        arguments << QStringLiteral("--verbose");
        // Only the error channel is forwarded: standard output must stay readable here for the
        // readiness line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    m_url = startAndAwaitReady(m_process, QStringLiteral("the media server"), QStringLiteral("node"), arguments,
        QStringLiteral("mediaserver listening on (ws://\\S+)"), error);
    return !m_url.isEmpty();
}

QString MediaServerProcess::apiKey() const
{
    return kApiKey;
}

void MediaServerProcess::stop()
{
    endChild(m_process);
}

QString MediaServerProcess::token(const QString& identity, const QString& room, const QString& name) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The token is valid from five seconds ago, which tolerates slightly differing clocks, until
    // 600 seconds ahead.
    const QJsonObject claims { { QStringLiteral("iss"), kApiKey }, { QStringLiteral("sub"), identity },
        { QStringLiteral("name"), name.isEmpty() ? identity : name }, { QStringLiteral("nbf"), now - 5 },
        { QStringLiteral("exp"), now + 600 },
        { QStringLiteral("video"),
            QJsonObject { { QStringLiteral("roomJoin"), true }, { QStringLiteral("room"), room },
                { QStringLiteral("canPublish"), true }, { QStringLiteral("canSubscribe"), true } } } };
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray body = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    // The signature covers the encoded header and body with the dot between them. The key is the
    // hex text itself, not the bytes it stands for, matching what the server was given.
    const QByteArray signature = base64Url(
        QMessageAuthenticationCode::hash(header + '.' + body, m_secret.toUtf8(), QCryptographicHash::Sha256));
    return QString::fromLatin1(header + '.' + body + '.' + signature);
}

} // namespace vemra::testing
