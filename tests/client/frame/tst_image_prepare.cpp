/*
 * Checks how pictures become avatar and banner texts: the service address generated from a
 * nickname, the scaling and JPEG encoding of image bytes or files, and the picker that asks for a
 * file and reports one outcome. Helpers build the input in memory, from plain PNGs to headers
 * claiming sizes they hold no pixels for, and decode the resulting data URL, so sizes and colours
 * are checked on the final output. The picker tests play both sides by hand: pickImage asks,
 * fileChosen answers, and signal spies record what comes out.
 */
#include "account/generated_avatar.h"
#include "frame/image_picker.h"
#include "frame/image_prepare.h"
#include "test_main.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <vemra/build_settings.h>

using namespace vemra::client;

namespace {

// PNG, the default, is lossless, so the colours of a test's input reach the code under test
// unchanged.
QByteArray encode(const QImage& image, const char* format = "png")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray png(int w, int h, QColor colour = QColor(200, 40, 40))
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return encode(image);
}

// The CRC-32 that PNG uses: it starts from all ones, takes the lowest bit first and inverts the
// result at the end.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        // The cast keeps a byte such as 0x89 from being sign-extended to 0xffffff89 where char is
        // signed, which would disturb the upper 24 bits.
        crc ^= quint8(c);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in only when the bit shifted out was 1. For example, 2 becomes 1,
        // while 1 becomes 0xedb88320.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out length, type, payload and checksum. The length counts the payload alone, while the
// checksum covers type and payload, so a chunk is 12 bytes longer than its payload: 25 for the
// 13-byte IHDR, 12 for the empty IEND. The type must have four characters.
QByteArray pngChunk(const char* type, const QByteArray& payload)
{
    QByteArray body = QByteArray(type, 4) + payload;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return out + crc;
}

// A well-formed PNG header claiming width x height, followed by a few bytes of image data: the
// shape of a hostile file that announces a giant picture to make the decoder allocate it.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // The width sits at offset 0 and the height at 4, both big-endian. The last three bytes stay
    // zero, which means the standard compression and filtering and no interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    const QByteArray idat = QByteArray::fromHex("789c030000000001"); // an empty zlib stream
    // The checksums are correct, so a decoder gets as far as the claimed size instead of stopping
    // at a damaged chunk.
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat)
        + pngChunk("IEND", {});
}

// The picture text's JPEG, decoded.
QImage decodePicture(const QString& picture, QByteArray* jpegOut = nullptr)
{
    // Any other prefix gives a null image and leaves jpegOut untouched. Since the inputs here are
    // PNGs, this also proves that the output was converted to JPEG.
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    if (!picture.startsWith(prefix))
        return {};
    const QByteArray jpeg = QByteArray::fromBase64(picture.mid(prefix.size()).toLatin1());
    if (jpegOut)
        *jpegOut = jpeg;
    return QImage::fromData(jpeg, "jpeg");
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// There are no data members: each test makes its own input, so tests can run alone or in any
// order.
class TestImagePrepare : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void generated_data();
    void generated();
    void generatedUsesConfiguredService();
    void scaling_data();
    void scaling();
    void transparentBecomesDarkBase();
    void encodedAtQuality();
    void badInput_data();
    void badInput();
    void files_data();
    void files();
    void picker_data();
    void picker();
    void pickerFilter();
    void pickerIgnoresUnaskedAnswer();
};

void TestImagePrepare::generated_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("seed");
    QTest::newRow("plain") << "alice"
                           << "alice";
    // Only an empty nickname is replaced by Unknown; a single space counts as a name and is
    // escaped.
    QTest::newRow("empty: Unknown") << ""
                                    << "Unknown";
    QTest::newRow("blank is a nickname") << " "
                                         << "%20";
    // Each of the four letters takes two bytes in UTF-8, so eight escapes come out.
    QTest::newRow("cyrillic as UTF-8") << "Иван"
                                       << "%D0%98%D0%B2%D0%B0%D0%BD";
    // Left unescaped, & would start another parameter, # would end the query, and + could be read
    // as a space.
    QTest::newRow("reserved characters cannot add parameters") << "a&b=c/d?e#f+g"
                                                               << "a%26b%3Dc%2Fd%3Fe%23f%2Bg";
    QTest::newRow("URI-component safe marks stay") << "it's(ok)!*~._-"
                                                   << "it's(ok)!*~._-";
    QTest::newRow("percent itself") << "100%"
                                    << "100%25";
}

void TestImagePrepare::generated()
{
    QFETCH(QString, nickname);
    QFETCH(QString, seed);
    // The base address has a path of its own, /av, which must be kept in front of the service's
    // path.
    QCOMPARE(generatedAvatar(nickname, "http://127.0.0.1:9/av"), "http://127.0.0.1:9/av/7.x/shapes/svg?seed=" + seed);
}

void TestImagePrepare::generatedUsesConfiguredService()
{
    // With the second argument left out, the address comes from the build settings. Comparing with
    // the same constant keeps the test valid whatever service a build is set to.
    QCOMPARE(generatedAvatar("bob"), QString::fromUtf8(vemra::build::avatarServiceUrl) + "/7.x/shapes/svg?seed=bob");
}

void TestImagePrepare::scaling_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("longest");
    QTest::addColumn<QSize>("expected");
    // Both sides shrink by the same factor: 680 / 4000 = 0.17, and 1000 * 0.17 = 170.
    QTest::newRow("banner 4000x1000 at 680") << QSize(4000, 1000) << 680 << QSize(680, 170);
    QTest::newRow("small avatar is not enlarged") << QSize(100, 100) << 256 << QSize(100, 100);
    // The short side works out at 256 / 5000, about 0.05, and is held at 1, because an image with
    // a side of zero cannot be encoded.
    QTest::newRow("thin image keeps one pixel") << QSize(1, 5000) << 256 << QSize(1, 256);
    // 200 * 256 / 300 is about 170.7, so cutting off the fraction would give 170 and fail.
    QTest::newRow("portrait rounds its short side") << QSize(200, 300) << 256 << QSize(171, 256);
    QTest::newRow("exactly the longest side") << QSize(256, 64) << 256 << QSize(256, 64);
    QTest::newRow("square down") << QSize(1024, 1024) << 256 << QSize(256, 256);
}

void TestImagePrepare::scaling()
{
    QFETCH(QSize, source);
    QFETCH(int, longest);
    QFETCH(QSize, expected);
    // The size calculation is checked by itself first, then the real output, so a failure shows
    // which of the two went wrong.
    QCOMPARE(preparedImageSize(source, longest), expected);

    const ImageResult result = prepareImageData(png(source.width(), source.height()), longest);
    QVERIFY2(result.ok(), qPrintable(result.error));
    const QImage out = decodePicture(result.picture);
    QCOMPARE(out.size(), expected);
    // The content survives the trip: a red picture stays red.
    QVERIFY(near(out.pixel(out.width() / 2, out.height() / 2), qRgb(200, 40, 40), 12));
}

void TestImagePrepare::transparentBecomesDarkBase()
{
    // Left half fully transparent, right half opaque blue; the transparent half must come out as
    // the dark base, not black or white, and the opaque half must be untouched.
    QImage image(64, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is encoded.
    QPainter(&image).fillRect(32, 0, 32, 32, QColor(30, 60, 220));
    const ImageResult result = prepareImageData(encode(image));
    QVERIFY2(result.ok(), qPrintable(result.error));
    const QImage out = decodePicture(result.picture);
    QCOMPARE(out.size(), QSize(64, 32));
    // Both samples are 28 pixels from the seam at x = 32, so JPEG blur around it does not reach
    // them. JPEG has no alpha, so the transparent half has to become some solid colour.
    QVERIFY(near(out.pixel(4, 16), qRgb(0x0c, 0x0c, 0x0c), 3));
    QVERIFY(near(out.pixel(60, 16), qRgb(30, 60, 220), 12));
}

void TestImagePrepare::encodedAtQuality()
{
    // An opaque picture already within the longest side is encoded as it is, so the output must
    // be byte for byte the JPEG of that picture at the given quality.
    QImage image(40, 30, QImage::Format_RGB32);
    // The channels reach 39 * 6 = 234 and 29 * 8 = 232, and the product is wrapped to fit a byte.
    // Such varied content makes different qualities give different bytes.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
    const auto jpegAt = [&](int quality) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        writer.write(image);
        return bytes;
    };
    QByteArray jpeg;
    QVERIFY(!decodePicture(prepareImageData(encode(image)).picture, &jpeg).isNull());
    // The default quality must equal 85 on the writer's scale of 0 to 100; below, the fraction 0.5
    // must become 50.
    QCOMPARE(jpeg, jpegAt(85));
    QVERIFY(!decodePicture(prepareImageData(encode(image), 256, 0.5).picture, &jpeg).isNull());
    QCOMPARE(jpeg, jpegAt(50));
}

void TestImagePrepare::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QByteArray good = png(64, 64);
    QByteArray flipped = good;
    // Garbles the compressed data only. The loop starts after the four type letters and stops
    // before the last 16 bytes, which are the chunk's 4-byte checksum and the 12-byte IEND, so
    // structure and length stay valid.
    for (qsizetype i = good.indexOf("IDAT") + 4; i < good.size() - 16; ++i)
        flipped[i] = char(flipped[i] ^ 0x5a);

    QTest::newRow("empty") << QByteArray() << "Неподдерживаемый формат изображения";
    QTest::newRow("text") << QByteArray("hello, this is not a picture\n") << "Неподдерживаемый формат изображения";
    QTest::newRow("PNG signature only") << good.left(8) << "Неподдерживаемый формат изображения";
    // 20 bytes are the signature (8), the IHDR length and type (4 + 4) and the width (4), so the
    // height is already missing.
    QTest::newRow("PNG cut in the header") << good.left(20) << "Неподдерживаемый формат изображения";
    QTest::newRow("PNG cut in the data") << good.left(good.indexOf("IDAT") + 10)
                                         << "Неподдерживаемый формат изображения";
    QTest::newRow("PNG with garbled data") << flipped << "Неподдерживаемый формат изображения";
    QTest::newRow("PNG claiming 100000 x 100000") << pngClaiming(100000, 100000) << "Не удалось обработать изображение";
    QTest::newRow("PNG claiming 30000 x 30000") << pngClaiming(30000, 30000) << "Не удалось обработать изображение";
    // This is only 400,000 pixels, so one overlong side is enough to be refused. The 10000 x 6000
    // row has shorter sides and is refused for its 60 million pixels.
    QTest::newRow("PNG claiming 40000 x 10") << pngClaiming(40000, 10) << "Не удалось обработать изображение";
    // Past what the PNG decoder accepts at all: its header is refused as it is read.
    QTest::newRow("PNG claiming 2^31-1 wide") << pngClaiming(0x7fffffff, 1) << "Неподдерживаемый формат изображения";
    QTest::newRow("PNG claiming 60 megapixels") << pngClaiming(10000, 6000) << "Не удалось обработать изображение";
    // 12 million pixels pass the size limits, so this fails later, when the pixels turn out to be
    // missing, and gets the format message instead.
    QTest::newRow("PNG claiming a sane size without its pixels")
        << pngClaiming(4000, 3000) << "Неподдерживаемый формат изображения";
}

void TestImagePrepare::badInput()
{
    QFETCH(QByteArray, bytes);
    const ImageResult result = prepareImageData(bytes);
    QVERIFY(!result.ok());
    QVERIFY(result.picture.isEmpty());
    QTEST(result.error, "error");
}

void TestImagePrepare::files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    // A row without content creates no file: the empty name becomes a path that does not exist,
    // and the dot leads to the temporary directory itself.
    QTest::newRow("missing file") << "" << QByteArray() << "Не удалось прочитать файл";
    QTest::newRow("a folder") << "." << QByteArray() << "Не удалось прочитать файл";
    QTest::newRow("not a picture") << "notes.png" << QByteArray("just text") << "Неподдерживаемый формат изображения";
    QTest::newRow("picture") << "photo.png" << png(300, 150) << "";
}

void TestImagePrepare::files()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(name.isEmpty() ? "absent.png" : name);
    // The file object ends with this block, which flushes and closes it before prepareImage reads
    // the path.
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const ImageResult result = prepareImage(path);
    QTEST(result.error, "error");
    // No size is passed, so this also fixes the default longest side at 256: 300 x 150 becomes 256
    // x 128.
    if (result.ok())
        QCOMPARE(decodePicture(result.picture).size(), QSize(256, 128));
}

void TestImagePrepare::picker_data()
{
    QTest::addColumn<int>("longest");
    QTest::addColumn<QString>("file"); // empty: nothing chosen
    QTest::addColumn<QString>("error");
    QTest::addColumn<QSize>("size");
    QTest::newRow("nothing chosen") << 256 << ""
                                    << "Файл не выбран" << QSize();
    QTest::newRow("avatar") << 256 << "wide.png"
                            << "" << QSize(256, 64);
    QTest::newRow("banner") << 680 << "wide.png"
                            << "" << QSize(680, 170);
    QTest::newRow("not a picture") << 256 << "notes.txt"
                                   << "Неподдерживаемый формат изображения" << QSize();
    QTest::newRow("vanished file") << 256 << "gone.png"
                                   << "Не удалось прочитать файл" << QSize();
}

void TestImagePrepare::picker()
{
    QFETCH(int, longest);
    QFETCH(QString, file);
    QFETCH(QString, error);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    {
        // The inner block closes both files, so their content is on disk before the picker opens
        // them. gone.png is never written.
        QFile wide(dir.filePath("wide.png"));
        QVERIFY(wide.open(QIODevice::WriteOnly));
        wide.write(png(4000, 1000));
        QFile notes(dir.filePath("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
    }

    ImagePicker picker;
    QSignalSpy wanted(&picker, &ImagePicker::fileWanted);
    QSignalSpy picked(&picker, &ImagePicker::picked);
    QSignalSpy failed(&picker, &ImagePicker::failed);
    picker.pickImage(longest);
    QCOMPARE(wanted.size(), 1);
    QVERIFY(picker.waiting());
    // An empty URL stands for a cancelled choice. The answer is handled inside this call: waiting
    // and the signals are checked right after it, with no event loop in between.
    picker.fileChosen(file.isEmpty() ? QUrl() : QUrl::fromLocalFile(dir.filePath(file)));
    QVERIFY(!picker.waiting());
    if (error.isEmpty()) {
        QCOMPARE(failed.size(), 0);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(decodePicture(picked.at(0).at(0).toString()).size(), size);
    } else {
        QCOMPARE(picked.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), error);
    }
}

void TestImagePrepare::pickerFilter()
{
    ImagePicker picker;
    QCOMPARE(picker.mimeTypes().join(','), "image/png,image/jpeg,image/webp,image/gif");
    QCOMPARE(picker.nameFilters().size(), 1);
    // The globs must stand alone between spaces. A label with brackets, as in "Images (*.png",
    // would leave a bracket stuck to the first glob and fail the check.
    const QStringList globs = picker.nameFilters().first().split(' ');
    for (const char* glob : { "*.png", "*.jpg", "*.jpeg", "*.webp", "*.gif" })
        QVERIFY2(globs.contains(QLatin1String(glob)), glob);
    QVERIFY(!globs.contains("*.svg"));
    QVERIFY(!globs.contains("*.bmp"));
}

void TestImagePrepare::pickerIgnoresUnaskedAnswer()
{
    ImagePicker picker;
    QSignalSpy picked(&picker, &ImagePicker::picked);
    QSignalSpy failed(&picker, &ImagePicker::failed);
    // Nothing was asked yet, so this answer must raise neither signal, not even the failure that
    // an empty URL causes after a question.
    picker.fileChosen(QUrl());
    QCOMPARE(failed.size() + picked.size(), 0);
    // A remote address is never fetched, even when a file was asked for.
    picker.pickImage();
    picker.fileChosen(QUrl("http://127.0.0.1:9/a.png"));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), "Не удалось прочитать файл");
    // One answer per question.
    picker.fileChosen(QUrl());
    // The refused address already closed the question, so the count stays at 1.
    QCOMPARE(failed.size(), 1);
}

VEMRA_TEST_GUILESS_MAIN(TestImagePrepare)
#include "tst_image_prepare.moc"
