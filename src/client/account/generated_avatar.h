#pragma once

#include <QString>

namespace vemra::client {

// The picture text of a user who has none: an address of the avatar generator that draws a
// picture of shapes seeded by the nickname ("Unknown" for an empty one). The configured avatar
// service is used unless a base address is given.
QString generatedAvatar(const QString& nickname);
QString generatedAvatar(const QString& nickname, const QString& serviceBase);

} // namespace vemra::client
