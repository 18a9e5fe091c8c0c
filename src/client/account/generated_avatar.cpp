#include "generated_avatar.h"

#include <QUrl>
#include <vemra/build_settings.h>

namespace vemra::client {

QString generatedAvatar(const QString& nickname)
{
    return generatedAvatar(nickname, QString::fromUtf8(build::avatarServiceUrl));
}

QString generatedAvatar(const QString& nickname, const QString& serviceBase)
{
    const QString seed = nickname.isEmpty() ? QStringLiteral("Unknown") : nickname;
    // Escaped like a URI component: every reserved character is, so a nickname can never add a
    // parameter or a path.
    return serviceBase + QStringLiteral("/7.x/shapes/svg?seed=")
        + QString::fromLatin1(QUrl::toPercentEncoding(seed, QByteArrayLiteral("!*'()")));
}

} // namespace vemra::client
