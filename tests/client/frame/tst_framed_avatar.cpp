/*
 * Builds the avatar and its ring from QML and checks them at three levels: reported properties,
 * running animations, and pixels read back from a shown window. The avatar is compiled once,
 * before the first test, and the avatar tests then make a fresh item from that shared component
 * with their own starting properties. The animation and pixel tests also hang the item in a window
 * and wait for it to be exposed before they look at it. The ring test compiles a bare ring with
 * the same engine, so it shares the import path set at the start.
 */
#include "frame/avatar_style.h"
#include "quick_items.h"
#include "test_main.h"
#include "views_plugin.h"

#include <QBuffer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// PNG is lossless and the image opaque, so exactly (220, 30, 30) goes in. The 3:2 shape matters in
// a square avatar: fitted whole into 100 x 100 it would be about 67 high and leave bands of about
// 17 above and below, so a red pixel at (12, 12) also shows that the picture fills the square.
QString redPicture()
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(QColor(220, 30, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return "data:image/png;base64," + QString::fromLatin1(png.toBase64());
}

// Compares channel by channel, limits included, and ignores alpha: with tolerance 24, a red of 220
// accepts 196 to 244. One channel too far off is enough to fail.
bool near(QRgb a, QColor b, int tolerance)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// A QColor built from a QRgb drops the alpha, so failure messages show plain #rrggbb, the same
// form that expected.name() gives.
QString describe(QRgb c)
{
    return QColor(c).name();
}

} // namespace

// Qt Test runs initTestCase once before the rest, and a slot ending in _data only supplies rows to
// the slot named without that ending. Renaming a test therefore means renaming its _data slot too,
// or QFETCH finds no columns. Q_OBJECT in a .cpp file also needs the .moc include at the end.
class TestFramedAvatar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sizes_data();
    void sizes();
    void initials_data();
    void initials();
    void turning_data();
    void turning();
    void pixels_data();
    void pixels();
    void ringDirection_data();
    void ringDirection();
    void initialsOnTheGeneratedColour();

private:
    std::unique_ptr<QQuickItem> make(const QVariantMap& properties);
    // Declared before the component so that it is destroyed after it: a component must not outlive
    // its engine.
    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;
};

void TestFramedAvatar::initTestCase()
{
    // Set before the component is built, because imports are resolved while it compiles. A qrc URL
    // loads synchronously, so isReady can be checked at once, without waiting for a status change.
    m_engine.addImportPath("qrc:/qt/qml");
    m_component = std::make_unique<QQmlComponent>(&m_engine, QUrl("qrc:/qt/qml/Vemra/frame/FramedAvatar.qml"));
    QVERIFY2(m_component->isReady(), qPrintable(m_component->errorString()));
}

// Properties are given at creation and not set afterwards, so bindings first run with the row's
// values. The caller owns the item. A failed creation prints the QML errors and gives null, which
// the callers catch with QVERIFY.
std::unique_ptr<QQuickItem> TestFramedAvatar::make(const QVariantMap& properties)
{
    QObject* object = m_component->createWithInitialProperties(properties);
    if (!object)
        qWarning() << m_component->errorString();
    return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(object));
}

void TestFramedAvatar::sizes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("frameId");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("inset");
    QTest::addColumn<double>("radius");

    // The outer width is the picture plus the ring on both sides: 24 + 2 * 2 = 28 and 40 + 2 * 3 =
    // 46. An empty or unknown frame id gives no ring, so the width stays the size. A circle's
    // radius is half the picture size, not half the outer width.
    QTest::newRow("24 with a frame: ring 2, 28 wide") << 24 << "gold"
                                                      << "circle" << 28 << 2 << 12.0;
    QTest::newRow("40 with a frame: ring 3, 46 wide") << 40 << "neon"
                                                      << "circle" << 46 << 3 << 20.0;
    QTest::newRow("40 without a frame") << 40 << ""
                                        << "circle" << 40 << 0 << 20.0;
    QTest::newRow("unknown frame: bare picture") << 40 << "platinum"
                                                 << "circle" << 40 << 0 << 20.0;
    // The rounded radius is not one fixed share of the size: 18 of 100 is 18 percent, but 8 of 20
    // is 40 percent.
    QTest::newRow("rounded square 100") << 100 << ""
                                        << "rounded" << 100 << 0 << 18.0;
    QTest::newRow("rounded square 20 with a frame") << 20 << "ice"
                                                    << "rounded" << 24 << 2 << 8.0;
}

void TestFramedAvatar::sizes()
{
    QFETCH(int, size);
    QFETCH(QString, frameId);
    QFETCH(QString, shape);
    QFETCH(int, inset);
    auto avatar = make({ { "size", size }, { "frameId", frameId }, { "shape", shape } });
    QVERIFY(avatar);
    // QTEST fetches the expected value from the named column itself, so width and radius need no
    // QFETCH. The height is held against the width column too, which keeps the avatar square.
    QTEST(int(avatar->implicitWidth()), "width");
    QTEST(int(avatar->implicitHeight()), "width");
    auto* picture = avatar->findChild<QQuickItem*>(QString(), Qt::FindDirectChildrenOnly);
    // A type defined in QML gets a generated class name, its own name plus a suffix, so the item
    // is found by a substring.
    const auto children = avatar->childItems();
    const auto it = std::find_if(children.begin(), children.end(),
        [](QQuickItem* c) { return QByteArray(c->metaObject()->className()).contains("AvatarPicture"); });
    QVERIFY(it != children.end());
    picture = *it;
    QCOMPARE(picture->x(), double(inset));
    QCOMPARE(picture->width(), double(size));
    QTEST(picture->property("radius").toDouble(), "radius");
    QCOMPARE(avatar->property("framed").toBool(), inset > 0);
}

void TestFramedAvatar::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");
    // The text is the first two characters in upper case, not one letter per word: "ab cd" gives
    // AB, where word initials would give AC. Cyrillic is raised to upper case as well.
    QTest::newRow("no picture: first two characters") << "ab cd"
                                                      << "" << true << "AB";
    QTest::newRow("no picture, no name") << ""
                                         << "" << true << "?";
    QTest::newRow("picture that fails to load") << "борис"
                                                << "data:image/png;base64,AAAA" << true << "БО";
    QTest::newRow("picture that cannot be fetched") << "eve"
                                                    << "ftp://127.0.0.1/a.png" << true << "EV";
    // The initials are expected to be worked out even while the picture hides them, hence AB with
    // shown false.
    QTest::newRow("picture") << "ab" << redPicture() << false << "AB";
    // A real picture on this machine is still not loaded: picture texts come from other people.
    static QTemporaryDir dir;
    // The directory is static because the rows run after this function has returned. A plain local
    // would have deleted the file by then, and the row would pass merely because the file was
    // missing.
    const QString local = dir.filePath("red.png");
    QImage(30, 20, QImage::Format_RGB32).save(local, "png");
    QTest::newRow("local file") << "mallory" << QUrl::fromLocalFile(local).toString() << true << "MA";
}

void TestFramedAvatar::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, picture);
    auto avatar = make({ { "name", name }, { "picture", picture } });
    QVERIFY(avatar);
    // Read as soon as make returns, with no turn of the event loop, so the inline picture must
    // have loaded, and the others fallen back to initials, during creation.
    QTEST(avatar->property("showsInitials").toBool(), "shown");
    QTEST(avatar->property("initials").toString(), "text");
}

void TestFramedAvatar::turning_data()
{
    QTest::addColumn<QString>("frameId");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("turning");
    QTest::newRow("rainbow turns") << "rainbow"
                                   << "circle" << true << true;
    QTest::newRow("prism turns as a square") << "prism"
                                             << "rounded" << true << true;
    QTest::newRow("gold stands still") << "gold"
                                       << "circle" << true << false;
    QTest::newRow("no frame") << ""
                              << "circle" << true << false;
    // Same frame and shape as the first row, so only visibility can account for the different
    // result.
    QTest::newRow("hidden rainbow stops") << "rainbow"
                                          << "circle" << false << false;
}

void TestFramedAvatar::turning()
{
    QFETCH(QString, frameId);
    QFETCH(QString, shape);
    QFETCH(bool, visible);
    QFETCH(bool, turning);
    QQuickWindow window;
    window.resize(100, 100);
    auto avatar = make({ { "frameId", frameId }, { "shape", shape } });
    QVERIFY(avatar);
    // This sets the visual parent only. The unique_ptr still owns the item and, being declared
    // after the window, destroys it first.
    avatar->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    avatar->setVisible(visible);
    QCOMPARE(avatar->property("turning").toBool(), turning);

    // Whichever animation the shape uses is the one that runs, and only while turning.
    QObject* ring = nullptr;
    for (QQuickItem* c : avatar->childItems())
        if (QByteArray(c->metaObject()->className()).contains("AvatarRing"))
            ring = c;
    QVERIFY(ring);
    // An object without a running property yields an invalid QVariant, which reads as false, so
    // children that are not animations do not count. Asking for exactly 1 also fails when two run
    // at once.
    int running = 0;
    for (QObject* animation : ring->children())
        if (animation->property("running").toBool())
            ++running;
    QCOMPARE(running, turning ? 1 : 0);

    // Out of sight, nothing turns.
    if (turning) {
        window.hide();
        QTRY_VERIFY(!avatar->property("turning").toBool());
    }
}

void TestFramedAvatar::pixels_data()
{
    QTest::addColumn<QString>("frameId");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("dimmed");
    QTest::addColumn<QString>("presence"); // empty: no dot
    QTest::addColumn<QPoint>("at"); // in the avatar, which is 100 + 2 * 8 wide with a frame
    QTest::addColumn<QColor>("expected");

    const QColor page(255, 255, 255);
    const QColor red(220, 30, 30);
    // Gold starts at the bottom, so its middle stop, the palest, sits at twelve o'clock.
    QTest::newRow("gold ring at the top is pale")
        << "gold"
        << "circle" << false << "" << QPoint(58, 3) << QColor(0xff, 0xf3, 0xb0);
    QTest::newRow("gold ring at the bottom is dark")
        << "gold"
        << "circle" << false << "" << QPoint(58, 112) << QColor(0x8a, 0x6d, 0x1f);
    QTest::newRow("rainbow starts red at the top")
        << "rainbow"
        << "circle" << false << "" << QPoint(58, 3) << QColor(0xef, 0x44, 0x44);
    QTest::newRow("picture inside the ring") << "gold"
                                             << "circle" << false << "" << QPoint(58, 58) << red;
    // From the middle (50, 50) to (12, 12) is about 53.7, beyond the radius of 50, so the page
    // shows. The rounded square's corner arc is centred on (18, 18): (12, 12) is about 8.5 away
    // and filled, (1, 1) about 24 away and empty.
    QTest::newRow("circle leaves the corner empty") << ""
                                                    << "circle" << false << "" << QPoint(12, 12) << page;
    QTest::newRow("rounded square fills near the corner") << ""
                                                          << "rounded" << false << "" << QPoint(12, 12) << red;
    QTest::newRow("rounded square rounds the very corner") << ""
                                                           << "rounded" << false << "" << QPoint(1, 1) << page;
    // Each channel of the red is halved: 220 / 2 = 110 and 30 / 2 = 15.
    QTest::newRow("dimmed picture at half brightness")
        << ""
        << "circle" << true << "" << QPoint(50, 50) << QColor(110, 15, 15);
    QTest::newRow("dnd dot is red") << ""
                                    << "circle" << false << "dnd" << QPoint(85, 85) << QColor(0xef, 0x44, 0x44);
    QTest::newRow("offline dot is grey") << ""
                                         << "circle" << false << "offline" << QPoint(85, 85)
                                         << QColor(0x6b, 0x72, 0x80);
    QTest::newRow("online dot is green") << ""
                                         << "circle" << false << "online" << QPoint(85, 85) << QColor(0x22, 0xc5, 0x5e);
    // The point is about 37 from the avatar's middle, still over the picture, so a missing border
    // would show red here.
    QTest::newRow("dot border") << ""
                                << "circle" << false << "online" << QPoint(82 - 14, 82) << QColor(9, 9, 9);
}

void TestFramedAvatar::pixels()
{
    QFETCH(QString, frameId);
    QFETCH(QString, shape);
    QFETCH(bool, dimmed);
    QFETCH(QString, presence);
    QFETCH(QPoint, at);
    QFETCH(QColor, expected);

    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(140, 140);
    auto avatar = make({ { "size", 100 }, { "frameId", frameId }, { "shape", shape }, { "picture", redPicture() },
        { "dimmed", dimmed }, { "showStatus", !presence.isEmpty() }, { "presence", presence } });
    QVERIFY(avatar);
    avatar->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The grab must wait until the picture has replaced the initials, or it could catch the
    // fallback.
    QTRY_VERIFY(!avatar->property("showsInitials").toBool());
    const QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    // The grab is in device pixels, so the row's coordinates land on the intended spot at a scale
    // factor of 1.
    const QRgb got = shot.pixel(at);
    QVERIFY2(near(got, expected, 24),
        qPrintable(describe(got) + " at " + QString::number(at.x()) + "," + QString::number(at.y()) + ", expected "
            + expected.name()));
}

// Without a picture the initials stand on the name's generated avatar colour, not on black; the
// presence dot is big enough to see.
void TestFramedAvatar::initialsOnTheGeneratedColour()
{
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(140, 140);
    auto avatar = make({ { "size", 100 }, { "name", QStringLiteral("Борис") }, { "showStatus", true },
        { "presence", QStringLiteral("online") } });
    QVERIFY(avatar);
    avatar->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(avatar->property("showsInitials").toBool());
    const QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    const QColor expected = generatedAvatarColor(u"Борис");
    // (12, 50) is inside the circle but 38 left of its middle, clear of the letters, so it samples
    // the bare background.
    QVERIFY2(
        near(shot.pixel(12, 50), expected, 8), qPrintable(describe(shot.pixel(12, 50)) + " vs " + expected.name()));
    QVERIFY(near(shot.pixel(82, 82), QColor(0x22, 0xc5, 0x5e), 24));
    vemra::client::testing::saveWindowPicture(window, QStringLiteral("framed_avatar"), QStringLiteral("initials"));
}

void TestFramedAvatar::ringDirection_data()
{
    QTest::addColumn<double>("turn");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("expected");
    // Rainbow runs clockwise from twelve o'clock: a quarter round lies between orange and
    // yellow, three quarters between blue and violet.
    QTest::newRow("12 o'clock") << 0.0 << QPoint(58, 2) << QColor(0xef, 0x44, 0x44);
    // A ring drawn anticlockwise would swap the colours of this row and the next; the twelve
    // o'clock row alone could not tell the two apart.
    QTest::newRow("3 o'clock") << 0.0 << QPoint(113, 58) << QColor(0xf1, 0x95, 0x0e);
    QTest::newRow("9 o'clock") << 0.0 << QPoint(2, 58) << QColor(0x63, 0x6f, 0xf6);
    // Turning goes clockwise too: a quarter turn brings the red top to three o'clock.
    QTest::newRow("quarter turn") << 90.0 << QPoint(113, 58) << QColor(0xef, 0x44, 0x44);
}

void TestFramedAvatar::ringDirection()
{
    QFETCH(double, turn);
    QFETCH(QPoint, at);
    QFETCH(QColor, expected);
    QQmlComponent component(&m_engine);
    // Same geometry as a framed avatar of size 100: 100 + 2 * 8 = 116 outside, and an inner radius
    // of 100 / 2 = 50.
    component.setData("import Vemra\nAvatarRing { width: 116; height: 116; frameId: \"rainbow\"; ring: 8; "
                      "innerRadius: 50 }",
        QUrl());
    std::unique_ptr<QQuickItem> ring(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(ring, qPrintable(component.errorString()));
    ring->setProperty("turn", turn);
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(116, 116);
    ring->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRgb got = window.grabWindow().convertToFormat(QImage::Format_RGB32).pixel(at);
    QVERIFY2(near(got, expected, 30), qPrintable(describe(got) + ", expected " + expected.name()));
}

VEMRA_TEST_MAIN(TestFramedAvatar)
#include "tst_framed_avatar.moc"
