// Push-to-talk and the voice hotkeys inside the window: the key held and released, auto-repeats,
// other keys and text fields ignored, focus loss, keys the host handles and host events within
// 80 ms, hotkeys in their fixed order and only in a room where they need one; then the same through
// a real window's key events, with a text field taking the keys.

#include "state/app_store.h"
#include "test_main.h"
#include "voice/audio_settings.h"
#include "voice/voice_keys.h"
#include "voice/voice_state.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace std::chrono_literals;
using namespace vemra::client;
using namespace vemra::client::voice;

class TestVoiceKeys : public QObject {
    Q_OBJECT
    QStringList m_ran;
    QList<bool> m_held;
    std::chrono::milliseconds m_clock { 1000 };

    VoiceKeys::Actions recording()
    {
        VoiceKeys::Actions a;
        a.setPttHeld = [this](bool held) { m_held.append(held); };
        a.toggleMic = [this] { m_ran.append(u"toggleMic"_qs); };
        a.toggleDeafen = [this] { m_ran.append(u"toggleDeafen"_qs); };
        a.toggleScreenShare = [this] { m_ran.append(u"toggleScreenShare"_qs); };
        a.leaveVoice = [this] { m_ran.append(u"leaveVoice"_qs); };
        return a;
    }

    static void enablePtt(AppStore& store, const QString& key = u"KeyV"_qs)
    {
        AudioSettingsPatch p;
        p.pttEnabled = true;
        p.pttKey = key;
        store.update(setAudioSettings, p);
    }

private Q_SLOTS:
    void init()
    {
        m_ran.clear();
        m_held.clear();
        m_clock = 1000ms;
    }

    void pushToTalkInTheWindow()
    {
        AppStore store(nullptr);
        VoiceKeys keys(&store, recording());
        keys.setClock([this] { return m_clock; });

        QVERIFY(!keys.keyPressed(u"KeyV"_qs, false, false)); // push-to-talk off: nothing
        QVERIFY(m_held.isEmpty());

        enablePtt(store);
        keys.keyPressed(u"KeyB"_qs, false, false); // another key
        keys.keyPressed(u"KeyV"_qs, false, true); // typed into a text field
        QVERIFY(m_held.isEmpty());
        QVERIFY(!keys.keyPressed(u"KeyV"_qs, false, false)); // held, default handling left alone
        QCOMPARE(m_held, QList<bool> { true });
        keys.keyPressed(u"KeyV"_qs, true, false); // auto-repeat
        QCOMPARE(m_held.size(), 1);
        keys.keyReleased(u"KeyV"_qs);
        QCOMPARE(m_held, (QList<bool> { true, false }));

        keys.keyPressed(u"KeyV"_qs, false, false);
        keys.focusLost();
        QCOMPARE(m_held.last(), false);
        QVERIFY(!keys.pttHeld());
    }

    void hostKeysAreNotHandledTwice()
    {
        AppStore store(nullptr);
        enablePtt(store);
        VoiceKeys keys(&store, recording());
        keys.setClock([this] { return m_clock; });

        keys.hostKey(u"KeyV"_qs, true, false);
        QCOMPARE(m_held, QList<bool> { true });
        m_clock += 50ms;
        keys.keyPressed(u"KeyV"_qs, false, false); // the window's copy of the same press
        keys.keyReleased(u"KeyV"_qs);
        QCOMPARE(m_held, QList<bool> { true });
        m_clock += 100ms;
        keys.keyReleased(u"KeyV"_qs); // long after: the window's own release counts
        QCOMPARE(m_held, (QList<bool> { true, false }));

        // A host press while a text field has the focus does not open the microphone.
        keys.hostKey(u"KeyV"_qs, true, true);
        QCOMPARE(m_held.size(), 2);
        keys.hostKey(u"KeyV"_qs, false, true);
        QCOMPARE(m_held.last(), false);

        // A code the hook handles is left to the hook.
        keys.setHostHandled({ u"KeyV"_qs });
        m_clock += 1000ms;
        keys.keyPressed(u"KeyV"_qs, false, false);
        QCOMPARE(m_held.size(), 3);
    }

    void hotkeysRunInTheirOrder()
    {
        AppStore store(nullptr);
        store.update(setHotkey, HotkeyAction::ToggleDeafen, u"KeyM"_qs);
        store.update(setHotkey, HotkeyAction::LeaveVoice, u"KeyM"_qs);
        store.update(setHotkey, HotkeyAction::ToggleScreenShare, u"F9"_qs);
        store.update(setHotkey, HotkeyAction::ToggleMic, u"F8"_qs);
        VoiceKeys keys(&store, recording());
        keys.setClock([this] { return m_clock; });

        QVERIFY(keys.keyPressed(u"KeyM"_qs, false, false));
        QCOMPARE(m_ran, QStringList { u"toggleDeafen"_qs }); // only the first bound action
        QVERIFY(!keys.keyPressed(u"F8"_qs, false, true)); // in a text field: typed, not run
        QVERIFY(!keys.keyPressed(u"F8"_qs, true, false)); // auto-repeat
        QVERIFY(keys.keyPressed(u"F8"_qs, false, false));
        QVERIFY(keys.keyPressed(u"F9"_qs, false, false)); // suppressed, but no room: nothing runs
        QCOMPARE(m_ran, (QStringList { u"toggleDeafen"_qs, u"toggleMic"_qs }));
        store.update(joinVoice, u"room"_qs, u"server"_qs);
        keys.keyPressed(u"F9"_qs, false, false);
        QCOMPARE(m_ran.last(), u"toggleScreenShare");

        // From the host: only presses count, and not while a text field has the focus.
        keys.hostKey(u"F8"_qs, false, false);
        keys.hostKey(u"F8"_qs, true, true);
        QCOMPARE(m_ran.size(), 3);
        keys.hostKey(u"F8"_qs, true, false);
        QCOMPARE(m_ran.last(), u"toggleMic");
        QVERIFY(!keys.keyPressed(u"F8"_qs, false, false)); // the window's echo of it
        QCOMPARE(m_ran.size(), 4);
    }

    void realWindowKeys()
    {
        AppStore store(nullptr);
        enablePtt(store);
        store.update(setHotkey, HotkeyAction::ToggleMic, u"KeyM"_qs);
        VoiceKeys keys(&store, recording());
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { width: 200; height: 100\n"
                          "  TextInput { objectName: 'field'; width: 200; height: 30 }\n"
                          "  Item { objectName: 'plain'; y: 40; width: 10; height: 10 } }",
            QUrl());
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        root->setParentItem(window.contentItem());
        WindowKeyFilter filter(&keys);
        window.installEventFilter(&filter);
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        auto* field = root->findChild<QQuickItem*>(u"field"_qs);
        auto* plain = root->findChild<QQuickItem*>(u"plain"_qs);
        plain->forceActiveFocus();
        QTest::keyPress(&window, Qt::Key_V);
        QCOMPARE(m_held, QList<bool> { true });
        QTest::keyRelease(&window, Qt::Key_V);
        QCOMPARE(m_held, (QList<bool> { true, false }));
        QTest::keyClick(&window, Qt::Key_M);
        QCOMPARE(m_ran, QStringList { u"toggleMic"_qs });

        field->forceActiveFocus();
        QTest::keyClick(&window, Qt::Key_V);
        QTest::keyClick(&window, Qt::Key_M);
        QVERIFY(!m_held.mid(2).contains(true)); // the release still counts: the key stays up
        QCOMPARE(m_ran.size(), 1);
        QCOMPARE(field->property("text").toString(), u"vm"); // the keys went to the text
    }
};

VEMRA_TEST_MAIN(TestVoiceKeys)
#include "tst_voice_keys.moc"
