#pragma once

// The microphone's rules, free of any audio machinery: which settings make a capture, when it is
// made again, when the microphone sends, when the local user counts as speaking, what the meters
// show, how devices and keys are named and which hotkey a key runs.

#include "state/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vemra::client::voice {

// The key of the settings a capture is made with: JSON of `ec`, `agc` and `dev` (the input device
// or ""). Two captures with the same key are the same capture.
QString constraintKey(const AudioSettings& settings);
// The applied key after a re-acquisition had to fall back to a plain capture.
inline constexpr QLatin1String kFallbackKey { "<fallback>" };

// A running capture is made again only for settings it was not made with and was not last tried
// with: switching back before a failed attempt settles, or asking twice, opens nothing.
bool needsReacquire(
    bool haveCapture, const QString& currentKey, const QString& appliedKey, const QString& lastAttemptedKey);

// The microphone sends exactly when it is not muted, sound is not deafened, and push-to-talk is off
// or its key is held.
bool transmits(bool micMuted, bool deafened, bool pttEnabled, bool pttHeld);

// The speaking meter's scale (0–255, the analyser byte scale the threshold is set against), from the
// captured sound's RMS level in dBFS: -72 dB and below read 0, each 0.8 dB above it one step, so
// the default threshold 12 is about -62 dBFS (soft sounds), 60 about -24 dBFS (loud speech).
double meterLevel(double rmsDb);
// Muted, nobody speaks; otherwise the level must be above the threshold.
bool isSpeaking(bool micMuted, double level, int voiceThreshold);

// The microphone test's meter: the percent shown from the RMS amplitude (0–1), and whether it counts
// as heard; and whether bar `index` (1–24) is lit.
int micTestPercent(double rmsAmplitude);
bool micTestHeard(int percent);
inline constexpr int kMicTestBars = 24;
bool micTestBarLit(bool running, int percent, int index);

// A device's label in the lists: its name, or for a nameless one the fallback word with the first
// eight characters of its id ("Microphone (1a2b3c4d)").
QString deviceLabel(const QString& name, const QString& id, bool input);

// A key code as shown to the user ("KeyV" is "V", "ControlLeft" is "Ctrl←", empty is "—").
QString keyDisplayName(const QString& code);

// The voice hotkeys, in the order they are tried for one key.
enum class HotkeyAction { ToggleMic, ToggleDeafen, ToggleScreenShare, LeaveVoice };
inline constexpr HotkeyAction kHotkeyOrder[] = { HotkeyAction::ToggleMic, HotkeyAction::ToggleDeafen,
    HotkeyAction::ToggleScreenShare, HotkeyAction::LeaveVoice };
QString hotkeyName(HotkeyAction action); // "toggleMic", …
std::optional<HotkeyAction> hotkeyActionNamed(const QString& name);
QString hotkeyCode(const Hotkeys& hotkeys, HotkeyAction action);
// The first action bound to the code; an empty code runs nothing.
std::optional<HotkeyAction> hotkeyFor(const Hotkeys& hotkeys, const QString& code);
// The keys the host's global hook watches: the push-to-talk key (even with push-to-talk off), then
// the hotkeys, each once, none empty.
QStringList watchedKeys(const AudioSettings& settings, const Hotkeys& hotkeys);

} // namespace vemra::client::voice
