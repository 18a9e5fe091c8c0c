#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// Turning a picture the user picks into the picture text sent to the service: decoded, scaled
// down to a longest side, laid on the dark base colour and encoded as a JPEG data URL.
//
// Files come from the user and pictures from other people, so decoding is guarded: the file size,
// the claimed dimensions and the decoder's allocations are bounded before any pixel is decoded.
namespace vemra::client {

struct ImageResult {
    QString picture; // a "data:image/jpeg;base64,…" text on success
    QString error; // the failure text to show, empty on success
    bool ok() const { return error.isEmpty(); }
};

inline constexpr int avatarLongestSide = 256; // avatars and server icons
inline constexpr int bannerLongestSide = 680; // profile and server banners
inline constexpr double defaultJpegQuality = 0.85;

// Limits of what is decoded at all. A picture within them decodes in a few hundred MiB at most.
inline constexpr qint64 maxImageFileBytes = 64LL * 1024 * 1024;
inline constexpr qint64 maxImagePixels = 50LL * 1000 * 1000;
inline constexpr int maxImageSide = 32768;

QString imageReadFailedText(); // "Не удалось прочитать файл"
QString imageUnsupportedText(); // "Неподдерживаемый формат изображения"
QString imageProcessFailedText(); // "Не удалось обработать изображение"
QString noFileChosenText(); // "Файл не выбран"

ImageResult prepareImage(
    const QString& filePath, int longestSide = avatarLongestSide, double quality = defaultJpegQuality);
ImageResult prepareImageData(
    const QByteArray& bytes, int longestSide = avatarLongestSide, double quality = defaultJpegQuality);

// The size a picture of width x height gets for a longest side: never enlarged, each side at
// least one pixel.
QSize preparedImageSize(QSize source, int longestSide);

// Decodes bytes within the limits above, honouring the orientation stored in the file. Pictures
// larger than maxSide on their longest side (when maxSide > 0) are decoded straight to that size
// where the format allows it. A null image when the bytes are no picture, are damaged, or exceed
// the limits; *tooLarge tells the last case apart.
QImage decodeImageGuarded(const QByteArray& bytes, int maxSide = 0, bool* tooLarge = nullptr);

// The file picker's filter: PNG, JPEG, WebP and GIF pictures.
QStringList imageMimeTypes();
QStringList imageNameFilters();

} // namespace vemra::client
