/*
 * Decides by its form alone whether a text may be loaded as a picture; nothing is fetched.
 */
#include "common/picture_address.h"

#include <QUrl>

namespace vemra::client {

bool isPictureAddress(const QString& text)
{
    if (text.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive))
        return true;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString pictureAddressOrEmpty(const QString& text)
{
    return isPictureAddress(text) ? text : QString();
}

} // namespace vemra::client
