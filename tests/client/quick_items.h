#pragma once

// Looking into a Qt Quick scene from a test: items by object name, and pictures of a window for a
// person to look at.

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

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

// Saves the window as `<folder>/<name>.png` below $VEMRA_TEST_ARTIFACTS (default: ./test-artifacts).
inline void saveWindowPicture(QQuickWindow& window, const QString& folder, const QString& name)
{
    QString base = qEnvironmentVariable("VEMRA_TEST_ARTIFACTS");
    if (base.isEmpty())
        base = QDir::currentPath() + QStringLiteral("/test-artifacts");
    const QString dir = base + QLatin1Char('/') + folder;
    QVERIFY(QDir().mkpath(dir));
    const QImage shot = window.grabWindow();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace vemra::client::testing
