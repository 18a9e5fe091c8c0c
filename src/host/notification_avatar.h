#pragma once

// The picture of a chat notification, made into a file the desktop can show: an inline image
// ("data:image/…;base64,…") decoded, or an image fetched from a web address — never from this
// machine or a private network (localhost, bracketed IPv6 literals, 10/8, 127/8, 172.16/12,
// 192.168/16, 169.254/16, 0.0.0.0, 255.255.255.255; host names are not resolved for the test),
// within 4 seconds. Each picture goes to a new file "vemra-toast-<pid>-<ms>.<ext>" in the
// temporary folder; such files older than an hour are deleted when a later one is written.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vemra::host {

struct InlineImage {
    QByteArray bytes;
    QString extension;
};

// The decoded image of a "data:image/<subtype>;base64,<data>" text; nothing when it is none or
// does not decode. jpeg → jpg, gif… → gif, webp… → webp, anything else → png.
std::optional<InlineImage> decodeInlineImage(const QString& avatar);

// Whether a web address may be fetched: http or https, to a host that is not this machine or a
// private network.
bool mayFetchAvatar(const QString& address);

// The file extension a fetched picture is saved with, taken from the address.
QString extensionOfAddress(const QString& address);

// Writes the picture into a new file in `folder` and deletes that folder's pictures of this kind
// older than an hour; the path, or nothing when it could not be written.
std::optional<QString> writeAvatarFile(
    const QString& folder, const QByteArray& bytes, const QString& extension, const QDateTime& now);

// Turns a notification's avatar text into a picture file, asynchronously: `done` gets the path, or
// an empty text when there is no picture. `done` always runs, on the calling thread, and never
// before this returns.
class AvatarFetch : public QObject {
    Q_OBJECT
public:
    explicit AvatarFetch(QNetworkAccessManager* network, QObject* parent = nullptr);
    void setNetwork(QNetworkAccessManager* network) { m_network = network; }
    void setTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    void setFolder(const QString& folder) { m_folder = folder; }
    // Which web addresses are fetched (mayFetchAvatar unless replaced).
    void setAddressCheck(std::function<bool(const QString&)> check) { m_mayFetch = std::move(check); }

    void fetch(const QString& avatar, std::function<void(const QString& path)> done);

private:
    QNetworkAccessManager* m_network;
    int m_timeLimit = 4000;
    QString m_folder;
    std::function<bool(const QString&)> m_mayFetch = mayFetchAvatar;
};

} // namespace vemra::host
