/*
 * Computes new AppState values for voice rooms and leaves the one passed in untouched: a copy is
 * made, the slices that change are replaced in it, and the copy is returned. Two functions keep
 * the map of who is in which room, keyed by user id. The other two set and clear the user's own
 * connection together with the view that belongs to it.
 */
#include "voice/voice_state.h"

#include "state/slice_ops.h"

namespace vemra::client {

AppState setGlobalVoiceState(const AppState& state, QMap<QString, VoiceStateEntry> states)
{
    // Compares contents, not pointers, so an equal map does not count as a change.
    if (*state.globalVoiceStates == states)
        return state;
    AppState next = state;
    next.globalVoiceStates = states.isEmpty() ? emptyMap<VoiceStateEntry>() : makeMap(std::move(states));
    return next;
}

AppState updateGlobalVoiceState(const AppState& state, const QString& userId, const QString& roomId,
    const QString& name, const QString& avatar, const std::optional<QString>& frame)
{
    if (userId.isEmpty())
        return state;
    AppState next = state;
    const auto it = state.globalVoiceStates->constFind(userId);
    const bool held = it != state.globalVoiceStates->constEnd();
    // A person without a picture is in voice all the same (shown by initials): the name decides.
    if (!roomId.isEmpty() && !name.isEmpty()) {
        // Starting from the held entry is what keeps its frame; a frame that is given but empty
        // still overwrites it.
        VoiceStateEntry entry = held ? *it : VoiceStateEntry {};
        entry.roomId = roomId;
        entry.name = name;
        entry.avatar = avatar;
        if (frame)
            entry.frame = *frame;
        next.globalVoiceStates = slice::insert(state.globalVoiceStates, userId, std::move(entry));
    } else if (!roomId.isEmpty() && held) {
        // A user held in r1 who comes with r2 and no name moves to r2 and keeps name, avatar and
        // frame.
        VoiceStateEntry entry = *it;
        entry.roomId = roomId;
        next.globalVoiceStates = slice::insert(state.globalVoiceStates, userId, std::move(entry));
    } else {
        // Also reached with a room but no name when the user has no entry to move.
        next.globalVoiceStates = slice::remove(state.globalVoiceStates, userId);
    }
    return next;
}

AppState joinVoice(const AppState& state, const QString& roomId, const QString& serverId)
{
    // An empty room id must not be stored, since leaveVoice() reads it as not being in a room.
    if (roomId.isEmpty())
        return state;
    AppState next = state;
    next.voiceConnection = slice::assign(state.voiceConnection, std::optional(VoiceConnection { serverId, roomId }));
    next.activeServerId = serverId;
    next.activeRoom = roomId;
    next.viewProfileId.clear();
    return next;
}

VoiceLeave leaveVoice(const AppState& state)
{
    VoiceLeave out { state, {}, false, false };
    const QString room = state.voiceConnection ? state.voiceConnection->roomId : QString();
    out.wasInRoom = !room.isEmpty();
    if (out.wasInRoom && state.activeCallDm == room)
        out.sendCallEndFor = room;
    out.playLeaveCue = out.wasInRoom && state.soundEnabled;
    // The tests read the old state and the writes go to the copy, so clearing one field cannot
    // change a later decision.
    AppState& next = out.state;
    next.voiceConnection = nullptr;
    next.deafened = false;
    next.usersInRoom = emptyList<VoiceUser>();
    if (out.wasInRoom && state.activeCallDm == room)
        next.activeCallDm.clear();
    // A user who is looking at another room while in voice keeps that view.
    if (out.wasInRoom && state.activeRoom == room)
        next.activeRoom.clear();
    return out;
}

} // namespace vemra::client
