/*
 * Runs delayed calls on one QTimer each, kept by id until they fire or are cancelled, and builds
 * on that a restartable timer whose repeats are a chain of single calls.
 */
#include "voice/voice_clock.h"

#include <QTimer>

namespace vemra::client::voice {

QtVoiceClock::QtVoiceClock()
{
    m_elapsed.start();
}

QtVoiceClock::~QtVoiceClock()
{
    qDeleteAll(m_pending);
}

VoiceClock::Id QtVoiceClock::callAfter(qint64 delayMs, std::function<void()> fn)
{
    const Id id = ++m_next;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, fn = std::move(fn)] {
        // The entry leaves the table before `fn` runs, so a cancel() from inside finds nothing;
        // deleteLater() is needed because this timer is still emitting.
        QTimer* done = m_pending.take(id);
        if (done)
            done->deleteLater();
        fn();
    });
    m_pending.insert(id, timer);
    timer->start(int(std::max<qint64>(0, delayMs)));
    return id;
}

void QtVoiceClock::cancel(Id id)
{
    if (QTimer* timer = m_pending.take(id))
        delete timer;
}

void ClockTimer::start(qint64 delayMs, std::function<void()> fn, bool repeat)
{
    stop();
    m_delay = delayMs;
    m_repeat = repeat;
    m_fn = std::move(fn);
    arm();
}

void ClockTimer::arm()
{
    m_id = m_clock.callAfter(m_delay, [this] {
        m_id = 0;
        // The call may stop or restart this timer; a repeat is armed before it so that it can.
        if (m_repeat)
            arm();
        // Calls a copy, since start() inside the call replaces m_fn.
        std::function<void()> fn = m_fn;
        fn();
    });
}

void ClockTimer::stop()
{
    if (m_id != 0)
        m_clock.cancel(std::exchange(m_id, 0));
}

} // namespace vemra::client::voice
