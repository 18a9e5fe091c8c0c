#pragma once

#include "voice/voice_handlers.h"

#include <chrono>
#include <functional>

namespace vemra::client {

class AppStore;
namespace wire {
class GatewayDispatch;
}

// What the call messages set off besides the store: ring loops and cues. Any may be left empty.
struct CallCues {
    std::function<void()> startRingtone;
    std::function<void()> startRingback;
    std::function<void()> playConnectCue;
    // Stopping the tones and the leave cue, shared with leaving a voice room.
    VoiceCues voice;
    // How long an unanswered incoming call rings before it is dropped.
    std::chrono::milliseconds incomingCallTimeout { 60000 };
};

// Registers the one-to-one call messages. `cues` must outlive the dispatch; the ring timeout runs
// in the dispatch's context.
void handleCallMessages(wire::GatewayDispatch& dispatch, AppStore& store, const CallCues& cues);

} // namespace vemra::client
