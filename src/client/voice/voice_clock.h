#pragma once

// Time as the voice session sees it: a monotonic "now" and one-shot calls after a delay. The
// program runs on Qt's timers; tests run the same session on a clock they advance by hand.

#include <QElapsedTimer>
#include <QHash>
#include <functional>

class QTimer;

namespace vemra::client::voice {

class VoiceClock {
public:
    using Id = quint64;
    virtual ~VoiceClock() = default;
    virtual qint64 now() const = 0; // ms, monotonic
    // Calls `fn` once, `delayMs` from now; the answer cancels it.
    virtual Id callAfter(qint64 delayMs, std::function<void()> fn) = 0;
    // Safe for an id that already ran or was cancelled.
    virtual void cancel(Id id) = 0;
};

class QtVoiceClock final : public VoiceClock {
public:
    QtVoiceClock();
    ~QtVoiceClock() override;
    qint64 now() const override { return m_elapsed.elapsed(); }
    Id callAfter(qint64 delayMs, std::function<void()> fn) override;
    void cancel(Id id) override;

private:
    QElapsedTimer m_elapsed;
    QHash<Id, QTimer*> m_pending;
    Id m_next = 0;
};

// A timer on a VoiceClock, single-shot or repeating; stops when destroyed.
class ClockTimer {
public:
    explicit ClockTimer(VoiceClock& clock)
        : m_clock(clock)
    { }
    ~ClockTimer() { stop(); }
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    // Replaces a pending call.
    void start(qint64 delayMs, std::function<void()> fn, bool repeat = false);
    void stop();
    bool isActive() const { return m_id != 0; }

private:
    void arm();

    VoiceClock& m_clock;
    VoiceClock::Id m_id = 0;
    qint64 m_delay = 0;
    bool m_repeat = false;
    std::function<void()> m_fn;
};

} // namespace vemra::client::voice
