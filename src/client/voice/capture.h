#pragma once

// The seams between the voice logic and the media stack: a microphone capture with its processing,
// the device lists, a playback sink and the backend that makes them. The core only ever sees these;
// the media library implements them and is loaded on the first voice use.

#include "state/records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vemra::client::voice {

// What a capture is asked for. The device is the preferred one, not a demand: when it is gone the
// system default is opened instead. A plain capture asks for nothing but sound from the default.
struct CaptureRequest {
    bool echoCancellation = true;
    bool autoGainControl = true;
    std::optional<QString> deviceId;
    bool plain = false;
    // How often the level is measured.
    std::chrono::milliseconds levelInterval { 80 };

    static CaptureRequest of(const AudioSettings& settings)
    {
        return CaptureRequest { settings.echoCancellation, settings.autoGainControl, settings.inputDeviceId, false };
    }
    static CaptureRequest plainCapture() { return CaptureRequest { false, false, std::nullopt, true }; }
};

// Why a capture could not be had: access was refused, or there is no working microphone.
enum class CaptureFailure { None, Refused, Unavailable };

// One open microphone and its processing: the gain stage, the level meter and the send switch. Its
// output is what is sent; a capture that is not sending gives silence, never nothing. Made and used
// on the GUI thread; levels arrive there.
class Capture : public QObject {
    Q_OBJECT
public:
    // Mono signed 16-bit samples at kRate, in short frames, called on the capture's media thread: a
    // sink that takes long delays the capture itself, so it only hands the frames on.
    using FrameSink = std::function<void(const QByteArray& pcm)>;
    static constexpr int kRate = 48000;

    virtual void setGain(double gain) = 0;
    virtual void setSending(bool sending) = 0;
    virtual bool isSending() const = 0;
    // Whether sound still comes in (false after stop() or once the device went away).
    virtual bool isLive() const = 0;
    // The device opened: the one asked for, or empty for the system default.
    virtual QString deviceId() const = 0;
    // Plays what is captured on the output device (the microphone test's loopback); null: the
    // system default output.
    virtual void setLoopback(bool on, const std::optional<QString>& outputDeviceId) = 0;
    virtual void setFrameSink(FrameSink sink) = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // The level of the captured sound before the send switch, after the gain: RMS in dBFS.
    void levelMeasured(double rmsDb);
    void ended();
};

struct CaptureResult {
    std::shared_ptr<Capture> capture;
    CaptureFailure failure = CaptureFailure::None;
};

struct AudioDevice {
    QString id;
    QString name;
    bool operator==(const AudioDevice&) const = default;
};

// The sound devices present now; changed() after any device comes or goes.
class AudioDeviceList : public QObject {
    Q_OBJECT
public:
    virtual QList<AudioDevice> inputs() const = 0;
    virtual QList<AudioDevice> outputs() const = 0;

Q_SIGNALS:
    void changed();
};

// Where one remote voice (or a shared screen's sound) is heard.
class PlaybackSink {
public:
    virtual ~PlaybackSink() = default;
    // Null: the system default output.
    virtual void setOutputDevice(const std::optional<QString>& deviceId) = 0;
    // Plays mono signed 16-bit samples at Capture::kRate; called on a media thread, in order.
    virtual void write(const QByteArray& pcm) = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual CaptureResult openCapture(const CaptureRequest& request) = 0;
    // Watching starts at the first call.
    virtual AudioDeviceList* devices() = 0;
    // A sink for one remote sound on the output of remote sound; null when there is none.
    virtual std::unique_ptr<PlaybackSink> openPlayback() { return nullptr; }
};

// Makes the backend on first use; null when the media stack cannot be had.
using AudioBackendFactory = std::function<std::unique_ptr<AudioBackend>()>;

} // namespace vemra::client::voice
