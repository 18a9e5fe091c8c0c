#pragma once

// WallpaperItem: a server's emoji background pattern drawn in grey (full greyscale, contrast 1.1,
// brightness 0.92) at opacity 0.38, placed by the server's deterministic layout. Draws nothing for
// an empty or malformed pattern; takes no pointer input. The picture is made again only when the
// pattern, the server, the count or the size changes.

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class WallpaperItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString serverId READ serverId WRITE setServerId NOTIFY patternChanged)
    Q_PROPERTY(QString wallpaper READ wallpaper WRITE setWallpaper NOTIFY patternChanged)
    Q_PROPERTY(int glyphCount READ glyphCount WRITE setGlyphCount NOTIFY patternChanged)
    Q_PROPERTY(bool hasPattern READ hasPattern NOTIFY patternChanged)
public:
    explicit WallpaperItem(QQuickItem* parent = nullptr);

    QString serverId() const { return m_serverId; }
    void setServerId(const QString& id);
    QString wallpaper() const { return m_wallpaper; }
    void setWallpaper(const QString& text);
    int glyphCount() const { return m_glyphCount; }
    void setGlyphCount(int count);
    bool hasPattern() const;

    void paint(QPainter* painter) override;

    // The pattern as this item draws it, for a picture of a given size.
    static QImage render(const QString& serverId, const QString& wallpaper, int glyphCount, QSize size, qreal dpr);

Q_SIGNALS:
    void patternChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void changed();

    QString m_serverId;
    QString m_wallpaper;
    int m_glyphCount = 26;
    QImage m_cache;
};

} // namespace vemra::client
