#pragma once

#include "media/gst_support.h"
#include "voice/capture.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace vemra::client::media {

// The one output of remote sound: every remote voice (and shared screen sound) is mixed here and
// played on the chosen device, through the probe that shows the echo canceller what the far end
// sounds like. It plays only while it has sources: with none there is no far end to show, the
// canceller takes silence from the idle probe (which it finds by name all the same), and a running
// mixer would wake every 10 ms and hold a stream on the server for nothing. While it plays, a silent
// source keeps the mixer going between voices.
class GstOutput : public std::enable_shared_from_this<GstOutput> {
public:
    // Null when the elements cannot be made or the pipeline does not start.
    static std::shared_ptr<GstOutput> create(const std::optional<QString>& deviceId, const char* probeName);
    ~GstOutput();

    // Mixes a source element (taken over) into the output; false when it cannot be linked.
    bool addSource(GstElement* source);
    void removeSource(GstElement* source);
    // A sink for one remote sound, mixed in here; it keeps the output alive while it plays. Moving
    // it to a device moves the whole output, which every remote sound shares.
    std::unique_ptr<voice::PlaybackSink> openPlayback();
    // Moves the output to the device (null: the system default). The sound pauses for a moment.
    void setOutputDevice(const std::optional<QString>& deviceId);
    std::optional<QString> outputDevice() const { return m_device; }
    // Where the mixer is in its output (running time), or none before it plays. Any thread.
    GstClockTime mixPosition() const;

private:
    GstOutput() = default;
    bool build(const char* probeName);
    // Plays while there are sources, rests (ready, still connected) without. Under m_sourcesLock: a
    // remote sound's sink may go on a receiving thread while another opens on the GUI thread.
    void follow();

    GstRef<GstElement> m_pipeline;
    GstElement* m_mixer = nullptr;
    GstElement* m_sink = nullptr;
    std::optional<QString> m_device;
    std::mutex m_sourcesLock;
    int m_sources = 0;
};

} // namespace vemra::client::media
