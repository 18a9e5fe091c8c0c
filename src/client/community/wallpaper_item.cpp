/*
 * Paints the pattern from a cached picture. A changed property or size drops the cache and asks
 * for a repaint; paint() then calls render(), which draws the glyphs in colour on a transparent
 * image and turns the pixels grey. An empty pattern leaves the cache null and nothing is drawn.
 */
#include "community/wallpaper_item.h"

#include "community/wallpaper.h"

#include <QFont>
#include <QPainter>
#include <QQuickWindow>
#include <algorithm>

namespace vemra::client {

namespace {

constexpr double patternOpacity = 0.38;
constexpr double contrast = 1.1;
constexpr double brightness = 0.92;

// Grey from the luminance, then contrast around the middle and brightness, as the CSS filters
// grayscale(1) contrast(1.1) brightness(0.92) do; alpha is kept (premultiplied values scaled).
void toGrey(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            // A fully transparent pixel has no colour to convert, and the division below would be
            // by zero.
            if (a == 0)
                continue;
            const double unpremultiplied = 255.0 / a;
            const double lum = (0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)) * unpremultiplied;
            // Opaque white gives (0.5 * 1.1 + 0.5) * 0.92 = 0.966, so grey 246; black comes out at
            // -0.046 and is clamped to 0.
            double v = ((lum / 255.0 - 0.5) * contrast + 0.5) * brightness;
            // Clamping before the multiplication by alpha keeps the grey at or below alpha, as
            // premultiplied pixels require.
            v = std::clamp(v, 0.0, 1.0) * a;
            const int g = qRound(v);
            line[x] = qRgba(g, g, g, a);
        }
    }
}

} // namespace

WallpaperItem::WallpaperItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void WallpaperItem::setServerId(const QString& id)
{
    if (m_serverId == id)
        return;
    m_serverId = id;
    changed();
}

void WallpaperItem::setWallpaper(const QString& text)
{
    if (m_wallpaper == text)
        return;
    m_wallpaper = text;
    changed();
}

void WallpaperItem::setGlyphCount(int count)
{
    if (m_glyphCount == count)
        return;
    m_glyphCount = count;
    changed();
}

bool WallpaperItem::hasPattern() const
{
    return !parseWallpaper(m_wallpaper).isEmpty();
}

void WallpaperItem::changed()
{
    // The cache does not record which pattern it was made from, so it must be dropped here or
    // paint() would keep showing the old one.
    m_cache = QImage();
    Q_EMIT patternChanged();
    update();
}

void WallpaperItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A move without a resize keeps the picture.
    if (newGeometry.size() != oldGeometry.size()) {
        m_cache = QImage();
        update();
    }
}

QImage WallpaperItem::render(const QString& serverId, const QString& wallpaper, int glyphCount, QSize size, qreal dpr)
{
    const QStringList emojis = parseWallpaper(wallpaper);
    if (emojis.isEmpty() || size.isEmpty())
        return {};
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painting uses logical units: 50 percent of a 400 wide item is x = 200 on
    // any screen.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        for (const WallpaperGlyph& glyph : wallpaperLayout(serverId, emojis, glyphCount)) {
            QFont font;
            font.setPixelSize(qMax(1, qRound(glyph.sizePx)));
            painter.setFont(font);
            painter.save();
            painter.translate(size.width() * glyph.leftPercent / 100.0, size.height() * glyph.topPercent / 100.0);
            painter.rotate(glyph.rotationDeg);
            // The text's baseline lies one glyph size below the anchor, so the glyph hangs under
            // it and rotates around that point rather than its own middle.
            painter.drawText(QPointF(0, glyph.sizePx), glyph.emoji);
            painter.restore();
        }
    }
    toGrey(image);
    return image;
}

void WallpaperItem::paint(QPainter* painter)
{
    const QSize size = boundingRect().size().toSize();
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The size is compared in device pixels, with the same rounding as in render(), so a changed
    // pixel ratio also remakes the picture.
    if (m_cache.isNull() || m_cache.size() != size * dpr)
        m_cache = render(m_serverId, m_wallpaper, m_glyphCount, size, dpr);
    if (m_cache.isNull())
        return;
    // Opacity is applied here and not in the cache, so a picture taken from render() comes without
    // it.
    painter->setOpacity(patternOpacity);
    painter->drawImage(QPointF(0, 0), m_cache);
}

} // namespace vemra::client
