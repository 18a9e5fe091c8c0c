// The sound tab offscreen over a real client and the GStreamer backend on a private sound server:
// the device choices with a microphone plugged in and out while the tab is open, choosing one,
// switches and sliders written to the store, the push-to-talk key and hotkeys captured (Esc
// cancels, a second press cancels, the clear button), and the microphone test hearing a tone and
// stopping; without a media stack the test says it cannot reach the microphone. The backend comes
// from the media module, loaded as the program loads it.

#include "frame/client_root.h"
#include "quick_items.h"
#include "sound_server.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views_plugin.h"
#include "voice/voice_engine_loader.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;
using vemra::client::voice::VoiceEngineLoader;
using vemra::testing::SoundServer;

namespace {

// Holds one sound tab in a window of its own, with the engine that runs it. Call load() once and
// check its result before using the other methods, since they work on the root and model it sets.
struct Tab {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    QObject* model = nullptr;

    bool load(ClientRoot* client)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Both context properties are set before create(), because the tab's bindings are first
        // evaluated while it is being created.
        engine.rootContext()->setContextProperty(QStringLiteral("Client"), client);
        engine.rootContext()->setContextProperty(QStringLiteral("I18n"), client->translator());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Vemra\nSoundSettingsTab { width: 560; height: 1200 }", QUrl());
        // The component may go at the end of load(), but the created item stays and belongs to
        // this struct. A failed create() gives null, which the cast passes on to the check below.
        root = qobject_cast<QQuickItem*>(component.create());
        if (!root) {
            qWarning() << component.errorString();
            return false;
        }
        model = root->property("model").value<QObject*>();
        window = std::make_unique<QQuickWindow>();
        window->resize(560, 1200);
        window->setColor(QColor(QStringLiteral("#0e0e12")));
        // This sets only the visual parent: the window shows the tab but does not own it.
        root->setParentItem(window->contentItem());
        window->show();
        // Clicks and key presses are sent to this window later, so it must be on screen first. The
        // wait gives false if that does not happen in time.
        return QTest::qWaitForWindowExposed(window.get());
    }
    // The body of a destructor runs before the members are destroyed, so the tab goes while its
    // window and engine still exist.
    ~Tab() { delete root; }
    QQuickItem* item(const char* name) const { return itemNamed(root, QString::fromLatin1(name)); }
    // Neither this nor text() checks the item it finds, so the name must exist in the tab.
    QStringList choices(const char* box) const { return item(box)->property("model").toStringList(); }
    QString text(const char* name) const { return item(name)->property("text").toString(); }
};

// The place of an input device in the choice (after the default), or -1.
int inputPlace(const Tab& tab, const QString& id)
{
    // The model lists devices only, without the default entry that opens the box. The device at
    // index 0 is therefore place 1, and a result above 0 means found.
    const QVariantList list = tab.model->property("inputDevices").toList();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].toMap().value(u"id"_qs) == id)
            return i + 1;
    }
    return -1;
}

// The button's own name does not tell one action from another, so the row is found first, such as
// hotkey_toggleMic, and the button is then looked up inside it.
QQuickItem* hotkeyButton(const Tab& tab, const char* action)
{
    return itemNamed(itemNamed(tab.root, QStringLiteral("hotkey_") + QLatin1String(action)), u"hotkeyButton"_qs);
}

} // namespace

// The tests share one sound server, started before the first and stopped after the last. Each
// makes its own client with its own path in the temporary folder, so the settings one test writes
// do not reach the other.
class TestSoundTab : public QObject {
    Q_OBJECT
    SoundServer m_server;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        // PulseAudio clients read this variable to find their server, so it must be set before a
        // test makes an audio backend.
        qputenv("PULSE_SERVER", m_server.serverAddress().toUtf8());
        QCOMPARE(m_server.addMicrophone(u"mic1"_qs).size(), 2);
    }

    void cleanupTestCase()
    {
        m_server.stop();
        qunsetenv("PULSE_SERVER");
    }

    // One client serves the whole test, and each part starts from what the parts before it left.
    // Push-to-talk, for example, must be switched on before its key button can be clicked, so the
    // order of the parts matters.
    void everyControlWritesTheStore()
    {
        ClientConfig config { QUrl(u"http://127.0.0.1:9"_qs), m_dir.filePath(u"a"_qs), nullptr,
            std::shared_ptr<net::SecretStore>() };
        // The factory below counts into this by reference, so it is declared before the client and
        // outlives it.
        int backendsMade = 0;
        VoiceEngineLoader engine(QStringLiteral(VEMRA_MODULE_DIR));
        // Wraps the loader's factory to count its calls and passes on whatever it makes. This
        // shows when the backend is made: not with the client, but once the tab is loaded.
        config.audioBackend = [&backendsMade, make = engine.audioBackendFactory()] {
            ++backendsMade;
            return make();
        };
        ClientRoot client(std::move(config));
        QCOMPARE(backendsMade, 0); // nothing of the media stack at start
        Tab tab;
        QVERIFY(tab.load(&client));
        QCOMPARE(backendsMade, 1);
        AppStore* store = client.store();

        // Devices: the default first, then each device; a microphone plugged in and out shows.
        QTRY_VERIFY(inputPlace(tab, u"mic1_in"_qs) > 0);
        QCOMPARE(tab.choices("inputChoiceBox").first(), u"Системный по умолчанию");
        QCOMPARE(tab.choices("outputChoiceBox").first(), u"Системный по умолчанию");
        // Taken after mic1 has appeared in the list, so the later counts are measured from a
        // settled start.
        const qsizetype before = tab.choices("inputChoiceBox").size();
        const QList<int> plugged = m_server.addMicrophone(u"usb"_qs);
        QTRY_COMPARE(tab.choices("inputChoiceBox").size(), before + 2); // the remapped source and the monitor
        const int usb = inputPlace(tab, u"usb_in"_qs);
        QVERIFY(usb > 0);
        // The model lives in this thread, so the call runs at once and the store can be read on
        // the next line. The argument is a place in the box, where 0 is the default.
        QMetaObject::invokeMethod(tab.model, "chooseInput", Q_ARG(int, usb));
        QCOMPARE(store->state().audioSettings.inputDeviceId, u"usb_in"_qs);
        QTRY_COMPARE(tab.item("inputChoiceBox")->property("currentIndex").toInt(), usb);
        // The source is unloaded before its sink, as it would otherwise go together with the sink
        // and leave nothing for the second call to unload.
        m_server.unloadModule(plugged[1]);
        m_server.unloadModule(plugged[0]);
        QTRY_COMPARE(tab.choices("inputChoiceBox").size(), before);
        // The chosen device is gone: the choice shows the default, the setting stays for its return.
        QTRY_COMPARE(tab.item("inputChoiceBox")->property("currentIndex").toInt(), 0);
        QCOMPARE(store->state().audioSettings.inputDeviceId, u"usb_in"_qs);
        // Choosing the default clears the stored id instead of saving a name for it.
        QMetaObject::invokeMethod(tab.model, "chooseInput", Q_ARG(int, 0));
        QCOMPARE(store->state().audioSettings.inputDeviceId, std::nullopt);

        // Switches.
        clickItem(*tab.window, tab.item("echoCancellationSwitch"));
        QVERIFY(!store->state().audioSettings.echoCancellation);
        clickItem(*tab.window, tab.item("soundEnabledSwitch"));
        QVERIFY(!store->state().soundEnabled);
        QVERIFY(!tab.item("pttKeyButton")->isVisible());
        clickItem(*tab.window, tab.item("pttEnabledSwitch"));
        QVERIFY(store->state().audioSettings.pttEnabled);
        QTRY_VERIFY(tab.item("pttKeyButton")->isVisible());

        // The push-to-talk key: shown by name, captured, Esc cancels.
        QCOMPARE(tab.text("pttKeyButton"), u"V");
        clickItem(*tab.window, tab.item("pttKeyButton"));
        QCOMPARE(tab.text("pttKeyButton"), u"Нажмите клавишу…");
        // Escape ends the capture and is not taken as the new key, so the old name returns.
        QTest::keyClick(tab.window.get(), Qt::Key_Escape);
        QCOMPARE(tab.text("pttKeyButton"), u"V");
        clickItem(*tab.window, tab.item("pttKeyButton"));
        QTest::keyClick(tab.window.get(), Qt::Key_F4);
        QCOMPARE(store->state().audioSettings.pttKey, u"F4");
        QCOMPARE(tab.text("pttKeyButton"), u"F4");

        // Hotkeys: "Не задано", captured, a second press cancels, cleared.
        QQuickItem* mic = hotkeyButton(tab, "toggleMic");
        QCOMPARE(mic->property("text").toString(), u"Не задано");
        clickItem(*tab.window, mic);
        QCOMPARE(mic->property("text").toString(), u"Нажмите клавишу…");
        // This click comes while the button waits for a key, so it ends the capture instead of
        // starting another.
        clickItem(*tab.window, mic);
        QCOMPARE(mic->property("text").toString(), u"Не задано");
        clickItem(*tab.window, mic);
        QTest::keyClick(tab.window.get(), Qt::Key_Left);
        QCOMPARE(store->state().hotkeys.toggleMic, u"ArrowLeft");
        // The stored name and the shown one differ: "ArrowLeft" is displayed as "Arrow←". The
        // button is looked up again on each try, so the check holds even if the row has been
        // rebuilt.
        QTRY_COMPARE(hotkeyButton(tab, "toggleMic")->property("text").toString(), u"Arrow←");
        QQuickItem* clear = itemNamed(itemNamed(tab.root, u"hotkey_toggleMic"_qs), u"hotkeyClear"_qs);
        QVERIFY(clear->isVisible());
        clickItem(*tab.window, clear);
        QCOMPARE(store->state().hotkeys.toggleMic, QString());

        // Sliders.
        QQuickItem* volume = tab.item("micVolumeSlider");
        QMetaObject::invokeMethod(volume, "increase");
        // Changing the value from code does not emit moved(), which a Slider keeps for the user's
        // own moves. The test emits it by hand so that the new value reaches the store.
        QMetaObject::invokeMethod(volume, "moved");
        QCOMPARE(store->state().audioSettings.micVolume, 101);
        QQuickItem* threshold = tab.item("thresholdSlider");
        threshold->setProperty("value", 60);
        QMetaObject::invokeMethod(threshold, "moved");
        QCOMPARE(store->state().audioSettings.voiceThreshold, 60);

        // The microphone test hears a tone on the chosen microphone, then stops.
        QMetaObject::invokeMethod(tab.model, "chooseInput", Q_ARG(int, inputPlace(tab, u"mic1_in"_qs)));
        QCOMPARE(tab.text("micTestStatus"), u"Проверка не запущена");
        QVERIFY(m_server.startTone(u"mic1"_qs, 440, 0.5));
        clickItem(*tab.window, tab.item("micTestButton"));
        QCOMPARE(tab.text("micTestButton"), u"Остановить");
        QTRY_VERIFY(tab.text("micTestStatus").startsWith(u"Мы вас слышим!"_qs));
        QVERIFY(itemsNamed(tab.root, u"litBar"_qs).size() >= 3);
        QVERIFY(nextFrame(*tab.window));
        saveWindowPicture(*tab.window, u"sound_tab"_qs, u"hearing"_qs);
        m_server.stopTone();
        // Silence does not end the microphone test: it goes on and asks for speech until the
        // button is clicked again.
        QTRY_VERIFY(tab.text("micTestStatus").startsWith(u"Говорите…"_qs));
        clickItem(*tab.window, tab.item("micTestButton"));
        QCOMPARE(tab.text("micTestStatus"), u"Проверка не запущена");
        QCOMPARE(itemsNamed(tab.root, u"litBar"_qs).size(), 0);
    }

    void withoutAMicrophoneTheTestSaysSo_data()
    {
        QTest::addColumn<bool>("moduleMissing");
        QTest::newRow("no media stack in the build") << false;
        QTest::newRow("the media module is not there") << true;
    }

    void withoutAMicrophoneTheTestSaysSo()
    {
        // Without the module row the config keeps no backend factory at all. With it, the factory
        // exists but looks in an empty folder. The tab must behave the same in both cases.
        QFETCH(bool, moduleMissing);
        ClientConfig config { QUrl(u"http://127.0.0.1:9"_qs), m_dir.filePath(u"b"_qs), nullptr,
            std::shared_ptr<net::SecretStore>() };
        const QTemporaryDir emptyFolder;
        VoiceEngineLoader engine(emptyFolder.path());
        if (moduleMissing)
            config.audioBackend = engine.audioBackendFactory();
        ClientRoot client(std::move(config));
        Tab tab;
        QVERIFY(tab.load(&client));
        QCOMPARE(tab.choices("inputChoiceBox"), QStringList { u"Системный по умолчанию"_qs });
        clickItem(*tab.window, tab.item("micTestButton"));
        QVERIFY(tab.item("micTestError")->isVisible());
        QCOMPARE(tab.text("micTestError"), u"Не удалось получить доступ к микрофону. Проверьте, что он подключён.");
        // A failed start leaves the test stopped, so the button does not stay in its running
        // state.
        QCOMPARE(tab.text("micTestStatus"), u"Проверка не запущена");
        // Only in this row is the loader asked for a backend, so only here does it have an error
        // that names the module.
        if (moduleMissing)
            QVERIFY2(engine.errorString().contains(u"vemra_voice_engine"_qs), qPrintable(engine.errorString()));
    }
};

// The tab needs a real window, hence this main and not the guiless one.
VEMRA_TEST_MAIN(TestSoundTab)
#include "tst_sound_tab.moc"
