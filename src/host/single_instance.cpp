/*
 * Uses a lock file to decide which process runs and a local socket to pass later starts to it. The
 * sender writes one JSON object with "args" and "cwd" and disconnects; the disconnect marks the
 * end of the message, so no length is sent. The receiver collects bytes per connection and emits
 * secondStart() once the peer is gone. Both sides derive the same socket path from the data
 * folder.
 */
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace vemra::host {

namespace {

// Unix socket paths are short (108 bytes): name the socket by a hash of the data folder,
// in the user's private runtime folder.
QString socketPathFor(const QString& dataDir)
{
    QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtimeDir.isEmpty())
        runtimeDir = QDir::tempPath();
    // Sixteen hex digits keep the path short whatever the folder's length: under /run/user/1000 it
    // takes 14 + 7 + 16 + 5 = 42 characters. The text is hashed as given, so two spellings of one
    // folder lead to two sockets.
    const QByteArray hash = QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return runtimeDir + QStringLiteral("/vemra-") + QString::fromLatin1(hash) + QStringLiteral(".sock");
}

constexpr qint64 maxMessageBytes = 1 << 20;

} // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent)
    , m_socketPath(socketPathFor(dataDir))
    , m_lock(dataDir + QStringLiteral("/vemra.lock"))
{
    // A lock is stale only when its process is gone, never because of its age.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim()
{
    // A zero timeout means one attempt without waiting. LockFailedError says another process has
    // the lock; other errors mean that the file could not be made.
    if (!m_lock.tryLock(0))
        return m_lock.error() == QLockFile::LockFailedError ? Claim::Held : Claim::Unwritable;
    listenWithoutLock();
    return Claim::Claimed;
}

void SingleInstance::listenWithoutLock()
{
    if (m_server)
        return;
    // On Unix a crashed process leaves its socket file behind, and listen() would then fail with
    // the address in use. The access option must also be set before listen() to have an effect.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    // Without a socket later starts cannot hand over, but this process still runs as the only one.
    m_server->listen(m_socketPath);
}

bool SingleInstance::handOverToRunning(const QStringList& arguments, const QString& workingDirectory)
{
    // Without retry the loop in send() runs once, so a start with no running instance is not held
    // up by repeated attempts.
    return send(arguments, workingDirectory, 1000, false);
}

bool SingleInstance::handOver(const QStringList& arguments, const QString& workingDirectory, int timeoutMs)
{
    return send(arguments, workingDirectory, timeoutMs, true);
}

bool SingleInstance::send(const QStringList& arguments, const QString& workingDirectory, int timeoutMs, bool retry)
{
    const QByteArray message
        = QJsonDocument(QJsonObject { { QStringLiteral("args"), QJsonArray::fromStringList(arguments) },
                            { QStringLiteral("cwd"), workingDirectory } })
              .toJson(QJsonDocument::Compact);
    const QDeadlineTimer deadline(timeoutMs);
    // The floor of 1 ms gives each wait a short chance even when the deadline has just passed.
    const auto remaining = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    // The running instance may still be starting: it holds the lock before it listens.
    do {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(remaining())) {
            socket.write(message);
            socket.flush();
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(remaining()))
                ;
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            return true;
        }
        if (retry)
            QThread::msleep(50);
    } while (retry && !deadline.hasExpired());
    return false;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // deleteLater() acts when control is back in the event loop, so the second disconnected
        // handler below can still read from the socket.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > maxMessageBytes)
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            // Bytes that arrived together with the disconnect may not have been read yet. Text
            // that is not a complete JSON object parses to an empty one and is ignored.
            buffer->append(socket->readAll());
            const QJsonObject message = QJsonDocument::fromJson(*buffer).object();
            if (message.isEmpty())
                return;
            QStringList arguments;
            for (const QJsonValue& v : message.value(QLatin1String("args")).toArray())
                arguments << v.toString();
            Q_EMIT secondStart(arguments, message.value(QLatin1String("cwd")).toString());
        });
    }
}

} // namespace vemra::host
