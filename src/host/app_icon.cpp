/*
 * Draws the program's icon in code, a white stroke on a two-colour rounded square, separately at
 * each of four sizes. It uses QPixmap, so a QGuiApplication must already exist.
 */
#include "app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vemra::host {

namespace {
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, and the area outside the rounded corners is never
    // painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size, size);
    gradient.setColorAt(0, QColor(0x7c, 0x5c, 0xff));
    gradient.setColorAt(1, QColor(0x2d, 0xd4, 0xbf));
    QPainterPath frame;
    // Measures are fractions of the size: at 256 the corner radius is about 56 and the stroke
    // about 31 pixels.
    frame.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    p.fillPath(frame, gradient);
    // A "V" of two strokes.
    QPen pen(QColor(0xff, 0xff, 0xff), size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QPointF points[] = { { size * 0.28, size * 0.3 }, { size * 0.5, size * 0.72 }, { size * 0.72, size * 0.3 } };
    p.drawPolyline(points, 3);
    return pixmap;
}
} // namespace

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : { 16, 32, 64, 256 })
        icon.addPixmap(drawIcon(size));
    return icon;
}

} // namespace vemra::host
