/*
 * Turns a notification's avatar text into a picture file by one of two routes. AvatarFetch::fetch
 * first tries to decode the text as an inline image, and only when that gives nothing does it
 * consult the address check and the network. Both routes end in writeAvatarFile, which also sweeps
 * out old pictures, and a failure on either gives the callback an empty path. Results known at
 * once are queued through the event loop, so a caller sees the same asynchronous behaviour on both
 * routes.
 */
#include "notification_avatar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace vemra::host {

namespace {

const QString kPrefix = QStringLiteral("vemra-toast-");

bool isPrivateIpv4(const QString& host)
{
    QHostAddress address;
    if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    // Only a dotted address counts; "0x7f.1" and the like are not addresses here.
    if (host.count(QLatin1Char('.')) != 3)
        return false;
    const quint32 ip = address.toIPv4Address();
    const auto inNet = [ip](quint32 net, int bits) { return (ip >> (32 - bits)) == (net >> (32 - bits)); };
    return inNet(0x0A000000, 8) || inNet(0x7F000000, 8) || inNet(0xAC100000, 12) || inNet(0xC0A80000, 16)
        || inNet(0xA9FE0000, 16) || ip == 0 || ip == 0xFFFFFFFF;
}

} // namespace

std::optional<InlineImage> decodeInlineImage(const QString& avatar)
{
    const QString prefix = QStringLiteral("data:image/");
    if (avatar.size() <= 10 || !avatar.startsWith(prefix))
        return std::nullopt;
    const QString rest = avatar.mid(prefix.size());
    const qsizetype marker = rest.indexOf(QLatin1String(";base64,"));
    if (marker < 0)
        return std::nullopt;
    const QString subtype = rest.left(marker);
    const QByteArray data = rest.mid(marker + 8).trimmed().toLatin1();
    // "QUI=" passes and decodes to two bytes; the same data without its fill, "QUI", has 3
    // characters and is refused.
    if (data.size() % 4 != 0)
        return std::nullopt; // the closing "=" fill is required
    const auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    QString extension = QStringLiteral("png");
    if (subtype == QLatin1String("jpeg"))
        extension = QStringLiteral("jpg");
    else if (subtype.startsWith(QLatin1String("gif")))
        extension = QStringLiteral("gif");
    else if (subtype.startsWith(QLatin1String("webp")))
        extension = QStringLiteral("webp");
    return InlineImage { decoded.decoded, extension };
}

bool mayFetchAvatar(const QString& address)
{
    QString rest;
    if (address.startsWith(QLatin1String("http://")))
        rest = address.mid(7);
    else if (address.startsWith(QLatin1String("https://")))
        rest = address.mid(8);
    else
        return false;
    QString host = rest.section(QLatin1Char('/'), 0, 0);
    if (host.contains(QLatin1Char('@')))
        return false; // credentials in the address: what the host is would be read two ways
    // Must come before the split at ":" below, which would cut "[::1]" down to "[".
    if (host.startsWith(QLatin1Char('[')))
        return false;
    // Drops the port and the letter case, so "LOCALHOST:80" is compared as "localhost".
    host = host.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    return !host.isEmpty() && host != QLatin1String("localhost") && !isPrivateIpv4(host);
}

QString extensionOfAddress(const QString& address)
{
    const QString last = address.section(QLatin1Char('.'), -1);
    const QString extension = last.section(QLatin1Char('/'), 0, 0).section(QLatin1Char('?'), 0, 0).toLower();
    static const QStringList known { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp") };
    return known.contains(extension) ? extension : QStringLiteral("png");
}

std::optional<QString> writeAvatarFile(
    const QString& folder, const QByteArray& bytes, const QString& extension, const QDateTime& now)
{
    const qint64 ms = now.toMSecsSinceEpoch();
    if (bytes.isEmpty() || ms < 0)
        return std::nullopt;
    QDir dir(folder);
    const QString name = kPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
        + QString::number(ms) + QLatin1Char('.') + extension;
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return std::nullopt;
    file.close();
    const auto old = dir.entryInfoList({ kPrefix + QLatin1Char('*') }, QDir::Files);
    for (const QFileInfo& entry : old) {
        // The name test spares the file just written even if `now` is far from the file's own
        // time. A picture exactly 3600 seconds old stays; a failed removal is ignored, and a later
        // write tries again.
        if (entry.fileName() != name && entry.lastModified().secsTo(now) > 3600)
            QFile::remove(entry.filePath());
    }
    return file.fileName();
}

AvatarFetch::AvatarFetch(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_folder(QDir::tempPath())
{ }

void AvatarFetch::fetch(const QString& avatar, std::function<void(const QString& path)> done)
{
    const auto finish = [this, done](const QString& path) {
        QMetaObject::invokeMethod(
            this, [done, path] { done(path); }, Qt::QueuedConnection);
    };
    if (avatar.trimmed().isEmpty() || avatar.size() < 7)
        return finish({});
    if (const auto image = decodeInlineImage(avatar))
        return finish(writeAvatarFile(m_folder, image->bytes, image->extension, QDateTime::currentDateTime())
                          .value_or(QString()));
    // A "data:" text that failed to decode also arrives here, and the default check refuses it for
    // its scheme.
    if (!m_mayFetch(avatar) || !m_network)
        return finish({});

    QNetworkRequest request { QUrl(avatar) };
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("VEMRA"));
    request.setTransferTimeout(m_timeLimit);
    // Redirects could lead to a private address the check above refused.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    QPointer<AvatarFetch> self(this);
    // The whole fetch, not only a silent stretch, is bounded.
    QTimer::singleShot(m_timeLimit, reply, [reply] { reply->abort(); });
    // An abort by the timer also emits finished, so it arrives here with an error and yields an
    // empty path. A redirect is not followed and arrives as, say, 302 without an error, which is
    // why the status is tested as well. `done` is called directly because finished comes from the
    // event loop, after fetch has returned.
    connect(reply, &QNetworkReply::finished, this, [self, reply, avatar, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString path;
        if (self && reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299)
            path = writeAvatarFile(
                self->m_folder, reply->readAll(), extensionOfAddress(avatar), QDateTime::currentDateTime())
                       .value_or(QString());
        done(path);
    });
}

} // namespace vemra::host
