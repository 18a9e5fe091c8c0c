#pragma once

#include "sound/cue_output.h"
#include "sound/cue_synth.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace vemra::client::sound {

// Plays the client's cues: each rendered once, on first use, and handed to the output, which is
// made by the first cue (none is made before; without one every cue is silent and the loops do not
// start). The ring and ringback loops play their pattern at once and again every interval until
// stopped; starting a running loop starts it over. Whether a cue should sound at all (the user's
// sound switch) is the caller's decision. GUI thread only.
class CuePlayer : public QObject {
    Q_OBJECT
public:
    using OutputFactory = std::function<std::unique_ptr<CueOutput>()>;

    struct Timing {
        std::chrono::milliseconds ringInterval { 1600 };
        std::chrono::milliseconds ringbackInterval { 1700 };
    };

    explicit CuePlayer(OutputFactory makeOutput, QObject* parent = nullptr);
    ~CuePlayer() override;

    void setTiming(Timing timing);

    void play(Cue cue);
    void startRingLoop();
    void stopRingLoop();
    void startRingbackLoop();
    void stopRingbackLoop();
    bool ringLoopRunning() const { return m_ring.isActive(); }
    bool ringbackLoopRunning() const { return m_ringback.isActive(); }

private:
    CueOutput* output();
    void startLoop(QTimer& loop, Cue pattern);

    OutputFactory m_makeOutput;
    bool m_outputTried = false;
    std::unique_ptr<CueOutput> m_output;
    QHash<int, std::shared_ptr<const QByteArray>> m_rendered;
    QTimer m_ring;
    QTimer m_ringback;
};

} // namespace vemra::client::sound
