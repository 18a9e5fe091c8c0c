// Two people talk in a voice channel: two client roots in this process, each with a microphone and
// speakers of its own on one private sound server (a tone played into a null sink whose monitor is
// the microphone; another null sink as the output, recorded), over the local service and the local
// media server. Each joins by clicking the channel's row in the main screen; each one's output
// carries the other's tone; the talkers are named as speaking and listed under the channel; mute,
// deafen and a volume of 1.5 are heard. When the media server dies both back off with one failure
// notice each, and when it comes back both are in the room again. Pictures of both main screens in
// the room go to the test artefacts.

#include "frame/client_root.h"
#include "livekit_media_room.h"
#include "media/gst_backend.h"
#include "media_server_process.h"
#include "quick_items.h"
#include "service_clients.h"
#include "sound_server.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views_plugin.h"
#include "voice/audio_settings.h"
#include "wire/gateway.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;
using vemra::client::net::test::DevServiceProcess;

namespace {

constexpr double kToneA = 440;
constexpr double kToneB = 660;

// One person: a client root with the real media stack and media-server client, its main screen in
// a window of its own, its devices named by `prefix`.
struct Person {
    QString prefix;
    QTemporaryDir dir;
    std::unique_ptr<ClientRoot> root;
    // Every toast shown since the start, in order (a toast leaves the store after five seconds).
    QStringList toasts;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* screen = nullptr;

    QString output() const { return prefix + QStringLiteral("_out"); }
    QString userId() const { return root->store()->state().currentUser->id; }
    AppStore& store() const { return *root->store(); }
    QQuickItem* item(const QString& name) const { return itemNamed(screen, name); }

    void open(const DevServiceProcess& service, const QString& nickname)
    {
        QVERIFY(dir.isValid());
        ClientConfig config { QUrl(service.baseUrl()), dir.filePath(QStringLiteral("data")), nullptr,
            std::shared_ptr<net::SecretStore>() };
        config.audioBackend = [] { return media::createAudioBackend(); };
        config.mediaRoom = &livekit::createMediaRoom;
        root = std::make_unique<ClientRoot>(std::move(config));
        root->start();
        QObject::connect(root->store(), &AppStore::changed, root.get(), [this](const AppState& old, const AppState& now) {
            for (const ToastRecord& toast : *now.toasts)
                if (std::none_of(old.toasts->begin(), old.toasts->end(), [&](const ToastRecord& t) { return t.id == toast.id; }))
                    toasts.append(toast.text);
        });
        net::test::registerUser(service, *root, nickname, nickname + QStringLiteral("@example.test"));
        // Who sits in which voice channel comes over the realtime connection.
        QTRY_VERIFY_WITH_TIMEOUT(root->gateway()->isOpen(), 15000);
        voice::AudioSettingsPatch devices;
        devices.inputDeviceId = std::optional<QString>(prefix + QStringLiteral("_mic_in"));
        devices.outputDeviceId = std::optional<QString>(output());
        store().update(voice::setAudioSettings, devices);
    }

    void show(const QString& serverId)
    {
        store().setActiveServer(serverId);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("Client"), root.get());
        engine->rootContext()->setContextProperty(QStringLiteral("I18n"), root->translator());
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Vemra/frame/layout/MainScreen.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        screen = qobject_cast<QQuickItem*>(component.create());
        QVERIFY2(screen, qPrintable(component.errorString()));
        window = std::make_unique<QQuickWindow>();
        window->resize(1000, 640);
        screen->setParentItem(window->contentItem());
        screen->setSize(QSizeF(1000, 640));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void close()
    {
        delete screen;
        screen = nullptr;
        window.reset();
        engine.reset();
        root.reset();
    }

    bool inRoomWith(const Person& other) const
    {
        const auto& users = *store().state().usersInRoom;
        return root->voice()->mediaServerMode() && root->voice()->currentRoom()
            && root->voice()->currentRoom()->state() == voice::MediaRoomState::Connected
            && std::any_of(users.begin(), users.end(), [&](const VoiceUser& u) { return u.id == other.userId(); });
    }
};

} // namespace

class TestE2eVoice : public QObject {
    Q_OBJECT

    vemra::testing::SoundServer m_sound;
    vemra::testing::MediaServerProcess m_media;
    DevServiceProcess m_service;
    Person m_a { QStringLiteral("a") };
    Person m_b { QStringLiteral("b") };
    QString m_channel;

    // The energy of `frequency` in the last half second `person`'s output played.
    double heardBy(const Person& person, double frequency) const
    {
        const QByteArray pcm = m_sound.recordedSoFar(person.output());
        const qsizetype samples = pcm.size() / 2;
        const qsizetype count = std::min<qsizetype>(24000, samples);
        return vemra::testing::toneEnergy(pcm, 48000, frequency, samples - count, count);
    }
    // Lets a further `ms` of sound play (and the switches of the moment before settle).
    void listen(int ms) { QTest::qWait(ms); }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_sound.start(&error), qPrintable(error));
        qputenv("PULSE_SERVER", m_sound.serverAddress().toUtf8());
        for (const Person* p : { &m_a, &m_b }) {
            QVERIFY(!m_sound.addMicrophone(p->prefix + QStringLiteral("_mic")).isEmpty());
            QVERIFY(m_sound.addSpeakers(p->output()) >= 0);
        }
        QVERIFY(m_sound.addTone(QStringLiteral("a_mic"), kToneA, 0.3));
        QVERIFY(m_sound.addTone(QStringLiteral("b_mic"), kToneB, 0.3));
        QVERIFY(m_sound.startRecording(m_a.output()));
        QVERIFY(m_sound.startRecording(m_b.output()));

        QVERIFY2(m_media.start(&error), qPrintable(error));
        m_service.setExtraArguments({ QStringLiteral("--media-url"), m_media.url(), QStringLiteral("--media-api-key"),
            m_media.apiKey(), QStringLiteral("--media-api-secret"), m_media.apiSecret() });
        QVERIFY2(m_service.start(&error), qPrintable(error));

        m_a.open(m_service, QStringLiteral("Алиса"));
        m_b.open(m_service, QStringLiteral("Борис"));
        const auto shared = net::test::shareServer(*m_a.root, *m_b.root, QStringLiteral("Клуб"));
        QVERIFY(!shared.serverId.isEmpty());
        const ServerPtr server = findServer(m_a.store().state(), shared.serverId);
        for (const ChannelRecord& c : *server->channels)
            if (c.type == QLatin1String("voice"))
                m_channel = c.id;
        QVERIFY(!m_channel.isEmpty());
        m_a.show(shared.serverId);
        m_b.show(shared.serverId);
    }

    void cleanupTestCase()
    {
        m_a.close();
        m_b.close();
        m_service.stop();
        m_media.stop();
        m_sound.stop();
    }

    void bothJoinByClickingAndHearEachOther()
    {
        for (Person* p : { &m_a, &m_b }) {
            QQuickItem* row = p->item(QStringLiteral("channel_") + m_channel);
            QVERIFY(row);
            clickItem(*p->window, row);
            QVERIFY(p->store().state().voiceConnection);
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_a.inRoomWith(m_b) && m_b.inRoomWith(m_a), 20000);
        // The voice bar, and both people under the channel's name, as each person sees them.
        for (Person* p : { &m_a, &m_b }) {
            QTRY_VERIFY(p->item(QStringLiteral("voiceStatusBar")));
            for (const Person* seated : { &m_a, &m_b })
                QTRY_VERIFY2(p->item(QStringLiteral("voicePerson_") + seated->userId()), qPrintable(seated->prefix));
            QVERIFY(nextFrame(*p->window));
            saveWindowPicture(*p->window, QStringLiteral("e2e_voice"), p->prefix + QStringLiteral("_in_room"));
        }
        listen(1500);
        QVERIFY2(heardBy(m_a, kToneB) > 20 * heardBy(m_a, kToneA),
            qPrintable(QStringLiteral("A hears %1 of B, %2 of A").arg(heardBy(m_a, kToneB)).arg(heardBy(m_a, kToneA))));
        QVERIFY2(heardBy(m_b, kToneA) > 20 * heardBy(m_b, kToneB),
            qPrintable(QStringLiteral("B hears %1 of A, %2 of B").arg(heardBy(m_b, kToneA)).arg(heardBy(m_b, kToneB))));

        // Both talk all the time: each side names both as speaking, itself included.
        for (Person* p : { &m_a, &m_b }) {
            QTRY_VERIFY_WITH_TIMEOUT(p->store().state().speakingUsers->value(m_a.userId())
                    && p->store().state().speakingUsers->value(m_b.userId()),
                5000);
            QVERIFY(p->root->voice()->isSpeaking());
        }
    }

    void volumeMuteAndDeafenAreHeard()
    {
        // 1.5 times the amplitude is 2.25 times the energy. The sender's gain control moves the level
        // slowly, so the louder half second is weighed against the ones just before and after it.
        const double before = heardBy(m_a, kToneB);
        m_a.root->voice()->setUserVolume(m_b.userId(), 1.5);
        listen(1200);
        const double louder = heardBy(m_a, kToneB);
        m_a.root->voice()->setUserVolume(m_b.userId(), 1.0);
        listen(1200);
        const double after = heardBy(m_a, kToneB);
        QVERIFY2(louder > 1.6 * (before + after) / 2,
            qPrintable(QStringLiteral("%1 between %2 and %3").arg(louder).arg(before).arg(after)));
        const double normal = after;

        // B mutes with the bar's button: A hears nothing of B, B still hears A.
        clickItem(*m_b.window, m_b.item(QStringLiteral("voiceMicButton")));
        QTRY_VERIFY(m_b.store().state().micMuted);
        listen(1200);
        QVERIFY2(heardBy(m_a, kToneB) < normal / 100, qPrintable(QString::number(heardBy(m_a, kToneB))));
        QVERIFY(heardBy(m_b, kToneA) > 20 * heardBy(m_b, kToneB));
        QTRY_VERIFY_WITH_TIMEOUT(!m_a.store().state().speakingUsers->value(m_b.userId()), 5000);
        clickItem(*m_b.window, m_b.item(QStringLiteral("voiceMicButton")));
        QTRY_VERIFY(!m_b.store().state().micMuted);
        // B's voice comes back (its processing takes a moment to settle after the silence).
        QTRY_VERIFY2_WITH_TIMEOUT(heardBy(m_a, kToneB) > normal / 2, qPrintable(QString::number(heardBy(m_a, kToneB))), 4000);

        // A deafens: A hears nothing, and sends nothing either.
        const double bHearsA = heardBy(m_b, kToneA);
        clickItem(*m_a.window, m_a.item(QStringLiteral("voiceDeafenButton")));
        QTRY_VERIFY(m_a.store().state().deafened);
        listen(1200);
        QVERIFY2(heardBy(m_a, kToneB) < normal / 100, qPrintable(QString::number(heardBy(m_a, kToneB))));
        QVERIFY2(heardBy(m_b, kToneA) < bHearsA / 100, qPrintable(QString::number(heardBy(m_b, kToneA))));
        clickItem(*m_a.window, m_a.item(QStringLiteral("voiceDeafenButton")));
        QTRY_VERIFY(!m_a.store().state().deafened);
        QTRY_VERIFY2_WITH_TIMEOUT(heardBy(m_a, kToneB) > normal / 2 && heardBy(m_b, kToneA) > bHearsA / 2,
            qPrintable(QStringLiteral("A hears %1, B hears %2").arg(heardBy(m_a, kToneB)).arg(heardBy(m_b, kToneA))), 4000);
    }

    void losingTheMediaServerBacksOffAndRejoins()
    {
        const QString notice = QStringLiteral("Не удалось подключиться к голосовому серверу (SFU): ");
        const auto notices = [&](const Person& p) {
            return std::count_if(p.toasts.begin(), p.toasts.end(), [&](const QString& t) { return t.startsWith(notice); });
        };
        m_media.stop();
        // Both leave the media server and ask again; the refused connects back off (1.5 s, 3 s, ...)
        // with one notice each, however many attempts fail within the minute.
        for (Person* p : { &m_a, &m_b })
            QTRY_VERIFY_WITH_TIMEOUT(!p->root->voice()->mediaServerMode() && notices(*p) == 1, 10000);
        QTest::qWait(5000);
        for (Person* p : { &m_a, &m_b }) {
            QCOMPARE(notices(*p), 1);
            QVERIFY(p->store().state().voiceConnection);
        }

        QString error;
        QVERIFY2(m_media.start(&error), qPrintable(error));
        // The next retry finds the server again. By then the attempts may have used up their window
        // (five in 30 s): that one waits out 8 s and the watchdog's next round (10 s).
        QTRY_VERIFY_WITH_TIMEOUT(m_a.inRoomWith(m_b) && m_b.inRoomWith(m_a), 45000);
        listen(1500);
        QVERIFY2(heardBy(m_a, kToneB) > 20 * heardBy(m_a, kToneA), qPrintable(QString::number(heardBy(m_a, kToneB))));
        QVERIFY2(heardBy(m_b, kToneA) > 20 * heardBy(m_b, kToneB), qPrintable(QString::number(heardBy(m_b, kToneA))));
    }
};

VEMRA_TEST_MAIN(TestE2eVoice)
#include "tst_e2e_voice.moc"
