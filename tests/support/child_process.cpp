/*
 * Runs a child process for a test up to its readiness line and ends it again. A failed start or a
 * missed readiness line gives an empty text, which callers take as failure.
 */
#include "child_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace vemra::testing {

QString startAndAwaitReady(QProcess& process, const QString& what, const QString& program, const QStringList& arguments,
    const QString& ready, QString* error)
{
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        if (error)
            *error = what + QStringLiteral(" did not start: ") + process.errorString();
        return {};
    }
    const QRegularExpression line(ready);
    QByteArray out;
    QDeadlineTimer deadline(20000);
    // Output is gathered across reads, so a line arriving in pieces still matches. A child that
    // exits ends the wait early, not after the full 20 s.
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
        const auto match = line.match(QString::fromUtf8(out));
        if (match.hasMatch())
            return match.captured(1);
    }
    if (error)
        *error = what + QStringLiteral(" did not get ready: ") + QString::fromUtf8(process.readAllStandardError());
    endChild(process);
    return {};
}

void endChild(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace vemra::testing
