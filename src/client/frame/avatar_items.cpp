/*
 * Paints a framed avatar for QML and loads the pictures behind it. The ring and the picture are
 * separate painted items: setters store a value, request a repaint and then notify, and drawing
 * happens in paint. A picture item asks the cache shared by its engine for its source text; the
 * cache answers from memory, decodes a data URL on the spot, or starts a download and emits
 * finished later. The item then asks again and finds the stored result. Failures are stored as
 * null images, so the item shows the seed colour instead.
 */
#include "avatar_items.h"

#include "common/picture_address.h"
#include "frame/image_prepare.h"

#include <QConicalGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QUrl>
#include <algorithm>

namespace vemra::client {

namespace {

const QColor darkBase(0x0c, 0x0c, 0x0c);

// The radius is capped at half the shorter side, so an oversized radius on a square gives a
// circle.
QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    radius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// "data:[<type>][;base64],<payload>"
QByteArray dataUrlPayload(const QString& text, bool* ok)
{
    *ok = false;
    // The caller has already matched the five characters of "data:", so the type starts at index
    // 5. In "data:image/png;base64,AAAA" the comma is at 21 and the 16 characters between are
    // "image/png;base64".
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    const QStringView meta = QStringView(text).mid(5, comma - 5);
    const QByteArray payload = text.mid(comma + 1).toLatin1();
    *ok = true;
    if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return QByteArray::fromBase64(payload);
    // Without the base64 marker the payload is percent-encoded text.
    return QByteArray::fromPercentEncoding(payload);
}

} // namespace

// ---- AvatarStyle ----

QVariantList AvatarStyle::frames() const
{
    QVariantList list;
    for (const AvatarFrame& f : avatarFrames())
        list.append(QVariantMap {
            { QStringLiteral("id"), f.id }, { QStringLiteral("name"), f.name }, { QStringLiteral("turns"), f.turns } });
    return list;
}

// An unknown or empty frame id gives framed false and ring 0, so outer equals size and the view
// lays out a bare picture.
QVariantMap AvatarStyle::geometry(int size, const QString& frameId, bool rounded) const
{
    const AvatarFrame* frame = findAvatarFrame(frameId);
    const AvatarGeometry g
        = avatarGeometry(size, frame != nullptr, rounded ? AvatarShape::RoundedSquare : AvatarShape::Circle);
    return {
        { QStringLiteral("framed"), frame != nullptr },
        { QStringLiteral("turns"), frame && frame->turns },
        { QStringLiteral("ring"), g.ring },
        { QStringLiteral("outer"), g.outer },
        { QStringLiteral("radius"), g.radius },
        { QStringLiteral("initialsPixelSize"), g.initialsPixelSize },
        { QStringLiteral("dotDiameter"), g.dotDiameter },
        { QStringLiteral("dotBorder"), g.dotBorder },
        { QStringLiteral("dotInset"), g.dotInset },
    };
}

// ---- AvatarRing ----

AvatarRing::AvatarRing(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AvatarRing::setFrameId(const QString& id)
{
    if (m_frameId == id)
        return;
    m_frameId = id;
    update();
    Q_EMIT frameIdChanged();
}

void AvatarRing::setRing(qreal ring)
{
    if (qFuzzyCompare(m_ring, ring))
        return;
    m_ring = ring;
    update();
    Q_EMIT ringChanged();
}

void AvatarRing::setInnerRadius(qreal radius)
{
    if (qFuzzyCompare(m_innerRadius, radius))
        return;
    m_innerRadius = radius;
    update();
    Q_EMIT innerRadiusChanged();
}

void AvatarRing::setTurn(qreal degrees)
{
    if (qFuzzyCompare(m_turn, degrees))
        return;
    m_turn = degrees;
    update();
    Q_EMIT turnChanged();
}

// The ring is one path of two outlines; the odd-even rule leaves the inner one as a hole. The
// frameless table entry has no stops, but its empty id is never found, so the division by n - 1
// below sees only frames with several stops.
void AvatarRing::paint(QPainter* painter)
{
    const AvatarFrame* frame = findAvatarFrame(m_frameId);
    if (!frame || m_ring <= 0 || width() <= 0 || height() <= 0)
        return;
    const QRectF outer(0, 0, width(), height());
    // The picture's outline is drawn half a pixel inside the ring's inner edge so that no dark
    // hairline shows between the two.
    const QRectF inner = outer.adjusted(m_ring, m_ring, -m_ring, -m_ring);
    QPainterPath path = roundedPath(outer, m_innerRadius + m_ring);
    path.addPath(roundedPath(inner.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, m_innerRadius - 0.5)));
    path.setFillRule(Qt::OddEvenFill);

    // The stops are given clockwise from a start angle measured from twelve o'clock; a
    // QConicalGradient runs counter-clockwise from three o'clock, hence the mirrored positions.
    QConicalGradient gradient(outer.center(), 90.0 - frame->fromDegrees - m_turn);
    // With five stops the positions run 1.0, 0.75, 0.5, 0.25, 0.0. A start of 180 degrees gives a
    // gradient angle of -90, which is six o'clock, and a growing turn lowers the angle, which
    // moves the colours clockwise.
    const qsizetype n = frame->stops.size();
    for (qsizetype i = 0; i < n; ++i)
        gradient.setColorAt(1.0 - double(i) / double(n - 1), frame->stops.at(i));

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawPath(path);
}

// ---- AvatarPicture ----

AvatarPicture::AvatarPicture(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// Until the component is complete only the text is kept, and componentComplete does the first
// load. After that, load runs before sourceChanged, so handlers of that signal already read the
// status of the new source.
void AvatarPicture::setSource(const QString& source)
{
    if (m_source == source)
        return;
    m_source = source;
    if (isComponentComplete())
        load();
    Q_EMIT sourceChanged();
}

void AvatarPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void AvatarPicture::setDimmed(bool dimmed)
{
    if (m_dimmed == dimmed)
        return;
    m_dimmed = dimmed;
    update();
    Q_EMIT dimmedChanged();
}

void AvatarPicture::setSeed(const QString& seed)
{
    if (m_seed == seed)
        return;
    m_seed = seed;
    update();
    Q_EMIT seedChanged();
}

void AvatarPicture::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    load();
}

// Brings image and status in line with the current source. It runs for a new source and again when
// the cache reports that source finished, so it must stay repeatable.
void AvatarPicture::load()
{
    if (m_source.isEmpty()) {
        setImage({});
        setStatus(Null);
        return;
    }
    // The connection is made only when the cache is first obtained; making it on each load would
    // stack up duplicate calls. The signal goes to every picture, so each one ignores sources
    // other than its current one, including one it has since moved away from.
    if (!m_cache) {
        m_cache = AvatarImageCache::forEngine(qmlEngine(this));
        if (!m_cache) {
            setImage({});
            setStatus(Error);
            return;
        }
        connect(m_cache, &AvatarImageCache::finished, this, [this](const QString& source) {
            if (source == m_source)
                load();
        });
    }
    QImage image;
    switch (m_cache->find(m_source, &image)) {
    case AvatarImageCache::State::Ready:
        setImage(image);
        setStatus(Ready);
        break;
    case AvatarImageCache::State::Loading:
        setImage({});
        setStatus(Loading);
        break;
    case AvatarImageCache::State::Failed:
        setImage({});
        setStatus(Error);
        break;
    }
}

void AvatarPicture::setImage(const QImage& image)
{
    // Compares image identity through the cache key, not pixels, so getting the same shared image
    // again costs no repaint.
    if (m_image.cacheKey() == image.cacheKey() && m_image.isNull() == image.isNull())
        return;
    m_image = image;
    // paint checks only the size of the scaled copy, so a stale one of equal size would keep
    // showing the old picture.
    m_scaled = {};
    update();
}

void AvatarPicture::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void AvatarPicture::paint(QPainter* painter)
{
    const QRectF rect(0, 0, width(), height());
    if (rect.isEmpty())
        return;
    const QPainterPath path = roundedPath(rect, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    // The dark base also shows through transparent parts of a picture.
    painter->fillPath(path, m_image.isNull() ? generatedAvatarColor(m_seed) : darkBase);

    if (!m_image.isNull()) {
        // Cover: the picture fills the square, its longer side cropped around the centre. Scaled
        // once per painted size; painting a brush then only samples it one to one.
        const qreal dpr = painter->device()->devicePixelRatioF();
        const QSize target(std::max(1, qRound(rect.width() * dpr)), std::max(1, qRound(rect.height() * dpr)));
        // A 200x100 picture for a 50x50 target is scaled to 100x50, then cropped from x = 25. The
        // target is in device pixels: 40 units at a ratio of 1.5 make 60, and the brush transform
        // shrinks them back to 40.
        if (m_scaled.size() != target) {
            const QImage scaled = m_image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            m_scaled = scaled.copy(QRect((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2,
                target.width(), target.height()));
        }
        QBrush brush(m_scaled);
        brush.setTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
        painter->fillPath(path, brush);
    }
    if (m_dimmed)
        painter->fillPath(path, QColor(0, 0, 0, 128));
}

// ---- AvatarImageCache ----

AvatarImageCache* AvatarImageCache::forEngine(QQmlEngine* engine)
{
    // The cache is a direct child of the engine, which both owns it and serves as the place to
    // find it again.
    if (!engine)
        return nullptr;
    if (auto* cache = engine->findChild<AvatarImageCache*>(QString(), Qt::FindDirectChildrenOnly))
        return cache;
    return new AvatarImageCache(engine);
}

AvatarImageCache::AvatarImageCache(QQmlEngine* engine)
    : QObject(engine)
    , m_engine(engine)
{ }

// Answers Ready or Failed at once when the result is known. Only a download answers Loading, and
// only a download is followed by finished.
AvatarImageCache::State AvatarImageCache::find(const QString& source, QImage* image)
{
    if (const auto it = m_images.constFind(source); it != m_images.constEnd()) {
        // Each hit renews the entry's tick, which keeps it from being evicted. A remembered
        // failure is a hit too, so a broken address is not requested again while its entry lasts.
        m_used[source] = ++m_tick;
        *image = *it;
        return it->isNull() ? State::Failed : State::Ready;
    }
    // Further requests for a source being downloaded wait for the same reply.
    if (m_pending.contains(source))
        return State::Loading;

    // Pictures come from other people; only the addresses a picture text may use are loaded.
    if (!isPictureAddress(source)) {
        store(source, {});
        return State::Failed;
    }
    if (source.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const QByteArray bytes = dataUrlPayload(source, &ok);
        *image = ok ? decodeImageGuarded(bytes, decodeSide) : QImage();
        // Stored even when decoding failed, so the same text is not decoded again on the next
        // call.
        store(source, *image);
        return image->isNull() ? State::Failed : State::Ready;
    }

    const QUrl url(source);
    QNetworkAccessManager* network = m_engine->networkAccessManager();
    if (!network) {
        store(source, {});
        return State::Failed;
    }
    QNetworkRequest request(url);
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = network->get(request);
    m_pending.insert(source, reply);
    // Counts the bytes received rather than trusting the announced total. Aborting finishes the
    // reply with an error, so the source is stored as failed through onReply.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxImageFileBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, source] { onReply(reply, source); });
    return State::Loading;
}

void AvatarImageCache::onReply(QNetworkReply* reply, const QString& source)
{
    // The reply is still emitting its signal here, so it may not be deleted directly.
    reply->deleteLater();
    m_pending.remove(source);
    QImage image;
    if (reply->error() == QNetworkReply::NoError)
        image = decodeImageGuarded(reply->readAll(), decodeSide);
    // The result must be stored before finished is emitted, because the listeners call find at
    // once and would otherwise start a new download. Errors leave the image null.
    store(source, image);
    Q_EMIT finished(source);
}

void AvatarImageCache::store(const QString& source, const QImage& image)
{
    // Both hashes hold the same keys and must change together. At 256 entries the one with the
    // lowest tick goes before the new one is added. Items showing an evicted picture keep their
    // own QImage.
    if (m_images.size() >= maxEntries) {
        const auto oldest
            = std::min_element(m_used.constBegin(), m_used.constEnd(), [](quint64 a, quint64 b) { return a < b; });
        m_images.remove(oldest.key());
        m_used.remove(oldest.key());
    }
    m_images.insert(source, image);
    m_used.insert(source, ++m_tick);
}

} // namespace vemra::client
