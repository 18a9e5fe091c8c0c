#pragma once

#include "sound/cue_output.h"

#include <QThreadPool>
#include <memory>

namespace vemra::client::sound {

// Cues on the PulseAudio server of the session (PipeWire's PulseAudio service included), through
// the library's simple API. The library is loaded when the first cue asks for an output, so a
// client that never plays a cue loads no audio code. Each cue is one short playback stream, opened,
// written, drained and closed on a worker thread: nothing waits on the GUI thread and an idle client
// holds no stream.
class PulseCueOutput final : public CueOutput {
public:
    // Null when the library cannot be loaded.
    static std::unique_ptr<PulseCueOutput> create();
    ~PulseCueOutput() override;

    void play(std::shared_ptr<const QByteArray> pcm) override;

    struct Library;

private:
    explicit PulseCueOutput(std::shared_ptr<const Library> library);

    std::shared_ptr<const Library> m_library;
    QThreadPool m_workers;
};

} // namespace vemra::client::sound
