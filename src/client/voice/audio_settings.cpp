/*
 * Produces new voice preferences from old ones without altering the state passed in. A change is
 * first worked out as a candidate value, then compared with what the state holds, and the whole
 * AppState is copied only when the two differ. Comparing the old and new state is therefore enough
 * to tell whether anything has to be stored or announced.
 */
#include "voice/audio_settings.h"

namespace vemra::client::voice {

AudioSettings mergeAudioSettings(const AudioSettings& current, const AudioSettingsPatch& patch)
{
    AudioSettings next = current;
    if (patch.echoCancellation)
        next.echoCancellation = *patch.echoCancellation;
    if (patch.autoGainControl)
        next.autoGainControl = *patch.autoGainControl;
    if (patch.micVolume)
        next.micVolume = *patch.micVolume;
    if (patch.voiceThreshold)
        next.voiceThreshold = *patch.voiceThreshold;
    // The outer optional says whether to change the device and the inner one is the new value, so
    // a patch holding an empty inner optional passes this test and clears the id.
    if (patch.inputDeviceId)
        next.inputDeviceId = *patch.inputDeviceId;
    if (patch.outputDeviceId)
        next.outputDeviceId = *patch.outputDeviceId;
    if (patch.pttEnabled)
        next.pttEnabled = *patch.pttEnabled;
    if (patch.pttKey)
        next.pttKey = *patch.pttKey;
    // Clamping comes before the caller's comparison, so pushing a volume past a limit it already
    // sits at counts as no change.
    return next.clamped();
}

AppState setAudioSettings(const AppState& state, const AudioSettingsPatch& patch)
{
    AudioSettings merged = mergeAudioSettings(state.audioSettings, patch);
    if (merged == state.audioSettings)
        return state;
    AppState next = state;
    next.audioSettings = std::move(merged);
    return next;
}

AppState setHotkey(const AppState& state, HotkeyAction action, const QString& code)
{
    Hotkeys hotkeys = state.hotkeys;
    switch (action) {
    case HotkeyAction::ToggleMic:
        hotkeys.toggleMic = code;
        break;
    case HotkeyAction::ToggleDeafen:
        hotkeys.toggleDeafen = code;
        break;
    case HotkeyAction::ToggleScreenShare:
        hotkeys.toggleScreenShare = code;
        break;
    case HotkeyAction::LeaveVoice:
        hotkeys.leaveVoice = code;
        break;
    }
    if (hotkeys == state.hotkeys)
        return state;
    AppState next = state;
    next.hotkeys = std::move(hotkeys);
    return next;
}

AppState setSoundEnabled(const AppState& state, bool enabled)
{
    if (state.soundEnabled == enabled)
        return state;
    AppState next = state;
    next.soundEnabled = enabled;
    return next;
}

// Volume, threshold, push-to-talk and the output device are left out, so a change to those alone
// gives false.
bool captureSettingsDiffer(const AudioSettings& a, const AudioSettings& b)
{
    return a.echoCancellation != b.echoCancellation || a.autoGainControl != b.autoGainControl
        || a.inputDeviceId != b.inputDeviceId;
}

} // namespace vemra::client::voice
