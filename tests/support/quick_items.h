#pragma once

// Looking into a Qt Quick scene from a test: items by object name, pointing at them as a person
// would, and pictures of a window for a person to look at.

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <optional>

namespace vemra::client::testing {

// Every item below `root` (and `root` itself) with that object name, depth first in child order,
// shown or not.
inline void collectNamed(QQuickItem* root, const QString& name, QList<QQuickItem*>& out)
{
    if (!root)
        return;
    if (root->objectName() == name)
        out << root;
    const auto children = root->childItems();
    for (QQuickItem* child : children)
        collectNamed(child, name, out);
}

inline QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> out;
    collectNamed(root, name, out);
    return out;
}

inline QQuickItem* itemNamed(QQuickItem* root, const QString& name)
{
    const QList<QQuickItem*> found = itemsNamed(root, name);
    return found.isEmpty() ? nullptr : found.front();
}

// An item that shows a text: a text element (our own PlainText included) or a text field.
inline bool isTextItem(const QQuickItem* item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// Texts of the visible Text items under `root` (itself included), in tree order.
inline void collectShownTexts(QQuickItem* root, QStringList& out)
{
    if (!root || !root->isVisible())
        return;
    if (isTextItem(root))
        out << root->property("text").toString();
    const auto children = root->childItems();
    for (QQuickItem* child : children)
        collectShownTexts(child, out);
}

inline QStringList shownTexts(QQuickItem* root)
{
    QStringList out;
    collectShownTexts(root, out);
    return out;
}

// Waits until the window has drawn one more frame; layouts are settled before a frame is drawn.
inline bool nextFrame(QQuickWindow& window)
{
    int frames = 0;
    QObject guard;
    // The render thread reports the swap; the count is kept on this thread.
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &guard, [&frames] { ++frames; }, Qt::QueuedConnection);
    window.update();
    return QTest::qWaitFor([&frames] { return frames > 0; }, 5000);
}

// Where a person would point at an item: its middle once it stands still, the same in two frames
// drawn one after the other. Positioners and layouts place their children when a frame is being
// prepared, and a test may come before that: a menu opened a moment ago may still have its new
// entries on top of each other, a list may still be on its way to its end. Empty when the item
// went away meanwhile or never stood still.
inline std::optional<QPoint> pointAt(QQuickWindow& window, QQuickItem* item)
{
    QPointer<QQuickItem> target(item);
    auto centre
        = [&target] { return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint(); };
    for (int tries = 0; target && tries < 50; ++tries) {
        const QPoint before = centre();
        if (!nextFrame(window) || !target)
            break;
        if (centre() == before)
            return before;
    }
    return std::nullopt;
}

inline void clickItem(QQuickWindow& window, QQuickItem* item, Qt::MouseButton button = Qt::LeftButton)
{
    QVERIFY(item);
    const std::optional<QPoint> at = pointAt(window, item);
    QVERIFY2(at, qPrintable(item->objectName() + QStringLiteral(" did not stand still to be clicked")));
    QTest::mouseClick(&window, button, {}, *at);
}

// Saves the window as `<folder>/<name>.png` below $VEMRA_TEST_ARTIFACTS (default: test-artifacts in
// the build folder, or in the current one).
inline void saveWindowPicture(QQuickWindow& window, const QString& folder, const QString& name)
{
    QString base = qEnvironmentVariable("VEMRA_TEST_ARTIFACTS");
    if (base.isEmpty()) {
        const QString build = qEnvironmentVariable("VEMRA_BINARY_DIR");
        base = (build.isEmpty() ? QDir::currentPath() : build) + QStringLiteral("/test-artifacts");
    }
    const QString dir = base + QLatin1Char('/') + folder;
    QVERIFY2(QDir().mkpath(dir), qPrintable(dir));
    const QImage shot = window.grabWindow();
    QVERIFY2(!shot.isNull(), "the window could not be grabbed");
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    QVERIFY2(shot.save(file), qPrintable(file));
}

} // namespace vemra::client::testing
