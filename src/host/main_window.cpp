/*
 * Sets up the main view and lets a handler veto its closing.
 */
#include "main_window.h"

#include <QCloseEvent>

namespace vemra::host {

MainWindow::MainWindow(QQmlEngine* engine)
    : QQuickView(engine, nullptr)
{
    setObjectName(QStringLiteral("main"));
    setTitle(QStringLiteral("VEMRA"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    setColor(QColor(0x0a, 0x0a, 0x0a));
    resize(1280, 800);
    setMinimumSize(QSize(900, 600));
}

bool MainWindow::event(QEvent* event)
{
    // A handler answering false keeps the window open; the event then stops here. With no handler
    // set, closing proceeds as usual.
    if (event->type() == QEvent::Close && closeHandler && !closeHandler()) {
        event->ignore();
        return true;
    }
    return QQuickView::event(event);
}

} // namespace vemra::host
