// The chat view with a full cache, on a real window: the time from selecting a channel that holds
// 1000 cached messages to the first frame drawn with its list at the bottom, and the frame times
// while the list is scrolled from the bottom to the top, one step per frame.
//
// Run under a display (bench/chat_view.py starts a private Xvfb). Prints one line per figure.

#include "frame/client_root.h"
#include "render_backend.h"
#include "state/app_store.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VemraPlugin)

using namespace vemra::client;

namespace {

AppState seeded(const AppState& base)
{
    AppState s = base;
    auto server = std::make_shared<ServerRecord>();
    server->id = QStringLiteral("s1");
    server->name = QStringLiteral("Замеры");
    server->ownerId = QStringLiteral("me");
    std::vector<ChannelRecord> channels;
    for (const auto& [id, name] : { std::pair { "c-full", "история" }, std::pair { "c-empty", "пусто" } }) {
        ChannelRecord c;
        c.id = QString::fromLatin1(id);
        c.name = QString::fromUtf8(name);
        c.type = QStringLiteral("text");
        channels.push_back(c);
    }
    server->channels = makeList(std::move(channels));
    s.servers = makeList(std::vector<ServerPtr> { server });
    s.activeServerId = server->id;
    s.activeRoom = QStringLiteral("c-empty");

    const qint64 span = 3LL * 24 * 3600 * 1000;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - span;
    std::vector<MessagePtr> messages;
    for (int i = 0; i < 1000; ++i) {
        auto m = std::make_shared<MessageRecord>();
        const bool mine = i % 3 == 0;
        m->id = QStringLiteral("m%1").arg(i);
        m->userId = mine ? QStringLiteral("me") : QStringLiteral("u%1").arg(i % 4);
        m->name = mine ? QStringLiteral("Я") : QStringLiteral("Участник %1").arg(i % 4);
        m->isSelf = mine;
        m->text = i % 7 == 0 ? QStringLiteral("Длинное сообщение номер %1, в котором достаточно слов, чтобы оно "
                                              "переносилось на вторую строку пузыря")
                                   .arg(i)
                             : QStringLiteral("Сообщение %1 со ссылкой https://example.org/%1").arg(i);
        m->timestamp = start + qint64(i) * (span / 1000);
        m->channelId = QStringLiteral("c-full");
        messages.push_back(std::move(m));
    }
    s.messages = makeList(std::move(messages));
    s.historyLoadedAll = makeMap(QMap<QString, bool> { { QStringLiteral("c-full"), true } });
    return s;
}

QQuickItem* messageList(QQuickView& view)
{
    return view.rootObject()->findChild<QQuickItem*>(QStringLiteral("messageList"));
}

// Whether a person sees the item at all: it and everything above it visible and not fully faded.
bool seen(const QQuickItem* item)
{
    if (!item)
        return false;
    for (; item; item = item->parentItem())
        if (!item->isVisible() || item->opacity() <= 0)
            return false;
    return true;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    // Drawn as the client draws here (see the host's renderer rule).
    if (vemra::host::chooseRenderBackend(vemra::host::currentRenderEnvironment())
        == vemra::host::RenderBackend::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    ClientRoot client(
        { QUrl(QStringLiteral("http://127.0.0.1:9")), dir.path(), nullptr, std::shared_ptr<net::SecretStore>() });
    CurrentUser me;
    me.id = QStringLiteral("me");
    me.name = QStringLiteral("Я");
    client.store()->setCurrentUser(me);
    client.store()->apply(seeded(client.store()->state()));

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.rootContext()->setContextProperty(QStringLiteral("Client"), &client);
    view.rootContext()->setContextProperty(QStringLiteral("I18n"), client.translator());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 800);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Vemra/frame/layout/MainScreen.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& e : view.errors())
            std::fprintf(stderr, "%s\n", qUtf8Printable(e.toString()));
        return 1;
    }
    view.show();

    // Frame work: from the start of a frame on the GUI thread to its swap.
    QElapsedTimer clock;
    clock.start();
    qint64 frameStart = -1;
    std::vector<double> frameMs;
    bool recording = false;
    QObject::connect(&view, &QQuickWindow::afterAnimating, [&] { frameStart = clock.nsecsElapsed(); });
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&] {
        if (recording && frameStart >= 0)
            frameMs.push_back(double(clock.nsecsElapsed() - frameStart) / 1e6);
    });

    // Let the first screen settle.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        app.processEvents(QEventLoop::AllEvents, 50);

    // Open the full channel, as a click on it in the sidebar does, and wait for the first frame that
    // shows its list at the bottom (the new view made and fading in, not only made).
    qint64 madeNs = -1;
    qint64 openedNs = -1;
    const qint64 clickNs = clock.nsecsElapsed();
    auto openWatch = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] {
        QQuickItem* list = messageList(view);
        if (!list || list->property("count").toInt() == 0 || !list->property("atYEnd").toBool())
            return;
        if (madeNs < 0)
            madeNs = clock.nsecsElapsed();
        if (openedNs < 0 && seen(list))
            openedNs = clock.nsecsElapsed();
    });
    client.store()->setActiveRoom(QStringLiteral("c-full"));
    while (openedNs < 0 && clock.nsecsElapsed() - clickNs < 20'000'000'000LL)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    QObject::disconnect(openWatch);
    if (openedNs < 0) {
        std::fprintf(stderr, "the channel's list never showed its bottom\n");
        return 1;
    }
    std::printf("open channel with 1000 cached messages: %.1f ms (goal <= 100; its view made and drawn, still "
                "hidden, after %.1f ms)\n",
        double(openedNs - clickNs) / 1e6, double(madeNs - clickNs) / 1e6);

    // Scroll to the top, one step of 60 pixels per frame.
    QQuickItem* list = messageList(view);
    recording = true;
    int steps = 0;
    bool done = false;
    auto scroller = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] {
        if (list->property("atYBeginning").toBool()) {
            done = true;
            return;
        }
        const qreal y = list->property("contentY").toReal();
        list->setProperty("contentY", y - 60);
        ++steps;
        view.update();
    });
    view.update();
    QElapsedTimer scrolling;
    scrolling.start();
    while (!done && scrolling.elapsed() < 120000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    QObject::disconnect(scroller);
    recording = false;
    std::printf("scroll the whole history: %d steps, %zu frames, frame time median %.2f ms, p99 %.2f ms (goal <= "
                "16.7), max %.2f ms\n",
        steps, frameMs.size(), percentile(frameMs, 0.5), percentile(frameMs, 0.99), percentile(frameMs, 1.0));
    return done ? 0 : 1;
}
