#pragma once

// The media-server room of the voice session on our own LiveKit client: one LiveKitRoom per
// connect, its states and reasons in the session's terms, the published microphone fed from the
// local send stream's frames, and each remote voice played through a sink of the client's playback
// at the gain the session sets. Screen sharing is not offered yet.

#include "voice/media_room.h"

#include <memory>

namespace vemra::client::livekit {

// Makes the room for one connect attempt of the voice session. No state is kept between rooms.
std::unique_ptr<voice::MediaRoom> createMediaRoom(
    const voice::MediaRoomOptions& options, const voice::MediaRoomPlayback& playback);

// The session's reason for the protocol's disconnect reason (its number on the wire).
voice::DisconnectReason disconnectReasonOf(int protocolReason);

} // namespace vemra::client::livekit
