/*
 * Plays ready-made PCM cues through PulseAudio's simple API, whose functions are looked up at run
 * time instead of being linked. create() resolves them into a table that the output holds by
 * shared pointer; play() then queues one job per cue, which opens, fills, drains and frees its own
 * stream on a pool thread. Jobs share only that read-only table, so cues can overlap.
 */
#include "sound/pulse_cue_output.h"

#include "sound/cue_synth.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <pulse/error.h>
#include <pulse/simple.h>

Q_LOGGING_CATEGORY(lcCueOutput, "vemra.client.sound", QtInfoMsg)

namespace vemra::client::sound {

struct PulseCueOutput::Library {
    decltype(&pa_simple_new) open = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_drain) drain = nullptr;
    decltype(&pa_simple_free) close = nullptr;
    decltype(&pa_strerror) describe = nullptr;
};

std::unique_ptr<PulseCueOutput> PulseCueOutput::create()
{
    // The 0 is the library's major version: on Linux this looks for libpulse-simple.so.0, which is
    // present without development packages.
    QLibrary simple(QStringLiteral("pulse-simple"), 0);
    QLibrary common(QStringLiteral("pulse"), 0);
    auto library = std::make_shared<Library>();
    library->open = reinterpret_cast<decltype(&pa_simple_new)>(simple.resolve("pa_simple_new"));
    library->write = reinterpret_cast<decltype(&pa_simple_write)>(simple.resolve("pa_simple_write"));
    library->drain = reinterpret_cast<decltype(&pa_simple_drain)>(simple.resolve("pa_simple_drain"));
    library->close = reinterpret_cast<decltype(&pa_simple_free)>(simple.resolve("pa_simple_free"));
    library->describe = reinterpret_cast<decltype(&pa_strerror)>(common.resolve("pa_strerror"));
    if (!library->open || !library->write || !library->drain || !library->close || !library->describe) {
        qCInfo(lcCueOutput).noquote() << "no PulseAudio library, cues are silent:" << simple.errorString();
        return nullptr;
    }
    // Loaded for the rest of the process (QLibrary unloads nothing on destruction).
    return std::unique_ptr<PulseCueOutput>(new PulseCueOutput(std::move(library)));
}

PulseCueOutput::PulseCueOutput(std::shared_ptr<const Library> library)
    : m_library(std::move(library))
{
    // A ring pattern plays for over a second; a message cue beside it must not wait.
    m_workers.setMaxThreadCount(4);
    // Idle threads end after 10 s, so they do not outlive a burst of cues for long.
    m_workers.setExpiryTimeout(10000);
}

PulseCueOutput::~PulseCueOutput()
{
    m_workers.waitForDone(2000);
}

void PulseCueOutput::play(std::shared_ptr<const QByteArray> pcm)
{
    // The job captures the table and the samples by shared pointer, not `this`, so both stay alive
    // until it ends.
    m_workers.start([library = m_library, pcm = std::move(pcm)] {
        // Must match what renderTones() produces by default; samples of another rate would play at
        // the wrong pitch.
        const pa_sample_spec format { PA_SAMPLE_S16LE, uint32_t(kCueSampleRate), 1 };
        // A short target buffer: the cue starts as soon as it is written.
        const uint32_t bytesPer20ms = uint32_t(kCueSampleRate / 50 * 2);
        // 20 ms at 48000 Hz is 960 samples of 2 bytes, so 1920 bytes; uint32_t(-1) leaves a field
        // to the server's default.
        const pa_buffer_attr buffer { uint32_t(-1), bytesPer20ms, uint32_t(-1), uint32_t(-1), uint32_t(-1) };
        int error = 0;
        pa_simple* stream
            = library->open(nullptr, "VEMRA", PA_STREAM_PLAYBACK, nullptr, "cue", &format, nullptr, &buffer, &error);
        if (!stream) {
            qCDebug(lcCueOutput) << "cue not played:" << library->describe(error);
            return;
        }
        // A finished write means buffered, not heard: drain waits for playback to end, since
        // freeing the stream sooner would cut off the tail. A failed write skips the drain, and
        // either failure still reaches the close below.
        if (library->write(stream, pcm->constData(), size_t(pcm->size()), &error) < 0
            || library->drain(stream, &error) < 0)
            qCDebug(lcCueOutput) << "cue cut short:" << library->describe(error);
        library->close(stream);
    });
}

} // namespace vemra::client::sound
