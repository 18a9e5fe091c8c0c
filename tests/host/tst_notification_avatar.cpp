// A chat notification's picture: which avatar texts give a picture and with what file extension,
// which addresses are never fetched, the files written and the old ones cleaned up, and the whole
// path through the host command to the notifier, from an inline image and from a web server.

#include "host_fixture.h"
#include "notification_avatar.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace vemra::host;
using vemra::host::test::HostFixture;

namespace {

// The same bytes serve for each image type in the tables below, since the extension follows the
// declared type and not the content.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

} // namespace

class TestNotificationAvatar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inlineImages_data()
    {
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("extension"); // empty: no picture
        const QString data = QString::fromLatin1(kPng.toBase64());
        QTest::newRow("png") << "data:image/png;base64," + data << "png";
        QTest::newRow("jpeg is jpg") << "data:image/jpeg;base64," + data << "jpg";
        // image/jpg is not the type's registered name. It is still accepted as an image, but gets
        // the png fallback, like svg below.
        QTest::newRow("jpg is not jpeg") << "data:image/jpg;base64," + data << "png";
        QTest::newRow("gif") << "data:image/gif;base64," + data << "gif";
        // Parameters may stand between the type and the base64 marker; they don't disturb either.
        QTest::newRow("webp with parameters") << "data:image/webp;x=1;base64," + data << "webp";
        QTest::newRow("svg saved as png") << "data:image/svg+xml;base64," + data << "png";
        // Blanks on both ends are dropped before decoding: two spaces in front and a line break
        // behind.
        QTest::newRow("blanks around the data") << "data:image/png;base64,  " + data + "\n"
                                                << "png";
        QTest::newRow("no base64 marker") << "data:image/png," + data << "";
        // Three characters are one short of a base64 group of four. The missing "=" makes the
        // whole text invalid instead of being filled in.
        QTest::newRow("fill missing") << "data:image/png;base64,aGk"
                                      << "";
        QTest::newRow("not base64") << "data:image/png;base64,@@@@"
                                    << "";
        QTest::newRow("empty data") << "data:image/png;base64,"
                                    << "";
        // The data decodes well, so it is the declared type alone that rules this one out.
        QTest::newRow("not an image") << "data:text/plain;base64," + data << "";
    }
    void inlineImages()
    {
        QFETCH(QString, avatar);
        QFETCH(QString, extension);
        const auto image = decodeInlineImage(avatar);
        // No image counts as an empty extension, so one column tells both whether there is a
        // picture and what it is called.
        QCOMPARE(image ? image->extension : QString(), extension);
        if (image)
            QCOMPARE(image->bytes, kPng);
    }

    void addressesThatMayBeFetched_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("public name") << "https://cdn.example.org/a.png" << true;
        QTest::newRow("public ip with port") << "http://93.184.216.34:8080/a.png" << true;
        QTest::newRow("a name is not resolved") << "http://internal.example/a.png" << true;
        QTest::newRow("localhost") << "http://localhost/a.png" << false;
        // Host names ignore case, and a port doesn't change the answer.
        QTest::newRow("localhost in capitals") << "http://LocalHost:80/a.png" << false;
        QTest::newRow("loopback") << "http://127.0.0.1/a.png" << false;
        QTest::newRow("loopback anywhere in 127/8") << "http://127.9.9.9/a.png" << false;
        QTest::newRow("10/8") << "http://10.1.2.3/a.png" << false;
        QTest::newRow("172.16/12 low") << "http://172.16.0.1/a.png" << false;
        QTest::newRow("172.16/12 high") << "http://172.31.255.255/a.png" << false;
        QTest::newRow("just outside 172.16/12") << "http://172.32.0.1/a.png" << true;
        QTest::newRow("192.168/16") << "http://192.168.1.1/a.png" << false;
        QTest::newRow("link-local") << "http://169.254.169.254/latest" << false;
        QTest::newRow("any") << "http://0.0.0.0/a.png" << false;
        QTest::newRow("broadcast") << "http://255.255.255.255/a.png" << false;
        QTest::newRow("ipv6 literal") << "http://[::1]/a.png" << false;
        QTest::newRow("credentials hiding the host") << "http://cdn.example.org@127.0.0.1/a.png" << false;
        QTest::newRow("other scheme") << "ftp://cdn.example.org/a.png" << false;
        // The scheme is matched with its case, unlike the host name above.
        QTest::newRow("scheme in capitals") << "HTTP://cdn.example.org/a.png" << false;
        QTest::newRow("no host") << "http:///a.png" << false;
    }
    void addressesThatMayBeFetched()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(mayFetchAvatar(address), allowed);
    }

    void extensionsOfAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("extension");
        // The query has to be cut off first, or the extension would read "webp?size=64".
        QTest::newRow("webp with a query") << "https://cdn.example.org/u/7.webp?size=64"
                                           << "webp";
        QTest::newRow("svg saved as png") << "https://cdn.example.org/u/7.svg"
                                          << "png";
        // The address's extension is lower-cased but otherwise kept: JPEG gives jpeg, while the
        // inline type image/jpeg gives jpg.
        QTest::newRow("capitals") << "https://cdn.example.org/u/7.JPEG"
                                  << "jpeg";
        QTest::newRow("none") << "https://cdn/avatar"
                              << "png";
        // Just the last part of the path counts. A search for the last dot in the whole address
        // would find the one before "org" and return "org/avatar".
        QTest::newRow("dot only in the host") << "https://cdn.example.org/avatar"
                                              << "png";
    }
    void extensionsOfAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, extension);
        QCOMPARE(extensionOfAddress(address), extension);
    }

    void filesAreWrittenAndOldOnesRemoved()
    {
        QTemporaryDir dir;
        // One fixed time serves both for the files' ages and for the writer, so the result doesn't
        // depend on how long the test takes.
        const QDateTime now = QDateTime::currentDateTime();
        // Writes a small file and dates it back by the given number of seconds. A failed QVERIFY
        // in here leaves the lambda, not the test function.
        const auto makeOld = [&](const QString& name, int ageSeconds) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            // The time is set in a second opening, after the write has been flushed by close(); a
            // later flush would set it to the present again. ReadWrite keeps the content.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(now.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        };
        // Ages of two hours and ten minutes lie on either side of the one-hour limit. The third
        // file is old enough too, but lacks the "vemra-toast-" prefix and so must survive.
        makeOld("vemra-toast-1-1.png", 7200);
        makeOld("vemra-toast-1-2.png", 600);
        makeOld("someone-else.png", 7200);

        // The writer takes the extension as given and doesn't compare it with the bytes, which are
        // a PNG here.
        const auto path = writeAvatarFile(dir.path(), kPng, "gif", now);
        QVERIFY(path);
        QVERIFY(QFileInfo(*path).fileName().startsWith("vemra-toast-"));
        QVERIFY(path->endsWith(".gif"));
        QFile written(*path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), kPng);
        QVERIFY(!QFile::exists(dir.filePath("vemra-toast-1-1.png"))); // over an hour old
        QVERIFY(QFile::exists(dir.filePath("vemra-toast-1-2.png")));
        QVERIFY(QFile::exists(dir.filePath("someone-else.png")));

        QVERIFY(!writeAvatarFile(dir.path(), QByteArray(), "png", now)); // nothing to write
        // A missing folder is not created; the caller gets no path.
        QVERIFY(!writeAvatarFile(dir.filePath("missing/folder"), kPng, "png", now));
    }

    // Through the command: an inline picture reaches the notifier as a file; a refused address
    // gives a notification without one.
    void picturesReachTheNotifier()
    {
        HostFixture host;
        host.bridge.invoke("notify_chat",
            { { "title", "Аня" }, { "body", "привет" }, { "channelId", "c1" },
                { "avatar", "data:image/png;base64," + QString::fromLatin1(kPng.toBase64()) } });
        // The notification may come after invoke() has returned, so the test polls before it reads
        // the first entry.
        QTRY_COMPARE(host.notifier->shown.size(), 1u);
        const QString file = host.notifier->shown[0].avatar;
        QVERIFY(file.endsWith(".png"));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), kPng);
        // Removed by hand, as no temporary folder of this test holds the file.
        QFile::remove(file);

        host.bridge.invoke("notify_chat",
            { { "title", "Аня" }, { "body", "ещё" }, { "channelId", "c1" }, { "avatar", "http://127.0.0.1:9/a.png" } });
        QTRY_COMPARE(host.notifier->shown.size(), 2u);
        QCOMPARE(host.notifier->shown[1].avatar, QString()); // refused: no picture, still a notification
    }

    // A web server that answers with a picture, one that answers with an error, and one that never
    // answers in time. The server is on loopback, which the address check refuses: the check is
    // replaced here, and everything after it runs as it would for a public server.
    void webPicturesAreFetchedWithinTheTimeLimit()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Shared with the server's lambda by reference: changing it between two fetches changes
        // how the server answers the next one.
        QByteArray answer;
        QList<QByteArray> requests;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            // Each request is recorded, but an empty answer sends nothing and leaves the socket
            // open, which is how the server plays dead.
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &answer, &requests] {
                requests << socket->readAll();
                if (!answer.isEmpty())
                    socket->write(answer);
            });
        });
        QNetworkAccessManager network;
        QTemporaryDir dir;
        AvatarFetch fetch(&network);
        fetch.setFolder(dir.path());
        // In milliseconds, and well below the 5000 the test waits, so that a silent server is
        // given up by the fetch and not by the test.
        fetch.setTimeLimit(400);
        fetch.setAddressCheck([](const QString&) { return true; });
        // The system picks the port, so the address can be built only once the server listens.
        const QString address = QStringLiteral("http://127.0.0.1:%1/u/7.webp?s=1").arg(server.serverPort());
        // Runs one fetch to its end and returns the path it reports. An empty path is a real
        // result, meaning no picture, so a marker text stands for "not called back yet".
        const auto fetched = [&] {
            QString got = QStringLiteral("<pending>");
            fetch.fetch(address, [&got](const QString& path) { got = path; });
            // The QTRY macro leaves its function with a bare return on failure, which won't
            // compile where a QString is returned; the inner lambda returns void for that reason.
            [&] { QTRY_VERIFY_WITH_TIMEOUT(got != QStringLiteral("<pending>"), 5000); }();
            return got;
        };

        // The server never closes the socket itself, so the length is what tells the client that
        // the picture is complete.
        answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kPng.size())
            + "\r\nConnection: close\r\n\r\n" + kPng;
        const QString file = fetched();
        // The extension comes from the address, past its query, as the answer names no content
        // type.
        QVERIFY2(file.endsWith(".webp"), qPrintable(file));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), kPng);
        // value(0) gives an empty array if no request came, so the check fails cleanly where an
        // index would be out of range.
        QVERIFY(requests.value(0).contains("User-Agent: VEMRA"));

        // An error answer still calls back, with an empty path.
        answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        QCOMPARE(fetched(), QString());

        // With no answer, the time limit has to end the wait and call back just the same;
        // otherwise the marker would remain and the comparison fail.
        answer.clear(); // never answers
        QCOMPARE(fetched(), QString());
    }
};

VEMRA_TEST_MAIN(TestNotificationAvatar)
#include "tst_notification_avatar.moc"
