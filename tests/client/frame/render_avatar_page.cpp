// Renders a page of framed avatars to a PNG, for looking at:
//   QT_QPA_PLATFORM=offscreen render_avatar_page out.png [page.qml]
#include "frame/image_prepare.h"
#include "views_plugin.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <cstdio>

namespace {

// A landscape photo stand-in: a gradient sky, a sun and a ground line, so that cropping and
// scaling are visible.
QString samplePhoto()
{
    QImage image(600, 400, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(250, 180, 120));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(255, 230, 80));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(300, 170), 70, 70);
    p.fillRect(0, 300, 600, 100, QColor(30, 120, 60));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return vemra::client::prepareImageData(png).picture;
}

} // namespace

int main(int argc, char* argv[])
{
    // The application takes Qt's own options such as -platform out of argv as it is built, so the
    // count below covers the program name, the output file and, if given, the page.
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: render_avatar_page out.png [page.qml]\n");
        return 2;
    }
    const QString page = args.size() > 2 ? args.at(2) : QStringLiteral(VEMRA_AVATAR_PAGE);

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Initial properties are applied while the root object is being created, so they must be set
    // before setSource; so must the import path, which the page's imports are resolved against.
    view.setInitialProperties({ { QStringLiteral("photo"), samplePhoto() } });
    view.setSource(QUrl::fromLocalFile(page));
    // A local file is loaded before setSource returns, so the status can be judged at once. A page
    // that fails ends the run with 1, against 2 for wrong usage.
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    view.show();
    // The shot waits until the event loop has run for 300 ms, since nothing is drawn before exec.
    // Capturing by reference holds because main's locals outlive exec, and app.exit supplies the
    // value exec returns.
    QTimer::singleShot(300, &app, [&] {
        const QImage shot = view.grabWindow();
        const bool ok = shot.save(args.at(1));
        std::fprintf(stderr, "%s %s (%dx%d)\n", ok ? "wrote" : "could not write", qPrintable(args.at(1)), shot.width(),
            shot.height());
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}
