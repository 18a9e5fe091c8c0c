#pragma once

#include <QString>

namespace vemra::client {

// Pictures named by other people or by the service (avatars, banners, server icons, wallpapers)
// are loaded only from the web (http, https) or inline (data:image/…). Anything else — a local
// file, a share on another host, the program's own resources — could read or leak what is on this
// machine, so it is shown as no picture.
bool isPictureAddress(const QString& text);

// The text itself when it is a picture address, else empty.
QString pictureAddressOrEmpty(const QString& text);

} // namespace vemra::client
