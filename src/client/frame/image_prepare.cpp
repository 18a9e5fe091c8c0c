#include "image_prepare.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vemra::client {

namespace {

constexpr QRgb darkBase = 0xff0c0c0c;

// The decoder may allocate this much for one picture: the largest picture within the pixel limit
// at four bytes a pixel, with room for the decoder's own buffers.
constexpr int allocationLimitMb = 256;

bool isVectorFormat(const QByteArray& format)
{
    return format == "svg" || format == "svgz";
}

} // namespace

QString imageReadFailedText()
{
    return QStringLiteral("Не удалось прочитать файл");
}
QString imageUnsupportedText()
{
    return QStringLiteral("Неподдерживаемый формат изображения");
}
QString imageProcessFailedText()
{
    return QStringLiteral("Не удалось обработать изображение");
}
QString noFileChosenText()
{
    return QStringLiteral("Файл не выбран");
}

QSize preparedImageSize(QSize source, int longestSide)
{
    const int longest = std::max(source.width(), source.height());
    if (longest <= 0)
        return {};
    const double factor = std::min(1.0, double(std::max(1, longestSide)) / longest);
    const auto side = [factor](int v) { return std::max(1, static_cast<int>(std::floor(v * factor + 0.5))); };
    return { side(source.width()), side(source.height()) };
}

QImage decodeImageGuarded(const QByteArray& bytes, int maxSide, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    if (bytes.isEmpty())
        return {};
    if (bytes.size() > maxImageFileBytes) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMb);
    if (!reader.canRead())
        return {};

    // The header's claim is checked before decoding: a few bytes can announce a picture of
    // billions of pixels. Vector pictures have no natural size worth keeping; they are drawn at
    // the size asked for, and only that size counts.
    QSize claimed = reader.size();
    if (maxSide > 0 && claimed.isValid() && !claimed.isEmpty() && isVectorFormat(reader.format())) {
        claimed = claimed.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
        reader.setScaledSize(claimed);
    }
    if (claimed.isValid()) {
        const qint64 pixels = qint64(claimed.width()) * claimed.height();
        if (claimed.width() > maxImageSide || claimed.height() > maxImageSide || pixels > maxImagePixels) {
            if (tooLarge)
                *tooLarge = true;
            return {};
        }
    }

    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (maxSide > 0 && std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(preparedImageSize(image.size(), maxSide), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

ImageResult prepareImage(const QString& filePath, int longestSide, double quality)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return { {}, imageReadFailedText() };
    if (file.size() > maxImageFileBytes)
        return { {}, imageProcessFailedText() };
    const QByteArray bytes = file.read(maxImageFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return { {}, imageReadFailedText() };
    return prepareImageData(bytes, longestSide, quality);
}

ImageResult prepareImageData(const QByteArray& bytes, int longestSide, double quality)
{
    bool tooLarge = false;
    const QImage source = decodeImageGuarded(bytes, 0, &tooLarge);
    if (tooLarge)
        return { {}, imageProcessFailedText() };
    if (source.isNull())
        return { {}, imageUnsupportedText() };

    const QSize size = preparedImageSize(source.size(), longestSide);
    QImage surface(size, QImage::Format_RGB32);
    if (surface.isNull())
        return { {}, imageProcessFailedText() };
    // Transparent parts end up as the dark base, as the picture sits on it everywhere it is shown.
    surface.fill(darkBase);
    {
        QPainter painter(&surface);
        if (!painter.isActive())
            return { {}, imageProcessFailedText() };
        const QImage scaled
            = size == source.size() ? source : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull())
            return { {}, imageProcessFailedText() };
        painter.drawImage(0, 0, scaled);
    }

    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(std::clamp(static_cast<int>(std::floor(quality * 100 + 0.5)), 0, 100));
    if (!writer.write(surface))
        return { {}, imageProcessFailedText() };
    return { QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64()), {} };
}

QStringList imageMimeTypes()
{
    return { QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/webp"),
        QStringLiteral("image/gif") };
}

QStringList imageNameFilters()
{
    QStringList globs;
    const QMimeDatabase db;
    for (const QString& name : imageMimeTypes()) {
        const QMimeType type = db.mimeTypeForName(name);
        for (const QString& glob : type.globPatterns())
            if (!globs.contains(glob))
                globs.append(glob);
    }
    // The shared MIME database may be missing; the picker must still offer these pictures.
    for (const char* glob : { "*.png", "*.jpg", "*.jpeg", "*.webp", "*.gif" })
        if (!globs.contains(QLatin1String(glob)))
            globs.append(QLatin1String(glob));
    return { globs.join(QLatin1Char(' ')) };
}

} // namespace vemra::client
