#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <atomic>

namespace vemra::bench {

// Reads a sink's monitor of a PulseAudio server in 5 ms pieces on a thread of its own and notes, on
// `clock`, when the first piece with a sample above `threshold` ends. Reset loudAtNs to 0 to watch for
// the next one. The time is taken after the piece is read, so it is an upper bound by the piece.
class MonitorWatch : public QThread {
public:
    MonitorWatch(QString server, QString monitor, int threshold)
        : m_server(std::move(server))
        , m_monitor(std::move(monitor))
        , m_threshold(threshold)
    {
        clock.start();
    }
    QElapsedTimer clock;
    std::atomic<qint64> loudAtNs { 0 };
    std::atomic<bool> stop { false };
    std::atomic<bool> ready { false };

protected:
    void run() override;

private:
    QString m_server;
    QString m_monitor;
    int m_threshold;
};

} // namespace vemra::bench
