// The controls every view shares, loaded offscreen: texts shown as they are, and a text cursor that
// stops blinking when nothing happens.
#include "test_main.h"
#include "views_plugin.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

class TestControls : public QObject {
    Q_OBJECT

    QQmlEngine m_engine;
    QQuickWindow m_window;

    std::unique_ptr<QQuickItem> make(const QByteArray& qml)
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Vemra\n" + qml, QUrl());
        auto item = std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(component.create()));
        if (!item)
            qWarning().noquote() << component.errorString();
        else
            item->setParentItem(m_window.contentItem());
        return item;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_engine.addImportPath("qrc:/qt/qml");
        m_window.resize(400, 200);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void textsShowAsTheyAre_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::newRow("text") << QByteArray("PlainText");
        QTest::newRow("label") << QByteArray("PlainLabel");
    }
    void textsShowAsTheyAre()
    {
        QFETCH(QByteArray, element);
        auto item = make(element + " { text: \"<b>bold</b> <img src='http://127.0.0.1:9/x.png'>\" }");
        QVERIFY(item);
        QCOMPARE(item->property("textFormat").toInt(), 0); // Text.PlainText
        // Drawn as typed: the tags take room as characters.
        auto plain = make("Text { textFormat: Text.PlainText; text: \"<b>bold</b> <img src='http://127.0.0.1:9/x.png'>\" }");
        QCOMPARE(item->implicitWidth(), plain->implicitWidth());
    }

    // A focused field shows its cursor lit without blinking; typing makes it blink for a few
    // seconds, then it stays lit: an idle window with a focused field draws nothing.
    void caretStopsBlinking()
    {
        auto field = make("TextField { width: 200; cursorDelegate: Caret { } }");
        QVERIFY(field);
        field->forceActiveFocus();
        QObject* blink = nullptr;
        QTRY_VERIFY((blink = field->findChild<QObject*>("caretBlink")));
        auto* caret = qobject_cast<QQuickItem*>(blink->parent());
        QVERIFY(caret);
        QVERIFY(caret->isVisible());
        QVERIFY(!blink->property("running").toBool());

        QTest::keyClick(&m_window, Qt::Key_A);
        QCOMPARE(field->property("text").toString(), QStringLiteral("a"));
        QVERIFY(blink->property("running").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!blink->property("running").toBool(), 8000);
        QVERIFY(caret->isVisible());

        // Leaving and coming back shows it lit again, still without blinking.
        field->setFocus(false);
        QVERIFY(!caret->isVisible());
        field->forceActiveFocus();
        QVERIFY(caret->isVisible());
        QVERIFY(!blink->property("running").toBool());
    }
};

VEMRA_TEST_MAIN(TestControls)
#include "tst_controls.moc"
