/*
 * Turns a cue into sound: play() obtains the output, renders the cue's tones unless m_rendered
 * already holds them, and passes the shared samples on. The two loops are repeating timers that
 * call play() with their pattern, so they use the same cache and output.
 */
#include "sound/cue_player.h"

namespace vemra::client::sound {

CuePlayer::CuePlayer(OutputFactory makeOutput, QObject* parent)
    : QObject(parent)
    , m_makeOutput(std::move(makeOutput))
{
    setTiming({});
    connect(&m_ring, &QTimer::timeout, this, [this] { play(Cue::RingPattern); });
    connect(&m_ringback, &QTimer::timeout, this, [this] { play(Cue::RingbackPattern); });
}

CuePlayer::~CuePlayer() = default;

void CuePlayer::setTiming(Timing timing)
{
    m_ring.setInterval(timing.ringInterval);
    m_ringback.setInterval(timing.ringbackInterval);
}

CueOutput* CuePlayer::output()
{
    // The flag, not the pointer, records the attempt, so a factory that gave nothing is not asked
    // again.
    if (!m_outputTried) {
        m_outputTried = true;
        if (m_makeOutput)
            m_output = m_makeOutput();
    }
    return m_output.get();
}

void CuePlayer::play(Cue cue)
{
    CueOutput* out = output();
    if (!out)
        return;
    std::shared_ptr<const QByteArray>& pcm = m_rendered[int(cue)];
    if (!pcm)
        pcm = std::make_shared<const QByteArray>(renderTones(tonesOf(cue)));
    out->play(pcm);
}

void CuePlayer::startLoop(QTimer& loop, Cue pattern)
{
    loop.stop();
    if (!output())
        return;
    // The timer first fires one interval after it starts, so the first round is played here.
    play(pattern);
    loop.start();
}

void CuePlayer::startRingLoop()
{
    startLoop(m_ring, Cue::RingPattern);
}

void CuePlayer::stopRingLoop()
{
    m_ring.stop();
}

void CuePlayer::startRingbackLoop()
{
    startLoop(m_ringback, Cue::RingbackPattern);
}

void CuePlayer::stopRingbackLoop()
{
    m_ringback.stop();
}

} // namespace vemra::client::sound
