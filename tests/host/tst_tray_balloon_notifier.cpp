#include "platform/windows/tray_balloon_notifier.h"
#include "test_main.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace vemra::host::platform;

// The tray balloon notifier (the Windows chat notification) with a recording stand-in for the tray
// icon: the texts the shell would get, the picture, and where a click goes.
class TestTrayBalloonNotifier : public QObject {
    Q_OBJECT

    struct Shown {
        QString title, body;
        bool hasPicture = false;
    };

private Q_SLOTS:
    void textsAreCutToTheBalloonsLimits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        const QString emoji = QStringLiteral("😀"); // two UTF-16 units
        QTest::newRow("fits") << "hello" << 5 << "hello";
        QTest::newRow("cut") << "hello!" << 5 << "hell…";
        QTest::newRow("pair kept whole") << "ab" + emoji << 4 << "ab" + emoji;
        QTest::newRow("pair not split") << "abc" + emoji + "d" << 5 << "abc…";
        QTest::newRow("pair dropped whole") << "ab" + emoji + "cd" << 4 << "ab…";
        QTest::newRow("nothing room") << "abc" << 0 << "";
    }
    void textsAreCutToTheBalloonsLimits()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        const QString fitted = fitBalloonText(text, max);
        QCOMPARE(fitted, expected);
        QVERIFY(fitted.size() <= max);
    }

    void balloonsShowAndTheirClickOpensTheNewestRoom()
    {
        std::vector<Shown> shown;
        bool trayPresent = true;
        TrayBalloonNotifier notifier([&](const QString& title, const QString& body, const QIcon& picture) {
            if (!trayPresent)
                return false;
            shown.push_back({ title, body, !picture.isNull() });
            return true;
        });
        QStringList clicked;
        const auto record = [&](const QString& channelId) { clicked << channelId; };

        notifier.balloonClicked(); // nothing shown yet
        QVERIFY(clicked.isEmpty());

        QTemporaryDir dir;
        const QString avatar = dir.filePath("avatar.png");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(avatar));
        notifier.notify({ "Аня", QString(300, QLatin1Char('x')), "dm_1_2", avatar }, record);
        notifier.notify({ QString(80, QLatin1Char('T')), "<b>hi</b>", "channel_7", "" }, record);
        QCOMPARE(shown.size(), 2u);
        QCOMPARE(shown[0].title, QStringLiteral("Аня"));
        QCOMPARE(shown[0].body.size(), kBalloonBodyMax);
        QVERIFY(shown[0].body.endsWith(QChar(0x2026)));
        QVERIFY(shown[0].hasPicture);
        QCOMPARE(shown[1].title.size(), kBalloonTitleMax);
        QCOMPARE(shown[1].body, QStringLiteral("<b>hi</b>")); // plain text: shown as it is
        QVERIFY(!shown[1].hasPicture);

        // The second balloon replaced the first: the click is its, and only once.
        notifier.balloonClicked();
        notifier.balloonClicked();
        QCOMPARE(clicked, QStringList { "channel_7" });

        // Without a tray icon nothing shows, and a late click still belongs to nothing new.
        trayPresent = false;
        notifier.notify({ "Боря", "later", "dm_3_4", "" }, record);
        notifier.balloonClicked();
        QCOMPARE(clicked, QStringList { "channel_7" });
    }
};

VEMRA_TEST_MAIN(TestTrayBalloonNotifier)
#include "tst_tray_balloon_notifier.moc"
