// The microphone's pure rules as tables: the capture key and when a capture is made again, the
// transmit rule, the speaking threshold on the meter's scale, the microphone test's meter, device
// labels, key codes and their names, hotkey lookup, and the settings merge with its ranges.

#include "state/app_state.h"
#include "test_main.h"
#include "voice/audio_rules.h"
#include "voice/audio_settings.h"
#include "voice/key_codes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>

using namespace vemra::client;
using namespace vemra::client::voice;

namespace {

// Fills only the three fields the capture key is built from and leaves the rest at their defaults.
// A device of nullopt means the default input, which the key shows as an empty "dev".
AudioSettings settingsWith(bool ec, bool agc, std::optional<QString> device)
{
    AudioSettings s;
    s.echoCancellation = ec;
    s.autoGainControl = agc;
    s.inputDeviceId = std::move(device);
    return s;
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row.
// QFETCH finds a column by its text name, so a column renamed in one place must be renamed in
// both.
class TestAudioRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void constraintKeyNamesTheCaptureSettings_data()
    {
        QTest::addColumn<AudioSettings>("settings");
        QTest::addColumn<QString>("key");
        // The key is compared as text, so the order ec, agc, dev and the lack of spaces are part
        // of what is checked.
        QTest::newRow("defaults") << AudioSettings {} << "{\"ec\":true,\"agc\":true,\"dev\":\"\"}";
        QTest::newRow("processing off") << settingsWith(false, false, std::nullopt)
                                        << "{\"ec\":false,\"agc\":false,\"dev\":\"\"}";
        QTest::newRow("device") << settingsWith(true, false, u"alsa_input.usb"_qs)
                                << "{\"ec\":true,\"agc\":false,\"dev\":\"alsa_input.usb\"}";
        // The id is a"b\c. In the key both the quote and the backslash need a backslash before
        // them, giving a\"b\\c, which doubles once more in the C++ literal.
        QTest::newRow("device needing escapes")
            << settingsWith(true, true, u"a\"b\\c"_qs) << "{\"ec\":true,\"agc\":true,\"dev\":\"a\\\"b\\\\c\"}";
    }
    void constraintKeyNamesTheCaptureSettings()
    {
        QFETCH(AudioSettings, settings);
        QFETCH(QString, key);
        QCOMPARE(constraintKey(settings), key);
        // An id pasted in without escapes would break the JSON; parsing the key back shows that it
        // is still one whole object.
        QVERIFY(QJsonDocument::fromJson(key.toUtf8()).isObject());
    }

    void keyIgnoresWhatDoesNotShapeTheCapture()
    {
        AudioSettings a;
        AudioSettings b;
        // Four fields now differ from the defaults, yet the key must stay equal: moving a volume
        // slider or switching push-to-talk must not cause the microphone to be opened again.
        b.micVolume = 30;
        b.voiceThreshold = 50;
        b.pttEnabled = true;
        b.outputDeviceId = u"speakers"_qs;
        QCOMPARE(constraintKey(a), constraintKey(b));
        QVERIFY(!captureSettingsDiffer(a, b));
        // The input device does count, so this one change is enough to make the two settings
        // differ.
        b.inputDeviceId = u"mic"_qs;
        QVERIFY(captureSettingsDiffer(a, b));
    }

    // The letters stand for capture keys, which are only compared with each other. The rows fit
    // one rule: reacquire when there is a capture and the current key equals neither the applied
    // nor the attempted one.
    void reacquireOnlyForNewSettings_data()
    {
        QTest::addColumn<bool>("haveCapture");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QString>("attempted");
        QTest::addColumn<bool>("reacquire");
        // B differs from both A's here, so the missing capture alone decides: there is nothing to
        // replace.
        QTest::newRow("no capture") << false << "B"
                                    << "A"
                                    << "A" << false;
        QTest::newRow("same as applied") << true << "A"
                                         << "A"
                                         << "A" << false;
        QTest::newRow("changed") << true << "B"
                                 << "A"
                                 << "A" << true;
        // B was tried and A is still applied. Answering true here would ask for the same settings
        // over and over.
        QTest::newRow("already tried") << true << "B"
                                       << "A"
                                       << "B" << false;
        QTest::newRow("back to applied while another is tried") << true << "A"
                                                                << "A"
                                                                << "B" << false;
        // The fallback key stands in the applied place and matches neither B nor C, so the
        // attempted key alone decides: C is new and is tried, B in the next row is not.
        QTest::newRow("after a fallback, new settings") << true << "C" << QString(kFallbackKey) << "B" << true;
        QTest::newRow("after a fallback, the tried ones") << true << "B" << QString(kFallbackKey) << "B" << false;
    }
    void reacquireOnlyForNewSettings()
    {
        QFETCH(bool, haveCapture);
        QFETCH(QString, current);
        QFETCH(QString, applied);
        QFETCH(QString, attempted);
        QFETCH(bool, reacquire);
        QCOMPARE(needsReacquire(haveCapture, current, applied, attempted), reacquire);
    }

    // The rows fit: send when neither muted nor deafened, and either push-to-talk is off or its
    // key is held. Mute and deafen win over a held key.
    void transmitRule_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("deafened");
        QTest::addColumn<bool>("ptt");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("sends");
        QTest::newRow("open microphone") << false << false << false << false << true;
        QTest::newRow("muted") << true << false << false << false << false;
        QTest::newRow("deafened") << false << true << false << false << false;
        QTest::newRow("ptt released") << false << false << true << false << false;
        QTest::newRow("ptt held") << false << false << true << true << true;
        QTest::newRow("ptt held but muted") << true << false << true << true << false;
        QTest::newRow("ptt held but deafened") << false << true << true << true << false;
        // With push-to-talk off the key's state has no say, so a held key neither opens nor closes
        // the microphone.
        QTest::newRow("held key without ptt") << false << false << false << true << true;
    }
    void transmitRule()
    {
        QFETCH(bool, muted);
        QFETCH(bool, deafened);
        QFETCH(bool, ptt);
        QFETCH(bool, held);
        QFETCH(bool, sends);
        QCOMPARE(transmits(muted, deafened, ptt, held), sends);
    }

    // The threshold is a level on the meter's scale, not decibels: the test passes rmsDb through
    // meterLevel() first and compares the result.
    void speakingThreshold_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("rmsDb");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<bool>("speaking");
        // An RMS of zero is minus infinity in decibels. It must stay below even the lowest
        // threshold, 1, which hiss at -70 dB already passes.
        QTest::newRow("digital silence") << false << -qInf() << 1 << false;
        QTest::newRow("room hiss, threshold 1") << false << -70.0 << 1 << true;
        QTest::newRow("room hiss, default") << false << -70.0 << 12 << false;
        QTest::newRow("soft voice, default") << false << -55.0 << 12 << true;
        QTest::newRow("normal speech, threshold 60") << false << -32.0 << 60 << false;
        QTest::newRow("loud speech, threshold 60") << false << -18.0 << 60 << true;
        // A level far above the threshold still does not count as speaking while muted.
        QTest::newRow("loud but muted") << true << -6.0 << 1 << false;
        // Together with the next row this pins the scale: level 12 is crossed between -63 and -62
        // dB, so a shift of about one decibel in the mapping fails one of the two.
        QTest::newRow("just above the default") << false << -62.0 << 12 << true;
        QTest::newRow("just below the default") << false << -63.0 << 12 << false;
    }
    void speakingThreshold()
    {
        QFETCH(bool, muted);
        QFETCH(double, rmsDb);
        QFETCH(int, threshold);
        QFETCH(bool, speaking);
        QCOMPARE(isSpeaking(muted, meterLevel(rmsDb), threshold), speaking);
    }

    void meterScaleIsMonotonicAndBounded()
    {
        // Starts below the lowest allowed level so that the first step passes. The sweep runs on
        // past 0 dB to reach the upper bound, and equal neighbours are allowed because the scale
        // is flat where it is capped.
        double previous = -1;
        for (double db = -120; db <= 10; db += 0.5) {
            const double level = meterLevel(db);
            QVERIFY(level >= previous);
            QVERIFY(level >= 0 && level <= 255);
            previous = level;
        }
        // NaN fails every ordered comparison, so the sweep above says nothing about it; it is
        // expected to read as no sound.
        QCOMPARE(meterLevel(qQNaN()), 0.0);
    }

    // The percentages fit about 260 times the RMS, rounded and capped: 0.03 gives 7.8, so 8; 0.035
    // gives 9.1, so 9; 0.9 would give 234 and stops at 100.
    void micTestMeter_data()
    {
        QTest::addColumn<double>("rms");
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("heard");
        QTest::addColumn<int>("litBars");
        QTest::newRow("silence") << 0.0 << 0 << false << 1; // the first bar shows the test runs
        QTest::newRow("faint") << 0.03 << 8 << false << 3; // 8 > i/24*100-5 for i = 1..3
        // One percent more than the row before flips "heard" but lights no further bar: bar 4
        // needs more than 4/24*100-5, about 11.7.
        QTest::newRow("just heard") << 0.035 << 9 << true << 3;
        // Bar 13 needs more than 13/24*100-5, about 49.2, and is lit at 50; bar 14 needs more than
        // 53.3 and stays dark.
        QTest::newRow("half") << 0.1923 << 50 << true << 13;
        QTest::newRow("clipped") << 0.9 << 100 << true << 24;
    }
    void micTestMeter()
    {
        QFETCH(double, rms);
        QFETCH(int, percent);
        QFETCH(bool, heard);
        QFETCH(int, litBars);
        QCOMPARE(micTestPercent(rms), percent);
        QCOMPARE(micTestHeard(percent), heard);
        int lit = 0;
        // Bars are numbered from 1 to kMicTestBars. Starting at 0 would add a bar that the formula
        // lights even at silence.
        for (int i = 1; i <= kMicTestBars; ++i)
            lit += micTestBarLit(true, percent, i);
        QCOMPARE(lit, litBars);
        // While the test is not running even a full level lights nothing, so the bar lit at
        // silence comes from the running flag.
        QVERIFY(!micTestBarLit(false, 100, 1));
    }

    // A label the system gives is used as it stands. Without one, the name is made from the
    // direction and the first eight characters of the id: 1a2b3c4d5e6f becomes 1a2b3c4d.
    void deviceLabels()
    {
        QCOMPARE(deviceLabel(u"USB Mic"_qs, u"abc"_qs, true), u"USB Mic");
        QCOMPARE(deviceLabel({}, u"1a2b3c4d5e6f"_qs, true), u"Microphone (1a2b3c4d)");
        QCOMPARE(deviceLabel({}, u"1a2b3c4d5e6f"_qs, false), u"Speakers (1a2b3c4d)");
        // An id shorter than eight characters is shown whole.
        QCOMPARE(deviceLabel({}, u"xy"_qs, true), u"Microphone (xy)");
    }

    void keyNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "KeyV"
                                << "V";
        QTest::newRow("digit") << "Digit3"
                               << "3";
        QTest::newRow("numpad digit") << "Numpad5"
                                      << "Num 5";
        QTest::newRow("numpad word") << "NumpadAdd"
                                     << "Num Add";
        QTest::newRow("function") << "F7"
                                  << "F7";
        QTest::newRow("function two digits") << "F12"
                                             << "F12";
        // Direction words at the end of a code become arrows, for arrow keys as well as for the
        // left and right modifiers and the page keys.
        QTest::newRow("left arrow") << "ArrowLeft"
                                    << "Arrow←";
        QTest::newRow("down arrow") << "ArrowDown"
                                    << "Arrow↓";
        QTest::newRow("left control") << "ControlLeft"
                                      << "Ctrl←";
        QTest::newRow("right shift") << "ShiftRight"
                                     << "Shift→";
        QTest::newRow("page up") << "PageUp"
                                 << "Page↑";
        QTest::newRow("plain") << "Space"
                               << "Space";
        // The "Key" prefix is dropped only when a single character follows; anything else is shown
        // unchanged.
        QTest::newRow("not a letter key") << "KeyVV"
                                          << "KeyVV";
        // An unset key has an empty code and is shown as a dash, so the user still sees something
        // in its place.
        QTest::newRow("empty") << ""
                               << "—";
    }
    void keyNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QCOMPARE(keyDisplayName(code), shown);
    }

    // The scan code decides whenever it is known. The Qt key and the keypad flag are used only
    // when it is 0 or not recognised.
    void keyCodesFollowThePhysicalKey_data()
    {
        QTest::addColumn<uint>("scanCode");
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<QString>("code");
        // X11 key codes are the evdev codes + 8.
        QTest::newRow("V by scan code") << 55u << int(Qt::Key_V) << false << "KeyV";
        // The same physical key types a Cyrillic letter here, so the Qt key differs from the row
        // above while 55 (47 + 8) does not. A binding therefore survives a change of layout.
        QTest::newRow("V under a Russian layout") << 55u << 0x041C /* М */ << false << "KeyV";
        QTest::newRow("left control") << 37u << int(Qt::Key_Control) << false << "ControlLeft";
        // Qt reports both Control keys as Key_Control; only the scan codes, 37 and 105, tell the
        // sides apart.
        QTest::newRow("right control") << 105u << int(Qt::Key_Control) << false << "ControlRight";
        QTest::newRow("left arrow") << 113u << int(Qt::Key_Left) << false << "ArrowLeft";
        QTest::newRow("numpad 5") << 84u << int(Qt::Key_5) << true << "Numpad5";
        QTest::newRow("digit 3") << 12u << int(Qt::Key_3) << false << "Digit3";
        QTest::newRow("F13") << 191u << int(Qt::Key_F13) << false << "F13";
        QTest::newRow("no scan code: letter") << 0u << int(Qt::Key_V) << false << "KeyV";
        // Without a scan code the keypad flag is what separates Numpad5 from the 5 of the digit
        // row.
        QTest::newRow("no scan code: keypad digit") << 0u << int(Qt::Key_5) << true << "Numpad5";
        QTest::newRow("no scan code: F5") << 0u << int(Qt::Key_F5) << false << "F5";
        // The side cannot be known without a scan code, so the left key is assumed.
        QTest::newRow("no scan code: control") << 0u << int(Qt::Key_Control) << false << "ControlLeft";
        // Nothing ties this letter to a physical key, so the code is empty, which hotkeyFor()
        // matches to no action.
        QTest::newRow("no scan code: Cyrillic letter") << 0u << 0x041C /* М */ << false << "";
        QTest::newRow("unknown scan code falls back") << 250u << int(Qt::Key_Escape) << false << "Escape";
    }
    void keyCodesFollowThePhysicalKey()
    {
        QFETCH(uint, scanCode);
        QFETCH(int, qtKey);
        QFETCH(bool, keypad);
        QFETCH(QString, code);
        QCOMPARE(keyCodeOf(scanCode, qtKey, keypad), code);
    }

    void hotkeyLookup()
    {
        Hotkeys keys;
        keys.toggleDeafen = u"KeyM"_qs;
        keys.leaveVoice = u"KeyM"_qs;
        keys.toggleScreenShare = u"F9"_qs;
        QCOMPARE(hotkeyFor(keys, u"KeyM"_qs), HotkeyAction::ToggleDeafen); // the first in the fixed order
        QCOMPARE(hotkeyFor(keys, u"F9"_qs), HotkeyAction::ToggleScreenShare);
        QCOMPARE(hotkeyFor(keys, u"KeyX"_qs), std::nullopt);
        QCOMPARE(hotkeyFor(keys, QString()), std::nullopt); // unset hotkeys are empty: never a match
        // Each action's name must lead back to the same action, so a name changed in only one of
        // the two directions fails here.
        for (HotkeyAction action : kHotkeyOrder)
            QCOMPARE(hotkeyActionNamed(hotkeyName(action)), action);
        QCOMPARE(hotkeyActionNamed(u"nothing"_qs), std::nullopt);
    }

    void watchedKeysForTheHost()
    {
        AudioSettings audio; // push-to-talk off, key V
        Hotkeys keys;
        // The push-to-talk key is listed although push-to-talk is off.
        QCOMPARE(watchedKeys(audio, keys), QStringList { u"KeyV"_qs });
        keys.toggleMic = u"KeyM"_qs;
        keys.toggleDeafen = u"KeyV"_qs;
        keys.leaveVoice = u"KeyM"_qs;
        // The push-to-talk key comes first, then the hotkeys in their order, each key once: V, M,
        // V, M shrinks to V, M.
        QCOMPARE(watchedKeys(audio, keys), (QStringList { u"KeyV"_qs, u"KeyM"_qs }));
        audio.pttKey.clear();
        // With no push-to-talk key the empty code is left out, and M now leads because the
        // microphone hotkey comes before the deafen one.
        QCOMPARE(watchedKeys(audio, keys), (QStringList { u"KeyM"_qs, u"KeyV"_qs }));
    }

    // Volume is held to 0..200 and the threshold to 1..60. A value outside moves to the nearest
    // edge, so -20 becomes 0 and 99 becomes 60, rather than being refused.
    void settingsMergeHoldsRanges_data()
    {
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("keptVolume");
        QTest::addColumn<int>("keptThreshold");
        QTest::newRow("inside") << 150 << 30 << 150 << 30;
        QTest::newRow("edges") << 0 << 1 << 0 << 1;
        QTest::newRow("top edges") << 200 << 60 << 200 << 60;
        QTest::newRow("below") << -20 << 0 << 0 << 1;
        QTest::newRow("above") << 500 << 99 << 200 << 60;
    }
    void settingsMergeHoldsRanges()
    {
        QFETCH(int, volume);
        QFETCH(int, threshold);
        QFETCH(int, keptVolume);
        QFETCH(int, keptThreshold);
        AudioSettingsPatch patch;
        patch.micVolume = volume;
        patch.voiceThreshold = threshold;
        const AudioSettings merged = mergeAudioSettings(AudioSettings {}, patch);
        QCOMPARE(merged.micVolume, keptVolume);
        QCOMPARE(merged.voiceThreshold, keptThreshold);

        // A stored record is held to the same ranges.
        QJsonObject stored = AudioSettings {}.toStored();
        // The raw numbers go in after toStored(), so only fromStored() can bring them into range.
        stored.insert(u"micVolume"_qs, volume);
        stored.insert(u"voiceThreshold"_qs, threshold);
        const AudioSettings restored = AudioSettings::fromStored(stored);
        QCOMPARE(restored.micVolume, keptVolume);
        QCOMPARE(restored.voiceThreshold, keptThreshold);
    }

    void settingsMergeTouchesOnlyGivenFields()
    {
        AppState state;
        state.audioSettings.inputDeviceId = u"mic-a"_qs;
        state.audioSettings.pttKey = u"KeyB"_qs;

        AudioSettingsPatch ptt;
        ptt.pttEnabled = true;
        const AppState next = setAudioSettings(state, ptt);
        QVERIFY(next.audioSettings.pttEnabled);
        QCOMPARE(next.audioSettings.inputDeviceId, u"mic-a"_qs);
        QCOMPARE(next.audioSettings.pttKey, u"KeyB"_qs);
        QCOMPARE(next.audioSettings.micVolume, 100);

        // Back to the default device, given as none or as an empty id.
        AudioSettingsPatch toDefault;
        // The patch field has two levels: left unset it means "leave the device alone", while set
        // to an empty optional it means "use the default device". Assigning a bare std::nullopt
        // would give the first meaning.
        toDefault.inputDeviceId = std::optional<QString>();
        QCOMPARE(setAudioSettings(next, toDefault).audioSettings.inputDeviceId, std::nullopt);
        // An empty id must end up as nullopt too, so that the default device has one form in the
        // state.
        toDefault.inputDeviceId = std::optional<QString>(QString());
        QCOMPARE(setAudioSettings(next, toDefault).audioSettings.inputDeviceId, std::nullopt);

        // Nothing changed: the very same state.
        QVERIFY(setAudioSettings(next, ptt) == next);
        AudioSettingsPatch clampedToSame;
        clampedToSame.micVolume = 900;
        // The patch asks for 900 and the state keeps 200. Applying it again must count as no
        // change, although 900 never equals the stored value.
        const AppState loud = setAudioSettings(next, clampedToSame);
        QCOMPARE(loud.audioSettings.micVolume, 200);
        QVERIFY(setAudioSettings(loud, clampedToSame) == loud);
    }

    void hotkeysAndSoundSwitch()
    {
        AppState state;
        const AppState bound = setHotkey(state, HotkeyAction::LeaveVoice, u"F8"_qs);
        QCOMPARE(bound.hotkeys.leaveVoice, u"F8");
        QCOMPARE(bound.hotkeys.toggleMic, QString());
        // An empty code unbinds the action, which brings the hotkeys back to their defaults, since
        // none of them is bound there.
        QCOMPARE(setHotkey(bound, HotkeyAction::LeaveVoice, QString()).hotkeys, Hotkeys {});
        QVERIFY(!setSoundEnabled(state, false).soundEnabled);
        // Sound is on by default, so switching it on again must give an equal state.
        QVERIFY(setSoundEnabled(state, true) == state);
    }
};

VEMRA_TEST_GUILESS_MAIN(TestAudioRules)
#include "tst_audio_rules.moc"
