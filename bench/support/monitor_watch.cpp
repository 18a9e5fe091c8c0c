/*
 * Blocking PulseAudio reads pace the loop, while atomics carry its readiness, the stop request and
 * the result between threads.
 */
#include "monitor_watch.h"

#include <QByteArray>
#include <algorithm>
#include <cstdlib>
#include <pulse/simple.h>

namespace vemra::bench {

void MonitorWatch::run()
{
    constexpr int rate = 48000;
    const pa_sample_spec format { PA_SAMPLE_S16LE, uint32_t(rate), 1 };
    // 48000 / 200 = 240 mono samples of 2 bytes each, so 480 bytes hold 5 ms.
    const uint32_t piece = rate / 200 * 2;
    const pa_buffer_attr buffer { uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), piece };
    int error = 0;
    pa_simple* stream = pa_simple_new(m_server.toUtf8().constData(), "bench", PA_STREAM_RECORD,
        m_monitor.toUtf8().constData(), "watch", &format, nullptr, &buffer, &error);
    // A failed connection ends the thread with `ready` still false.
    if (!stream)
        return;
    ready = true;
    QByteArray samples(int(piece), Qt::Uninitialized);
    while (!stop) {
        if (pa_simple_read(stream, samples.data(), size_t(samples.size()), &error) < 0)
            break;
        const auto* s = reinterpret_cast<const qint16*>(samples.constData());
        const bool loud
            = std::any_of(s, s + samples.size() / 2, [this](qint16 v) { return std::abs(int(v)) > m_threshold; });
        // Later loud pieces leave the first time in place until it is reset to 0.
        if (loud && loudAtNs == 0)
            loudAtNs = clock.nsecsElapsed();
    }
    pa_simple_free(stream);
}

} // namespace vemra::bench
