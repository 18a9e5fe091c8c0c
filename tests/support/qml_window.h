#pragma once

// A piece of the module's QML shown in its own offscreen window over a client root, with the steps
// a test takes on it: finding items by name, reading texts, the pointer and the keyboard, pictures.

#include "frame/client_root.h"
#include "i18n/translator.h"
#include "quick_items.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

namespace vemra::client::testing {

class QmlWindow {
public:
    // Pictures go to `pictureFolder` below the test artefacts.
    explicit QmlWindow(QString pictureFolder)
        : m_pictureFolder(std::move(pictureFolder))
    { }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;

    // `qml` is the body of a file that imports QtQuick and the module, e.g. "FriendsView { }".
    bool load(ClientRoot* root, const QByteArray& qml, QSize size)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("Client"), root);
        engine.rootContext()->setContextProperty(QStringLiteral("I18n"), root->translator());
        window.resize(size);
        window.setColor(QColor(0x0e, 0x0e, 0x12)); // the content area's colour behind the view
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Vemra\n" + qml, QUrl());
        // Made inside the window, so that popups find the window's overlay when they are built.
        QObject* made = component.beginCreate(engine.rootContext());
        item.reset(qobject_cast<QQuickItem*>(made));
        if (!item) {
            qWarning().noquote() << component.errorString();
            delete made;
            return false;
        }
        item->setParentItem(window.contentItem());
        component.completeCreate();
        item->setSize(size);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    QQuickItem* find(const QString& name) { return itemNamed(window.contentItem(), name); }
    // Visible, its ancestors included.
    bool shown(const QString& name)
    {
        QQuickItem* found = find(name);
        return found && found->isVisible();
    }
    QString text(const QString& name)
    {
        QQuickItem* found = find(name);
        return found ? found->property("text").toString() : QString();
    }
    // Texts of the visible Text items under the named one, in tree order.
    QStringList texts(const QString& name) { return shownTexts(find(name)); }

    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) { clickItem(window, target, button); }
    void click(const QString& name, Qt::MouseButton button = Qt::LeftButton)
    {
        QVERIFY2(shown(name), qPrintable(name));
        clickItem(window, find(name), button);
    }
    void hover(QQuickItem* target)
    {
        QVERIFY(target);
        const std::optional<QPoint> at = pointAt(window, target);
        QVERIFY2(at, qPrintable(target->objectName() + QStringLiteral(" did not stand still to be pointed at")));
        // The first move into a window only enters it; the second one hovers.
        QTest::mouseMove(&window, *at + QPoint(1, 0));
        QTest::mouseMove(&window, *at);
    }
    void hover(const QString& name) { hover(find(name)); }
    // Presses on `from`, moves the pointer in steps past the drag threshold onto `to` (a frame between
    // steps, as a hand is slower than the display) and lets go there.
    void drag(QQuickItem* from, QQuickItem* to)
    {
        QVERIFY(from && to);
        const std::optional<QPoint> start = pointAt(window, from);
        const std::optional<QPoint> end = pointAt(window, to);
        QVERIFY2(start && end, "the drag's ends did not stand still");
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, *start);
        constexpr int steps = 10;
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(&window, *start + (*end - *start) * i / steps);
            QVERIFY(nextFrame(window));
        }
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, *end);
    }
    void key(Qt::Key key) { QTest::keyClick(&window, key); }
    void type(const QString& text)
    {
        for (const QChar c : text) {
            const bool plain = c.unicode() < 128 && c.isLetterOrNumber();
            QTest::sendKeyEvent(QTest::Click, &window, plain ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown,
                QString(c), Qt::NoModifier);
        }
    }
    // A picture for a person to look at.
    void grab(const QString& name) { saveWindowPicture(window, m_pictureFolder, name); }

private:
    QString m_pictureFolder;
};

} // namespace vemra::client::testing
