#pragma once

#include <functional>

namespace vemra::client {

class AppStore;
namespace wire {
class GatewayDispatch;
}

// What leaving a voice room sets off besides the store: the call tones stop and the leave cue plays.
// Either may be left empty.
struct VoiceCues {
    std::function<void()> stopCallTones;
    std::function<void()> playLeaveCue;
};

// Leaves the voice room now: the state change, the call end sent back for a call, the ring loops
// stopped and the leave cue. Every road out of a room (a move by a moderator, a call's end, a kick)
// goes through here.
void leaveVoiceRoom(AppStore& store, const VoiceCues& cues);

// Registers the voice-state messages: the global voice state, its updates and moves by a
// moderator. `cues` must outlive the dispatch.
void handleVoiceMessages(wire::GatewayDispatch& dispatch, AppStore& store, const VoiceCues& cues);

} // namespace vemra::client
