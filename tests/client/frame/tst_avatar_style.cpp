/*
 * Checks the rules an avatar is drawn by: its measurements, frames, initials, presence dot and
 * fallback colour, and which picture addresses are accepted. Most checks are tables, where a _data
 * slot fills the rows and the slot of the same name runs once for each. The frame table and the
 * generated colours are checked as whole collections instead, because their rules tie entries to
 * one another. The functions under test are called directly with plain values, so no window or
 * scene is set up and the tests share no state.
 */
#include "common/picture_address.h"
#include "frame/avatar_style.h"
#include "test_main.h"

#include <QSet>
#include <QTest>
#include <cmath>

using namespace vemra::client;

// QtTest finds the slots through the meta-object and pairs a table with its test by the _data
// suffix, so the two names must be changed together.
class TestAvatarStyle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pictureAddresses_data();
    void pictureAddresses();
    void geometry_data();
    void geometry();
    void frameTable();
    void frameLookup_data();
    void frameLookup();
    void initials_data();
    void initials();
    void presenceDot_data();
    void presenceDot();
    void generatedColours();
};

void TestAvatarStyle::geometry_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<bool>("rounded");
    QTest::addColumn<int>("ring");
    QTest::addColumn<int>("outer");
    QTest::addColumn<double>("radius");
    QTest::addColumn<int>("font");
    QTest::addColumn<int>("dot");
    QTest::addColumn<int>("dotBorder");
    QTest::addColumn<int>("dotInset");

    // size framed rounded | ring outer radius font dot border inset (the dot: at least 10, 32 %)
    QTest::newRow("24 framed: 10% ring, floor of 2") << 24 << true << false << 2 << 28 << 12.0 << 9 << 10 << 2 << 0;
    // The ring is added on both sides: 20 + 2 * 2 = 24 outside. The radius stays that of the
    // picture, 20 / 2 = 10, and 32 % of 20 is 6.4, so the dot is held at its minimum of 10.
    QTest::newRow("20 framed: 2 exactly") << 20 << true << false << 2 << 24 << 10.0 << 9 << 10 << 2 << 0;
    // From size 25 the ring's share drops: 7.5 % of 25 is 1.875, which comes to 2. At 10 % it
    // would be 2.5 and round up to 3, so this row pins the side of the threshold that 25 belongs
    // to.
    QTest::newRow("25 framed: 7.5% from here, floor 2") << 25 << true << false << 2 << 29 << 12.5 << 9 << 10 << 2 << 1;
    QTest::newRow("34 framed: 2.55 rounds up") << 34 << true << false << 3 << 40 << 17.0 << 12 << 11 << 2 << 1;
    QTest::newRow("40 framed") << 40 << true << false << 3 << 46 << 20.0 << 14 << 13 << 2 << 1;
    // 7.5 % of 60 is exactly 4.5 and must become 5, giving 60 + 2 * 5 = 70 outside. Rounding
    // halves to even or cutting them off would give 4.
    QTest::newRow("60 framed: half rounds up") << 60 << true << false << 5 << 70 << 30.0 << 20 << 19 << 3 << 1;
    QTest::newRow("128 framed") << 128 << true << false << 10 << 148 << 64.0 << 44 << 41 << 6 << 3;
    QTest::newRow("40 bare") << 40 << false << false << 0 << 40 << 20.0 << 14 << 13 << 2 << 1;
    QTest::newRow("odd circle keeps the half") << 41 << false << false << 0 << 41 << 20.5 << 14 << 13 << 2 << 1;
    QTest::newRow("rounded 100: 18%") << 100 << false << true << 0 << 100 << 18.0 << 34 << 32 << 5 << 2;
    QTest::newRow("rounded 20: at least 8") << 20 << false << true << 0 << 20 << 8.0 << 9 << 10 << 2 << 0;
    // The ring is 10.5 rounded up to 11, so the outside is 140 + 22 = 162. The corner is 18 % of
    // 140, or 25.2, and is expected as a whole 25, unlike the circle of 41 above, which keeps its
    // 20.5.
    QTest::newRow("rounded 140 framed") << 140 << true << true << 11 << 162 << 25.0 << 48 << 45 << 7 << 3;
}

void TestAvatarStyle::geometry()
{
    QFETCH(int, size);
    QFETCH(bool, framed);
    QFETCH(bool, rounded);
    const AvatarGeometry g = avatarGeometry(size, framed, rounded ? AvatarShape::RoundedSquare : AvatarShape::Circle);
    // QTEST compares with the current row's column of that name; the string must match an
    // addColumn name exactly, since the compiler cannot check it.
    QTEST(g.ring, "ring");
    QTEST(g.outer, "outer");
    QTEST(g.radius, "radius");
    QTEST(g.initialsPixelSize, "font");
    QTEST(g.dotDiameter, "dot");
    QTEST(g.dotBorder, "dotBorder");
    QTEST(g.dotInset, "dotInset");
}

void TestAvatarStyle::frameTable()
{
    // The order is part of the expectation, and the entry with the empty id must stay first: the
    // checks below take it as "no frame" and skip it with mid(1).
    const QStringList ids { "", "gold", "silver", "emerald", "ice", "rainbow", "royal", "neon", "fire", "prism" };
    const auto& frames = avatarFrames();
    QStringList got;
    for (const auto& f : frames)
        got << f.id;
    QCOMPARE(got, ids);
    QCOMPARE(frames.first().name, QStringLiteral("Без рамки"));
    QVERIFY(frames.first().stops.isEmpty());
    for (const auto& f : frames.mid(1)) {
        QVERIFY2(f.stops.size() >= 4, qPrintable(f.id));
        // The gradient goes all the way round; a ring whose last stop differs from its first shows a seam.
        QVERIFY2(f.stops.first() == f.stops.last(), qPrintable(f.id));
        // Frames that turn start their gradient at 0 degrees, and those that stand still start at
        // 180.
        QCOMPARE(f.fromDegrees, f.turns ? 0 : 180);
    }
}

void TestAvatarStyle::frameLookup_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("turns");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("firstStop");

    QTest::newRow("gold") << "gold" << true << false << "Золото"
                          << "#8a6d1f";
    QTest::newRow("ice") << "ice" << true << false << "Лёд"
                         << "#1e3a8a";
    QTest::newRow("rainbow turns") << "rainbow" << true << true << "Радуга"
                                   << "#ef4444";
    QTest::newRow("neon turns") << "neon" << true << true << "Неон"
                                << "#06b6d4";
    QTest::newRow("prism turns") << "prism" << true << true << "Призма"
                                 << "#f43f5e";
    QTest::newRow("royal") << "royal" << true << false << "Королевская"
                           << "#7c3aed";
    // The table does hold an entry with an empty id, but looking it up answers null, so callers
    // meet "no frame" and an unknown id in the same way.
    QTest::newRow("empty id: no frame") << "" << false << false << ""
                                        << "";
    QTest::newRow("unknown id: no frame") << "platinum" << false << false << ""
                                          << "";
    QTest::newRow("ids are exact") << "Gold" << false << false << ""
                                   << "";
}

void TestAvatarStyle::frameLookup()
{
    QFETCH(QString, id);
    QFETCH(bool, found);
    const AvatarFrame* f = findAvatarFrame(id);
    QCOMPARE(f != nullptr, found);
    // Rows without a frame end here; their remaining columns are only fillers, and the lines below
    // would dereference null.
    if (!f)
        return;
    QTEST(f->turns, "turns");
    QTEST(f->name, "name");
    // QColor::name() gives lower-case #rrggbb, so the expected colours in the table have to be
    // written that way.
    QTEST(f->stops.first().name(), "firstStop");
}

void TestAvatarStyle::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("first two characters, not words") << "ab cd"
                                                     << "AB";
    QTest::newRow("no name") << ""
                             << "?";
    QTest::newRow("one character") << "x"
                                   << "X";
    QTest::newRow("cyrillic") << "ёжик"
                              << "ЁЖ";
    // The emoji is two UTF-16 units, so taking the first two units would give it alone. Counting
    // characters gives the emoji and the "s", which is then upper-cased.
    QTest::newRow("emoji stays whole") << QStringLiteral("\U0001F600smile") << QStringLiteral("\U0001F600S");
    // Half of a surrogate pair with nothing after it counts as one character and comes back
    // unchanged; looking for its partner must not run past the end of the string.
    QTest::newRow("lone high surrogate at the end") << QString(QChar(0xD83D)) << QString(QChar(0xD83D));
}

void TestAvatarStyle::initials()
{
    QFETCH(QString, name);
    QTEST(avatarInitials(name), "initials");
}

void TestAvatarStyle::presenceDot_data()
{
    QTest::addColumn<QString>("presence");
    QTest::addColumn<QString>("colour");
    QTest::newRow("dnd") << "dnd"
                         << "#ef4444";
    QTest::newRow("offline") << "offline"
                             << "#6b7280";
    QTest::newRow("online") << "online"
                            << "#22c55e";
    QTest::newRow("idle") << "idle"
                          << "#22c55e";
    // Only "dnd" and "offline" have colours of their own in this table; "idle" and a value nobody
    // defined both fall back to the colour of "online".
    QTest::newRow("unknown value") << "invisible"
                                   << "#22c55e";
}

void TestAvatarStyle::presenceDot()
{
    QFETCH(QString, presence);
    QTEST(presenceDotColor(presence).name(), "colour");
}

// A person without a picture stands on a colour of the generated avatars chosen by the name: the
// same every time, "Unknown"'s for no name, and different names spread over the palette.
void TestAvatarStyle::generatedColours()
{
    const QList<QColor>& palette = generatedAvatarPalette();
    QVERIFY(palette.size() >= 6);
    // White initials stay readable: at least 3:1 against white, the contrast asked of large text.
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB curve, because relative luminance is a weighted sum of linear light, not
        // of the stored channel values.
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    // White has luminance 1, so the ratio is (1 + 0.05) / (L + 0.05). Reaching 3 needs L of at
    // most 0.30, which is the limit for any colour added to the palette.
    for (const QColor& c : palette)
        QVERIFY2(1.05 / (luminance(c) + 0.05) >= 3.0, qPrintable(c.name()));
    QCOMPARE(generatedAvatarColor(u"Борис"), generatedAvatarColor(u"Борис"));
    QCOMPARE(generatedAvatarColor(u""), generatedAvatarColor(u"Unknown"));
    QSet<QRgb> seen;
    for (const char16_t* name : { u"alice", u"bob", u"carol", u"dave", u"Борис", u"Вера", u"Глеб", u"eve", u"mallory",
             u"trent", u"peggy", u"victor" }) {
        const QColor c = generatedAvatarColor(name);
        QVERIFY(palette.contains(c));
        seen.insert(c.rgb());
    }
    // The set keeps distinct colours only. Names may share one, but a choice that sends nearly
    // every name to the same few entries fails here.
    QVERIFY2(seen.size() >= 4, "twelve names share fewer than four colours");
}

void TestAvatarStyle::pictureAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("https") << "https://cdn.example/a.png" << true;
    // The scheme is matched without regard to case, yet the address is handed back as written: the
    // test expects the original text, not a lower-cased one.
    QTest::newRow("http, upper-case scheme") << "HTTP://cdn.example/a.png" << true;
    QTest::newRow("inline picture") << "data:image/jpeg;base64,AAAA" << true;
    // A data: address is accepted for its picture type, not for its scheme alone.
    QTest::newRow("inline other type") << "data:text/html;base64,PGI+" << false;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("share on another host") << "file://host/share/a.png" << false;
    QTest::newRow("own resources") << "qrc:/qt/qml/Vemra/frame/Main.qml" << false;
    QTest::newRow("ftp") << "ftp://host/a.png" << false;
    // The third slash leaves the host empty, so a permitted scheme is not enough by itself.
    QTest::newRow("no host") << "https:///a.png" << false;
    QTest::newRow("scheme-relative") << "//host/a.png" << false;
    QTest::newRow("bare path") << "/home/me/a.png" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAvatarStyle::pictureAddresses()
{
    QFETCH(QString, text);
    QFETCH(bool, loaded);
    QCOMPARE(isPictureAddress(text), loaded);
    // An accepted address passes through unchanged and a refused one becomes an empty string, so
    // both functions must agree on every row.
    QCOMPARE(pictureAddressOrEmpty(text), loaded ? text : QString());
}

VEMRA_TEST_GUILESS_MAIN(TestAvatarStyle)
#include "tst_avatar_style.moc"
