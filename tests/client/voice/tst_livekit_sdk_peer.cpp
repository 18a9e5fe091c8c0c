// This client's room and a participant driven by LiveKit's own Node SDK (its Rust engine and
// libwebrtc) in one room on the local media server: each hears the other's tone. Run in a network
// namespace of its own, since the SDK's WebRTC stack never offers loopback candidates.
#include "livekit_room.h"
#include "media_server_process.h"
#include "sound_server.h"
#include "test_main.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace vemra::client::livekit;
using vemra::testing::MediaServerProcess;

class TestLiveKitSdkPeer : public QObject {
    Q_OBJECT

    MediaServerProcess m_server;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    void clientAndSdkParticipantHearEachOther()
    {
        QProcess sdk;
        sdk.setWorkingDirectory(qEnvironmentVariable("VEMRA_SOURCE_DIR") + u"/mediaserver"_qs);
        sdk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sdk.start(u"node"_qs,
            { u"test/sdk_participant.js"_qs, m_server.url(), m_server.token(u"sdk"_qs, u"mixed"_qs), u"660"_qs,
                u"vemra"_qs });
        QVERIFY(sdk.waitForStarted());
        const auto ending = qScopeGuard([&sdk] {
            if (sdk.state() != QProcess::NotRunning) {
                sdk.kill();
                sdk.waitForFinished(5000);
            }
        });
        QJsonObject said;
        // The participant's next report; the SDK's own log lines on the same output are passed over.
        const auto next = [&sdk, &said](int timeoutMs) {
            QDeadlineTimer deadline(timeoutMs);
            while (QTest::qWaitFor([&sdk] { return sdk.canReadLine() || sdk.state() == QProcess::NotRunning; },
                deadline.remainingTime())) {
                if (!sdk.canReadLine())
                    return false;
                said = QJsonDocument::fromJson(sdk.readLine()).object();
                if (said.contains(u"joined"_qs) || said.contains(u"heard"_qs) || said.contains(u"error"_qs))
                    return true;
            }
            return false;
        };
        QVERIFY2(next(20000), "the SDK participant did not join");
        QVERIFY2(said.value(u"joined"_qs).toString() == u"sdk", QJsonDocument(said).toJson().constData());

        WebRtcPeer::Config peers;
        peers.localAddresses = { u"127.0.0.1"_qs };
        const QString folder = m_dir.path();
        LiveKitRoom room(peers, [folder](const QString& sid) {
            return QStringLiteral("audio/x-raw,format=S16LE,channels=1,rate=48000 ! filesink location=%1/%2.raw")
                .arg(folder, sid);
        });
        room.connectTo(QUrl(m_server.url()), m_server.token(u"vemra"_qs, u"mixed"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(room.state(), LiveKitRoom::State::Connected, 10000);
        QString error;
        QVERIFY2(
            room.publishMicrophone(u"audiotestsrc is-live=true freq=440 volume=0.3"_qs, &error), qPrintable(error));

        // The SDK hears our tone at its pitch, loud.
        QVERIFY2(next(20000), "the SDK participant heard nothing");
        const QJsonObject heard = said.value(u"heard"_qs).toObject();
        QVERIFY2(!heard.isEmpty(), QJsonDocument(said).toJson().constData());
        QVERIFY2(
            std::abs(heard.value(u"frequency"_qs).toDouble() - 440) < 20, QJsonDocument(heard).toJson().constData());
        QVERIFY(heard.value(u"peak"_qs).toDouble() > 2000);

        // We hear its tone, and not ours.
        QString sdkSid;
        for (const LiveKitRoom::Participant& p : room.remoteParticipants())
            if (p.identity == u"sdk")
                sdkSid = p.sid;
        QVERIFY(!sdkSid.isEmpty());
        QFile file(m_dir.filePath(sdkSid + u".raw"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(file.size() > 48000 * 2, 10000); // a second of sound
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pcm = file.readAll();
        const double tone = vemra::testing::toneEnergy(pcm, 48000, 660);
        const double ours = vemra::testing::toneEnergy(pcm, 48000, 440);
        QVERIFY2(tone > 1e-4 && tone > 20 * ours, qPrintable(QStringLiteral("%1 vs %2").arg(tone).arg(ours)));

        sdk.closeWriteChannel();
        QVERIFY(sdk.waitForFinished(15000));
        QCOMPARE(sdk.exitCode(), 0);
        room.disconnectFromRoom();
    }
};

VEMRA_TEST_GUILESS_MAIN(TestLiveKitSdkPeer)
#include "tst_livekit_sdk_peer.moc"
