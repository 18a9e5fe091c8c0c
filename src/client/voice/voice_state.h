#pragma once

// Who sits in which voice room, and joining and leaving voice. Pure transitions; the effects that
// go with leaving (the call-end message, the ring loops, the leave cue) are answered to the caller.

#include "state/app_state.h"

#include <optional>

namespace vemra::client {

AppState setGlobalVoiceState(const AppState& state, QMap<QString, VoiceStateEntry> states);

// With a room, a name and an avatar the entry is written (keeping the old frame when none is
// given); with only a room an existing entry moves there; anything else removes the entry.
AppState updateGlobalVoiceState(const AppState& state, const QString& userId, const QString& roomId,
    const QString& name, const QString& avatar, const std::optional<QString>& frame);

// An empty server id is a one-to-one call.
AppState joinVoice(const AppState& state, const QString& roomId, const QString& serverId);

struct VoiceLeave {
    AppState state;
    QString sendCallEndFor; // the call's room when the room left is the active call
    bool wasInRoom = false; // a room was set: the leave cue plays when sounds are on
    bool playLeaveCue = false;
};
VoiceLeave leaveVoice(const AppState& state);

} // namespace vemra::client
