#pragma once

// A server the tests start as a child process: started, then awaited until its standard output
// prints its readiness line; ended (terminate, then kill) by the one who started it.

#include <QProcess>
#include <QString>

namespace vemra::testing {

// Starts `program` and waits up to 20 s for a line of standard output that `ready` (a regular
// expression with one capture) matches; the capture, or an empty text with `error` saying why
// (`what` names the server there).
QString startAndAwaitReady(QProcess& process, const QString& what, const QString& program, const QStringList& arguments,
    const QString& ready, QString* error);

void endChild(QProcess& process);

} // namespace vemra::testing
