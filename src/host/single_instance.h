#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;

namespace vemra::host {

// One running client per data folder. The first start holds a lock file in the data folder and
// listens on a local socket; a later start finds the lock taken, hands its argument list and
// working directory to the running process over that socket, and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands this start over when a running instance answers on its socket right away. Asked
    // before claim(): a running instance is trusted by its answer, not only by its lock file.
    bool handOverToRunning(const QStringList& arguments, const QString& workingDirectory);

    enum class Claim {
        Claimed, // this process is now the running instance (and listens for later starts)
        Held, // another process holds the lock
        Unwritable, // the lock file cannot be written (a full disk, no right): nobody holds it
    };
    Claim claim();
    // Listens for later starts without the lock (which could not be written).
    void listenWithoutLock();

    // Sends this start's arguments to the running instance; false when none answered in time.
    bool handOver(const QStringList& arguments, const QString& workingDirectory, int timeoutMs = 5000);

Q_SIGNALS:
    void secondStart(const QStringList& arguments, const QString& workingDirectory);

private:
    void onConnection();
    bool send(const QStringList& arguments, const QString& workingDirectory, int timeoutMs, bool retry);

    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace vemra::host
