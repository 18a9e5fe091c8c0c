// The toolkit's lower bound: an empty Qt Quick window, started the way the client starts its
// window (with the renderer the client would choose here). Start-up and memory figures of the client
// are compared with this program's.
#include "render_backend.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (vemra::host::chooseRenderBackend(vemra::host::currentRenderEnvironment())
        == vemra::host::RenderBackend::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setTitle(QStringLiteral("floor"));
    view.setColor(QColor(0x0a, 0x0a, 0x0a));
    view.resize(1280, 800);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [] {
        static bool first = true;
        if (first) {
            first = false;
            std::fprintf(stderr, "first frame\n");
            std::fflush(stderr);
        }
    });
    view.show();
    return QGuiApplication::exec();
}
