#pragma once

#include <QByteArray>
#include <memory>

namespace vemra::client::sound {

// Where cues are heard: the system's default output. play() hands over one cue's samples (mono,
// signed 16-bit little-endian at kCueSampleRate) and returns at once; cues may overlap.
class CueOutput {
public:
    virtual ~CueOutput() = default;
    virtual void play(std::shared_ptr<const QByteArray> pcm) = 0;
};

} // namespace vemra::client::sound
