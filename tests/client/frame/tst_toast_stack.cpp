/*
 * Loads one ToastStack from inline QML, pushes toasts into the store of a ClientRoot and reads the
 * resulting QML items back. A click travels the other way: it is sent to the window, then looked
 * for in the store's state. The two test functions share the root, engine, window and stack, and
 * both leave the store empty, because the item counts they assert start from zero. Items are found
 * by the object names "toast" and "toastText", so renaming those in the QML breaks the lookups.
 */
#include "test_main.h"
#include "frame/client_root.h"
#include "state/app_store.h"
#include "views_plugin.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using vemra::client::ClientConfig;
using vemra::client::ClientRoot;

namespace {

const QString nodeDown = QStringLiteral("Нода недоступна — переключились на резервную");

// The toast entries of the stack, oldest first.
QList<QQuickItem*> toastsOf(QQuickItem* stack)
{
    QList<QQuickItem*> out;
    for (QQuickItem* child : stack->childItems()) {
        if (child->objectName() == QLatin1String("toast"))
            out.append(child);
    }
    // The expected order rests on a newer toast having a higher z, not on the order of childItems.
    // With three toasts, index 2 is the newest and the topmost.
    std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    return out;
}

QString textOf(QQuickItem* toast)
{
    // A toast without the label yields an empty string, so the caller fails on a text comparison
    // instead of crashing on null.
    auto* label = toast->findChild<QQuickItem*>(QStringLiteral("toastText"));
    return label ? label->property("text").toString() : QString();
}

} // namespace

// The toast stack over a real store, in an offscreen window.
class TestToastStack : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared before the engine and therefore destroyed after it, since the engine's root context
    // holds plain pointers to the root and its translator.
    std::unique_ptr<ClientRoot> m_root;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Deleted by hand in cleanupTestCase: setParentItem gives it a visual parent but no QObject
    // owner.
    QQuickItem* m_stack = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_root = std::make_unique<ClientRoot>(ClientConfig { QUrl(QStringLiteral("http://127.0.0.1:9")),
            m_dir.filePath("data"), nullptr, std::shared_ptr<vemra::client::net::SecretStore>() });
        m_root->setLanguage(QStringLiteral("en"));
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine.rootContext()->setContextProperty(QStringLiteral("Client"), m_root.get());
        m_engine.rootContext()->setContextProperty(QStringLiteral("I18n"), m_root->translator());

        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Vemra\nToastStack { width: 800; height: 600 }", QUrl());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_stack = qobject_cast<QQuickItem*>(component.create());
        QVERIFY2(m_stack, qPrintable(component.errorString()));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(800, 600);
        m_stack->setParentItem(m_window->contentItem());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase()
    {
        // The stack goes while its window and engine still exist. If initTestCase stopped before
        // creating it, the pointer is null and the delete does nothing.
        delete m_stack;
        m_window.reset();
    }

    void entriesFollowTheStore()
    {
        auto* store = m_root->store();
        store->pushToast(QStringLiteral("Вы вступили на сервер"), QStringLiteral("success"));
        store->pushToast(QStringLiteral("Не удалось удалить сервер"), QStringLiteral("error"));
        store->pushToast(nodeDown, QStringLiteral("info"));
        QTRY_COMPARE(toastsOf(m_stack).size(), 3);
        const auto toasts = toastsOf(m_stack);

        struct Expected {
            QString text;
            QColor color;
        };
        const Expected expected[] = {
            { QStringLiteral("You joined the server"), QColor(QStringLiteral("#16a34a")) },
            { QStringLiteral("Failed to delete the server"), QColor(QStringLiteral("#dc2626")) },
            { QStringLiteral("Node unavailable — switched to a backup"), QColor(QStringLiteral("#312e81")) },
        };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(textOf(toasts[i]), expected[i].text);
            QCOMPARE(toasts[i]->property("color").value<QColor>(), expected[i].color);
        }

        // All at one place, 24 px from the right and 80 px from the bottom (clear of the composer), at
        // most 384 px wide; the newest on top.
        for (QQuickItem* toast : toasts) {
            QTRY_COMPARE(toast->opacity(), 1.0);
            // Mapped into the stack's 800 x 600 coordinates, the right edge must be at 776 and the
            // bottom at 520.
            const QRectF box = toast->mapRectToItem(m_stack, QRectF(0, 0, toast->width(), toast->height()));
            QCOMPARE(box.right(), 800.0 - 24);
            QCOMPARE(box.bottom(), 600.0 - 80);
            QVERIFY(box.width() <= 384);
        }
        // This is (772, 516), 4 px inside the corner that all the toasts share, so childAt has to
        // choose by stacking order.
        const QPointF corner(800 - 24 - 4, 600 - 80 - 4);
        QCOMPARE(m_stack->childAt(corner.x(), corner.y()), toasts[2]);

        // A click takes the toast under the pointer away — the newest — and uncovers the one below.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, corner.toPoint());
        // The store is checked at once, while the item's removal is waited for. The list is then
        // fetched again because the old pointers may no longer be valid.
        QCOMPARE(store->state().toasts->size(), 2u);
        QCOMPARE(store->state().toasts->back().type, QStringLiteral("error"));
        QTRY_COMPARE(toastsOf(m_stack).size(), 2);
        QCOMPARE(m_stack->childAt(corner.x(), corner.y()), toastsOf(m_stack).at(1));

        // A language switch retranslates what is shown.
        m_root->setLanguage(QStringLiteral("ru"));
        QCOMPARE(textOf(toastsOf(m_stack).at(0)), QStringLiteral("Вы вступили на сервер"));
        m_root->setLanguage(QStringLiteral("en"));

        for (const auto& toast : *store->state().toasts)
            store->dismissToast(toast.id);
        QTRY_COMPARE(toastsOf(m_stack).size(), 0);
    }

    void longTextWrapsWithinTheWidth()
    {
        // 24 characters repeated 12 times make 288, enough to reach the width cap exactly.
        const QString longText = QString(QStringLiteral("очень длинное сообщение ")).repeated(12);
        m_root->store()->pushToast(longText, QStringLiteral("info"));
        QTRY_COMPARE(toastsOf(m_stack).size(), 1);
        QQuickItem* toast = toastsOf(m_stack).at(0);
        QCOMPARE(toast->width(), 384.0);
        QVERIFY(toast->height() > 40); // more than one line
        m_root->store()->dismissToast(m_root->store()->state().toasts->front().id);
        QTRY_COMPARE(toastsOf(m_stack).size(), 0);
    }
};

VEMRA_TEST_MAIN(TestToastStack)
#include "tst_toast_stack.moc"
