/*
 * Logs a line the first time a drawn frame meets each start-up condition. Marks wait in a shared
 * list that is checked on every swapped frame; a met mark is logged and removed, and the watch
 * disconnects itself when the list is empty.
 */
#include "startup_marks.h"

#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcStartup, "vemra.host.startup", QtWarningMsg)

namespace vemra::host {

namespace {

    // Whether a person sees the item: it and everything above it visible and not fully faded.
    bool seen(const QQuickItem* item)
    {
        if (!item)
            return false;
        // Opacity is not multiplied into the children's own property, so the whole parent chain is
        // walked: an item at 1 under a parent at 0 is unseen, under one at 0.5 it is seen.
        for (; item; item = item->parentItem())
            if (!item->isVisible() || item->opacity() <= 0)
                return false;
        return true;
    }

    QQuickItem* named(QQuickWindow* window, const char* name)
    {
        return window->contentItem()->findChild<QQuickItem*>(QLatin1String(name));
    }

    struct Mark {
        const char* line;
        std::function<bool(QQuickWindow*)> shown;
    };

} // namespace

void announceStartupFrames(QQuickWindow* window)
{
    if (!lcStartup().isInfoEnabled())
        return;
    auto waiting = std::make_shared<std::vector<Mark>>(std::vector<Mark> {
        { "first frame", [](QQuickWindow*) { return true; } },
        { "sign-in form frame", [](QQuickWindow* w) { return seen(named(w, "signInView")); } },
        { "messages frame",
            [](QQuickWindow* w) {
                const QQuickItem* list = named(w, "messageList");
                return seen(list) && list->property("count").toInt() > 0 && list->property("atYEnd").toBool();
            } },
    });
    // The handler needs its own connection to end it, but that exists only after connect()
    // returns, hence the shared holder. With `window` as context the handler runs in the window's
    // thread even if a render thread emits the signal.
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, waiting, watch] {
        std::erase_if(*waiting, [window](const Mark& mark) {
            if (!mark.shown(window))
                return false;
            qCInfo(lcStartup).noquote() << mark.line;
            return true;
        });
        if (waiting->empty())
            QObject::disconnect(*watch);
    });
}

} // namespace vemra::host
