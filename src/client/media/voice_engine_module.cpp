// The entry of the media module: the program loads it at the first voice use (voice/voice_engine.h).

#include "livekit_media_room.h"
#include "media/gst_backend.h"
#include "voice/voice_engine.h"

#include <QtGlobal>

namespace vemra::client::media {
namespace {

class GstVoiceEngine final : public voice::VoiceEngine {
public:
    std::unique_ptr<voice::AudioBackend> createAudioBackend() override { return GstAudioBackend::create(); }

    std::unique_ptr<voice::MediaRoom> createMediaRoom(
        const voice::MediaRoomOptions& options, const voice::MediaRoomPlayback& playback) override
    {
        return livekit::createMediaRoom(options, playback);
    }
};

} // namespace
} // namespace vemra::client::media

extern "C" Q_DECL_EXPORT vemra::client::voice::VoiceEngine* vemra_voice_engine()
{
    static vemra::client::media::GstVoiceEngine engine;
    return &engine;
}
