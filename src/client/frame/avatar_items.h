#pragma once

#include "frame/avatar_style.h"
#include "frame/image_picker.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;
class QNetworkReply;
class QQmlEngine;

namespace vemra::client {

// What the framed avatar asks of the avatar rules: sizes, frames, initials, dot colours.
class AvatarStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList frames READ frames CONSTANT)
    Q_PROPERTY(int turnMs READ turnMs CONSTANT)
public:
    using QObject::QObject;

    QVariantList frames() const; // {id, name, turns} in the chooser's order
    int turnMs() const { return avatarFrameTurnMs; }

    // {framed, turns, ring, outer, radius, initialsPixelSize, dotDiameter, dotBorder, dotInset}
    Q_INVOKABLE QVariantMap geometry(int size, const QString& frameId, bool rounded) const;
    Q_INVOKABLE QString initials(const QString& name) const { return avatarInitials(name); }
    Q_INVOKABLE QColor dotColor(const QString& presence) const { return presenceDotColor(presence); }
};

// The frame ring: the area between the view's outline and the picture's outline, filled with the
// frame's conic gradient. Painted rather than built from paths so that its edges are smooth
// without multisampling. A turning round frame turns this item only; a rounded square keeps its
// outline and turns its gradient by `turn` degrees instead.
class AvatarRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString frameId READ frameId WRITE setFrameId NOTIFY frameIdChanged)
    Q_PROPERTY(qreal ring READ ring WRITE setRing NOTIFY ringChanged)
    Q_PROPERTY(qreal innerRadius READ innerRadius WRITE setInnerRadius NOTIFY innerRadiusChanged)
    Q_PROPERTY(qreal turn READ turn WRITE setTurn NOTIFY turnChanged)
public:
    explicit AvatarRing(QQuickItem* parent = nullptr);

    QString frameId() const { return m_frameId; }
    void setFrameId(const QString& id);
    qreal ring() const { return m_ring; }
    void setRing(qreal ring);
    qreal innerRadius() const { return m_innerRadius; }
    void setInnerRadius(qreal radius);
    qreal turn() const { return m_turn; }
    void setTurn(qreal degrees);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void frameIdChanged();
    void ringChanged();
    void innerRadiusChanged();
    void turnChanged();

private:
    QString m_frameId;
    qreal m_ring = 0;
    qreal m_innerRadius = 0;
    qreal m_turn = 0;
};

class AvatarImageCache;

// The picture of a framed avatar: the picture text (an address, a data: URL or empty) drawn on
// the dark base, cropped to cover a circle or rounded square, optionally at half brightness.
// status tells the view when to show the initials instead; without a picture the shape is filled
// with the generated avatar colour of `seed` (the name) for the initials to stand on.
class AvatarPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool dimmed READ dimmed WRITE setDimmed NOTIFY dimmedChanged)
    Q_PROPERTY(QString seed READ seed WRITE setSeed NOTIFY seedChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit AvatarPicture(QQuickItem* parent = nullptr);

    QString source() const { return m_source; }
    void setSource(const QString& source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool dimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed);
    QString seed() const { return m_seed; }
    void setSeed(const QString& seed);
    Status status() const { return m_status; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void dimmedChanged();
    void seedChanged();
    void statusChanged();

protected:
    void componentComplete() override;

private:
    void load();
    void setStatus(Status status);
    void setImage(const QImage& image);

    QString m_source;
    qreal m_radius = 0;
    bool m_dimmed = false;
    QString m_seed;
    Status m_status = Null;
    QImage m_image;
    QImage m_scaled; // m_image cropped and scaled for the last painted size
    QPointer<AvatarImageCache> m_cache;
};

// Decoded pictures shared by every avatar of one engine, so that a member list showing one person
// fifty times fetches and decodes the picture once. Bounded: the least recently used go first.
class AvatarImageCache : public QObject {
    Q_OBJECT
public:
    static AvatarImageCache* forEngine(QQmlEngine* engine);

    enum class State { Ready, Loading, Failed };
    // The picture for a picture text when held; otherwise starts fetching it (once) and answers
    // Loading, with finished emitted when it is done.
    State find(const QString& source, QImage* image);

    static constexpr int maxEntries = 256;
    static constexpr int decodeSide = 512; // enough for the largest avatar on a high-density screen

Q_SIGNALS:
    void finished(const QString& source);

private:
    explicit AvatarImageCache(QQmlEngine* engine);
    void store(const QString& source, const QImage& image);
    void onReply(QNetworkReply* reply, const QString& source);

    QQmlEngine* m_engine;
    QHash<QString, QImage> m_images; // null image: failed
    QHash<QString, quint64> m_used;
    quint64 m_tick = 0;
    QHash<QString, QNetworkReply*> m_pending;
};

struct ImagePickerForeign {
    Q_GADGET
    QML_FOREIGN(vemra::client::ImagePicker)
    QML_NAMED_ELEMENT(ImagePicker)
};

} // namespace vemra::client
