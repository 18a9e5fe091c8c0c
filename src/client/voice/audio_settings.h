#pragma once

// The audio settings, the voice hotkeys and the sound switch as store transitions. Each returns the
// input itself when nothing changes.

#include "state/app_state.h"
#include "voice/audio_rules.h"

#include <optional>

namespace vemra::client::voice {

// The fields to change; an unset field keeps its value. A device field set to an empty optional
// goes back to the system default.
struct AudioSettingsPatch {
    std::optional<bool> echoCancellation;
    std::optional<bool> autoGainControl;
    std::optional<int> micVolume;
    std::optional<int> voiceThreshold;
    std::optional<std::optional<QString>> inputDeviceId;
    std::optional<std::optional<QString>> outputDeviceId;
    std::optional<bool> pttEnabled;
    std::optional<QString> pttKey;
};

// Merges the patch; the volume and the threshold are held to their ranges.
AudioSettings mergeAudioSettings(const AudioSettings& current, const AudioSettingsPatch& patch);
AppState setAudioSettings(const AppState& state, const AudioSettingsPatch& patch);
// An empty code clears the hotkey.
AppState setHotkey(const AppState& state, HotkeyAction action, const QString& code);
AppState setSoundEnabled(const AppState& state, bool enabled);

// Whether two settings ask for a different capture (echo cancellation, gain control, device).
bool captureSettingsDiffer(const AudioSettings& a, const AudioSettings& b);

} // namespace vemra::client::voice
