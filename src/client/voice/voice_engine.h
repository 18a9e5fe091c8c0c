#pragma once

// The media stack as one loadable piece: GStreamer and the media-server client live in a module of
// their own that the program loads at the first voice use, so that a client that never speaks never
// maps them. The module exports one C function of this name that hands out its engine.

#include "voice/capture.h"
#include "voice/media_room.h"

#include <memory>

namespace vemra::client::voice {

class VoiceEngine {
public:
    virtual ~VoiceEngine() = default;
    // Null when the media stack cannot work here (a missing element, no sound server library).
    virtual std::unique_ptr<AudioBackend> createAudioBackend() = 0;
    virtual std::unique_ptr<MediaRoom> createMediaRoom(
        const MediaRoomOptions& options, const MediaRoomPlayback& playback)
        = 0;
};

// The module's base name beside the program (the platform's prefix and suffix are added when loaded).
inline constexpr char kVoiceEngineModule[] = "vemra_voice_engine";
inline constexpr char kVoiceEngineEntry[] = "vemra_voice_engine";
using VoiceEngineEntry = VoiceEngine* (*)();

} // namespace vemra::client::voice
