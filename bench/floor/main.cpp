// The toolkit's lower bound: an empty Qt Quick window, started the way the client starts its
// window. Start-up and memory figures of the client are compared with this program's.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <cstdio>

int main(int argc, char* argv[])
{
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
