#pragma once

#include "voice/media_room.h"

#include <QMetaObject>
#include <memory>

namespace vemra::client::voice {

class LocalVoice;

// The local send stream over the microphone of the conversation (LocalVoice): one audio track whose
// switch is the capture's send switch, whose frames are the capture's processed output, and which
// follows the microphone when it is swapped (another device or other processing), so that a room
// publishing it keeps sending without publishing again. Stopping the track gives the microphone back.
class CaptureSendStream final : public LocalSendStream {
public:
    // Null, with the reason in `error`, when no microphone can be opened.
    static std::shared_ptr<CaptureSendStream> open(LocalVoice* voice, QString* error);
    ~CaptureSendStream() override;

    std::vector<std::shared_ptr<LocalAudioTrack>> audioTracks() const override { return { m_track }; }

private:
    explicit CaptureSendStream(std::shared_ptr<LocalAudioTrack> track);
    std::shared_ptr<LocalAudioTrack> m_track;
};

} // namespace vemra::client::voice
