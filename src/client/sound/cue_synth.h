#pragma once

// The client plays no sound files: every cue is a few short tones synthesised here into mono 16-bit
// PCM. A tone rises from silence to its peak in 15 ms and falls back exponentially by the end of its
// duration; its pitch may glide exponentially to a target over the same time. The cue table gives
// every cue's tones; the whole mix goes through a master gain of 0.5.

#include <QByteArray>
#include <QList>

namespace vemra::client::sound {

enum class Wave { Sine, Triangle };

struct Tone {
    double frequency = 0; // Hz
    double offset = 0; // s from the cue's start
    double duration = 0; // s
    Wave wave = Wave::Sine;
    double peak = 0.5;
    double glideTo = 0; // Hz reached at the end of the duration; 0 for none
};

enum class Cue {
    Message,
    UserJoined,
    UserLeft,
    Mute,
    Unmute,
    Deafen,
    Undeafen,
    ScreenShareStart,
    ScreenShareStop,
    LeaveVoice,
    CallConnected,
    RingPattern,
    RingbackPattern,
};

constexpr int kCueSampleRate = 48000;
constexpr double kCueMasterGain = 0.5;
// How long a tone's oscillator runs on after its duration (at the envelope's floor).
constexpr double kToneTail = 0.05;

const QList<Tone>& tonesOf(Cue cue);

// The tones mixed into signed 16-bit little-endian mono samples at `sampleRate`, from the cue's
// start to the end of its last tone's tail.
QByteArray renderTones(const QList<Tone>& tones, int sampleRate = kCueSampleRate);

} // namespace vemra::client::sound
