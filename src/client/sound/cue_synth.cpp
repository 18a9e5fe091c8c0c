/*
 * Computes the cues as samples: tonesOf gives a cue's list of tones, and renderTones adds them
 * into one buffer of doubles, then scales and clips that to 16-bit values. Each sample of a tone
 * is its envelope times its wave at a running phase, and ramp() shapes both the loudness and the
 * pitch glide. Tone times are in seconds, with offsets counted from the start of the cue.
 */
#include "sound/cue_synth.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemra::client::sound {

namespace {

constexpr double kFloor = 0.0001; // the envelope's silence: exponential ramps cannot reach 0
constexpr double kAttack = 0.015;

// The exponential ramp from `from` at 0 to `to` at `span`, read at `t`.
double ramp(double from, double to, double t, double span)
{
    // Equal times multiply by equal factors, so halfway lies the geometric mean: from 440 to 560
    // that is about 496, not 500. Both ends must be above zero; past the span the clamp holds the
    // end value.
    return from * std::pow(to / from, std::clamp(t / span, 0.0, 1.0));
}

double envelope(const Tone& tone, double t)
{
    if (t < kAttack)
        return ramp(kFloor, tone.peak, t, kAttack);
    if (t < tone.duration)
        return ramp(tone.peak, kFloor, t - kAttack, tone.duration - kAttack);
    return kFloor;
}

double waveAt(Wave wave, double phase)
{
    const double s = std::sin(phase);
    // asin undoes the sine only within a quarter turn either side of zero, which folds the phase
    // into straight slopes between -pi/2 and pi/2; the factor 2/pi brings the peaks to 1.
    return wave == Wave::Sine ? s : (2.0 / std::numbers::pi) * std::asin(s);
}

Tone tone(double frequency, double offset, double duration, double peak, double glideTo = 0, Wave wave = Wave::Sine)
{
    return Tone { frequency, offset, duration, wave, peak, glideTo };
}

} // namespace

const QList<Tone>& tonesOf(Cue cue)
{
    static const QList<Tone> message { tone(880, 0, 0.09, 0.35), tone(1320, 0.09, 0.12, 0.30) };
    static const QList<Tone> userJoined { tone(392, 0, 0.07, 0.32, 520), tone(620, 0.09, 0.10, 0.28, 830) };
    static const QList<Tone> userLeft { tone(620, 0, 0.07, 0.30, 470), tone(392, 0.09, 0.12, 0.26, 290) };
    static const QList<Tone> mute { tone(660, 0, 0.08, 0.30, 560), tone(440, 0.09, 0.11, 0.28, 360) };
    static const QList<Tone> unmute { tone(440, 0, 0.08, 0.30, 560), tone(660, 0.09, 0.11, 0.28, 780) };
    static const QList<Tone> deafen { tone(780, 0, 0.08, 0.30, 640), tone(520, 0.09, 0.11, 0.28, 400) };
    static const QList<Tone> undeafen { tone(520, 0, 0.08, 0.30, 640), tone(780, 0.09, 0.11, 0.28, 900) };
    static const QList<Tone> shareStart { tone(587, 0, 0.09, 0.26, 740, Wave::Triangle),
        tone(880, 0.10, 0.14, 0.24, 0, Wave::Triangle) };
    static const QList<Tone> shareStop { tone(880, 0, 0.09, 0.24, 700, Wave::Triangle),
        tone(587, 0.10, 0.14, 0.22, 0, Wave::Triangle) };
    static const QList<Tone> leave { tone(760, 0, 0.10, 0.30), tone(560, 0.11, 0.12, 0.27),
        tone(380, 0.24, 0.16, 0.24) };
    static const QList<Tone> connected { tone(523, 0, 0.10, 0.35), tone(784, 0.12, 0.16, 0.35) };
    // The last note ends at 0.72 + 0.42 = 1.14 s, so it has faded before the ring loop repeats at
    // its default 1.6 s.
    static const QList<Tone> ring { tone(660, 0, 0.18, 0.40), tone(660, 0.22, 0.18, 0.40), tone(660, 0.44, 0.18, 0.40),
        tone(990, 0.72, 0.42, 0.40) };
    static const QList<Tone> ringback { tone(425, 0, 0.50, 0.30) };
    switch (cue) {
    case Cue::Message:
        return message;
    case Cue::UserJoined:
        return userJoined;
    case Cue::UserLeft:
        return userLeft;
    case Cue::Mute:
        return mute;
    case Cue::Unmute:
        return unmute;
    case Cue::Deafen:
        return deafen;
    case Cue::Undeafen:
        return undeafen;
    case Cue::ScreenShareStart:
        return shareStart;
    case Cue::ScreenShareStop:
        return shareStop;
    case Cue::LeaveVoice:
        return leave;
    case Cue::CallConnected:
        return connected;
    case Cue::RingPattern:
        return ring;
    case Cue::RingbackPattern:
        return ringback;
    }
    return message;
}

QByteArray renderTones(const QList<Tone>& tones, int sampleRate)
{
    double end = 0;
    for (const Tone& t : tones)
        end = std::max(end, t.offset + t.duration + kToneTail);
    // A hair under: the sum of the tone's times is not exact in binary.
    const qsizetype frames = qsizetype(std::ceil(end * sampleRate - 1e-6));
    std::vector<double> mix(size_t(frames), 0.0);

    for (const Tone& t : tones) {
        const qsizetype first = qsizetype(std::llround(t.offset * sampleRate));
        const qsizetype count = qsizetype(std::ceil((t.duration + kToneTail) * sampleRate));
        double phase = 0;
        // The tone's length is rounded up separately from the total, so the second test keeps a
        // tone from writing past the buffer.
        for (qsizetype i = 0; i < count && first + i < frames; ++i) {
            const double at = double(i) / sampleRate;
            mix[size_t(first + i)] += envelope(t, at) * waveAt(t.wave, phase);
            const double frequency
                = t.glideTo > 0 ? ramp(t.frequency, t.glideTo, std::min(at, t.duration), t.duration) : t.frequency;
            // Advancing the phase by each sample's own frequency keeps the wave unbroken while the
            // pitch glides; fmod keeps the number small, so precision does not fall off in long
            // tones.
            phase = std::fmod(phase + 2.0 * std::numbers::pi * frequency / sampleRate, 2.0 * std::numbers::pi);
        }
    }

    QByteArray pcm(frames * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(pcm.data());
    for (qsizetype i = 0; i < frames; ++i) {
        // Overlapping tones add up and may pass full scale, and without the clamp the result might
        // not fit in qint16. The limits become 32767 and -32767.
        const double v = std::clamp(kCueMasterGain * mix[size_t(i)], -1.0, 1.0);
        qToLittleEndian<qint16>(qint16(std::lround(v * 32767.0)), out + 2 * i);
    }
    return pcm;
}

} // namespace vemra::client::sound
