/*
 * Drives a real QML window by searching its visual item tree and sending mouse and key events to
 * what it finds. Items are looked up afresh by object name for each step, and the waits repeat the
 * lookup until it succeeds or time runs out. A failed check returns only from the function it
 * stands in, so callers look at QTest::currentTestFailed() before they go on. open() has to come
 * before everything else, since most methods use the view without a check.
 */
#include "user_window.h"

#include "quick_items.h"
#include "service_clients.h"
#include "state/app_store.h"
#include "wire/gateway.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

namespace vemra::client::e2e {

Match named(const QString& name)
{
    return [name](QQuickItem* item) { return item->objectName() == name; };
}

Match namedWithText(const QString& name, const QString& text)
{
    return [name, text](
               QQuickItem* item) { return item->objectName() == name && item->property("text").toString() == text; };
}

// An invisible item ends the search for its whole branch. A matching parent wins over its matching
// children, and a null `from` finds nothing, so searches can be chained.
QQuickItem* findItem(QQuickItem* from, const Match& match)
{
    if (!from || !from->isVisible())
        return nullptr;
    if (match(from))
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, match))
            return found;
    }
    return nullptr;
}

// An item's own text comes before the texts of its children. Items without a `text` property add
// nothing, as the missing property reads as an empty string.
QStringList textsBelow(QQuickItem* item)
{
    QStringList texts;
    if (!item || !item->isVisible())
        return texts;
    const QString text = item->property("text").toString();
    if (!text.isEmpty())
        texts << text;
    for (QQuickItem* child : item->childItems())
        texts << textsBelow(child);
    return texts;
}

void UserWindow::open(const net::test::DevServiceProcess& service)
{
    QVERIFY(dir.isValid());
    root = net::test::makeServiceRoot(service, dir);
    view = std::make_unique<QQuickView>();
    view->setTitle(QStringLiteral("VEMRA ") + label);
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Both names must be in the context before setSource() below, which loads the QML and
    // evaluates its bindings.
    view->rootContext()->setContextProperty(QStringLiteral("Client"), root.get());
    view->rootContext()->setContextProperty(QStringLiteral("I18n"), root->translator());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1280, 800);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Vemra/frame/Main.qml")));
    // A load error does not stop setSource(), so the messages are gathered here to explain a
    // status other than Ready.
    QString errors;
    for (const QQmlError& e : view->errors())
        errors += e.toString() + QLatin1Char('\n');
    QVERIFY2(view->status() == QQuickView::Ready, qPrintable(errors));
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get(), 15000));
}

void UserWindow::signUp(const net::test::DevServiceProcess& service, const QString& nickname, const QString& email)
{
    // A failed registration shows only in the test's state, hence the check that follows.
    net::test::registerUser(service, *root, nickname, email);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(root->gateway()->isOpen(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(root->store()->state().sendWsMessage, 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(find(named(QStringLiteral("mainScreen"))),
        qPrintable(label + QStringLiteral(" is signed in but shows no main screen")), 15000);
}

void UserWindow::close()
{
    // The context properties are plain pointers to the root and its translator, so bindings could
    // still read them while the view exists. After this, find() answers null.
    view.reset();
    root.reset();
}

QQuickItem* UserWindow::find(const Match& match) const
{
    // The content item holds the overlay too, so popups are found from here.
    return view ? findItem(view->contentItem(), match) : nullptr;
}

// The point is in window coordinates: an unscaled 100 × 40 item at (10, 20) gives (60, 40). An
// item without area, or whose centre lies outside the window, is refused and leaves `at` as it
// was.
bool UserWindow::centreOf(QQuickItem* item, QPoint* at) const
{
    if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    if (!QRect(QPoint(0, 0), view->size()).contains(p))
        return false;
    *at = p;
    return true;
}

// The match is looked up again after the frame, because the item may have been moved, replaced or
// removed in between. `at` can be written even when the answer is false, so it counts only with
// true.
bool UserWindow::settledCentre(const Match& match, QPoint* at)
{
    QPoint before;
    if (!centreOf(find(match), &before) || !testing::nextFrame(*view))
        return false;
    return centreOf(find(match), at) && *at == before;
}

void UserWindow::click(const Match& match, const char* what, Qt::MouseButton button)
{
    QPoint at;
    QTRY_VERIFY2_WITH_TIMEOUT(settledCentre(match, &at),
        qPrintable(label + QStringLiteral(": nothing to click: ") + QString::fromUtf8(what)), 15000);
    // `at` holds the centre from the attempt that succeeded.
    QTest::mouseClick(view.get(), button, Qt::NoModifier, at);
}

bool UserWindow::activate()
{
    view->raise();
    view->requestActivate();
    return QTest::qWaitForWindowActive(view.get(), 15000);
}

void UserWindow::type(const QString& text)
{
    for (const QChar c : text) {
        // The key code comes from the capital letter while the event's text keeps the case: "a" is
        // sent as Key_A with the text "a". No Shift is sent for capitals.
        const Qt::Key key = c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, view.get(), key, QString(c), Qt::NoModifier);
    }
}

// The search starts at the chat view, so an item named "input" elsewhere in the window is not
// taken for the composer.
QQuickItem* UserWindow::composerInput() const
{
    return findItem(find(named(QStringLiteral("chatView"))), named(QStringLiteral("input")));
}

void UserWindow::sendFromComposer(const QString& text, bool clickIntoField)
{
    QVERIFY(activate());
    if (clickIntoField)
        click(named(QStringLiteral("input")), "the composer field");
    if (QTest::currentTestFailed())
        return;
    QQuickItem* input = composerInput();
    QVERIFY2(input, "no composer field in the chat view");
    // Keys go to whatever has the focus, so typing must wait for the field to have it.
    QTRY_VERIFY2_WITH_TIMEOUT(input->hasActiveFocus(), "the composer field does not have the keyboard", 15000);
    // A draft may already be in the field. The comparison below expects the new text right after
    // it, which needs the cursor at the end, and catches lost keys before anything is sent.
    const QString before = input->property("text").toString();
    type(text);
    QCOMPARE(input->property("text").toString(), before + text);
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(input->property("text").toString(), QString(), 15000);
}

void UserWindow::joinByLink(const QString& link)
{
    QVERIFY(activate());
    click(named(QStringLiteral("homeButton")), "the home button");
    if (QTest::currentTestFailed())
        return;
    click(named(QStringLiteral("joinByLinkButton")), "«Вступить по ссылке»");
    if (QTest::currentTestFailed())
        return;
    // The link must not be typed before the dialog shows, or the keys would go to another item.
    QTRY_VERIFY_WITH_TIMEOUT(find(named(QStringLiteral("joinByLinkField"))), 15000);
    type(link);
    QTest::keyClick(view.get(), Qt::Key_Return);
}

void UserWindow::save(const QString& folder, const QString& name, const QString& restOn)
{
    // Pictures are taken only at the size open() asked for, as the window system may have given
    // another.
    QCOMPARE(view->size(), QSize(1280, 800));
    // The pointer rests where no hover or tooltip covers what the picture is for.
    QPoint rest;
    // If the item is not found, the pointer stays where it is and the picture is still saved.
    if (!restOn.isEmpty() && centreOf(find(named(restOn)), &rest))
        QTest::mouseMove(view.get(), rest);
    testing::saveWindowPicture(*view, folder, name);
}

void TwoUserWindows::start()
{
    // The service comes first because both clients connect to it. One check after the two open()
    // calls covers a failure in either.
    QString error;
    QVERIFY2(service.start(&error), qPrintable(error));
    a.open(service);
    b.open(service);
    if (QTest::currentTestFailed())
        return;
    a.signUp(service, QStringLiteral("Алиса"), QStringLiteral("alice@example.org"));
    if (QTest::currentTestFailed())
        return;
    b.signUp(service, QStringLiteral("Борис"), QStringLiteral("boris@example.org"));
}

void TwoUserWindows::stop()
{
    // Both clients are gone before the service they talk to stops.
    b.close();
    a.close();
    service.stop();
}

} // namespace vemra::client::e2e
