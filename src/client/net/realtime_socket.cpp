#include "net/realtime_socket.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QWebSocket>

namespace vemra::client::net {

namespace {

// The largest message a node may send: far above any real frame (a history page of full-length
// messages), low enough that a hostile node cannot make the client hold an unbounded text.
constexpr qint64 kMaxIncomingMessageBytes = 8 * 1024 * 1024;

} // namespace

RealtimeSocket::RealtimeSocket(UrlSource url, QObject* parent)
    : QObject(parent)
    , m_url(std::move(url))
{
    m_clock.start();
    m_lastHeardAt = now();
    m_keepalive.setInterval(m_timing.keepalive);
    connect(&m_keepalive, &QTimer::timeout, this, &RealtimeSocket::keepaliveTick);
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(m_timing.reconnectDelay);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeSocket::open);
}

RealtimeSocket::~RealtimeSocket()
{
    m_keepalive.stop();
    m_reconnect.stop();
    if (QWebSocket* socket = std::exchange(m_socket, nullptr))
        discard(socket);
}

void RealtimeSocket::setTiming(Timing timing)
{
    m_timing = timing;
    m_keepalive.setInterval(timing.keepalive);
    m_reconnect.setInterval(timing.reconnectDelay);
}

void RealtimeSocket::start()
{
    m_running = true;
    open();
    m_keepalive.start();
}

void RealtimeSocket::stop()
{
    m_running = false;
    m_keepalive.stop();
    m_reconnect.stop();
    if (QWebSocket* socket = std::exchange(m_socket, nullptr))
        discard(socket);
}

bool RealtimeSocket::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void RealtimeSocket::open()
{
    if (!m_running)
        return;
    if (m_socket
        && (m_socket->state() == QAbstractSocket::ConnectedState
            || m_socket->state() == QAbstractSocket::ConnectingState
            || m_socket->state() == QAbstractSocket::HostLookupState))
        return;
    if (m_socket)
        discard(std::exchange(m_socket, nullptr));
    const QUrl url = m_url ? m_url() : QUrl();
    if (url.isEmpty()) {
        m_reconnect.start();
        return;
    }

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    m_lastHeardAt = now();
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageBytes);
    connect(socket, &QWebSocket::connected, this, [this, socket] { onOpened(socket); });
    // An opening that fails (a refused connection, an HTTP error answering the upgrade) says so only
    // as an error and may leave the socket neither open nor closed: it is given up like a closed one.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, socket](QAbstractSocket::SocketError) {
            if (socket->state() != QAbstractSocket::ConnectedState)
                onClosed(socket);
        });
    connect(socket, &QWebSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onClosed(socket);
    });
    connect(
        socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) { onText(socket, text); });
    socket->open(url);
}

void RealtimeSocket::discard(QWebSocket* socket)
{
    // Nothing of a replaced socket may reach this object any more, its close included.
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
}

void RealtimeSocket::onOpened(QWebSocket* socket)
{
    if (socket != m_socket)
        return;
    if (m_greeting)
        send(m_greeting());
    Q_EMIT opened();
}

void RealtimeSocket::onClosed(QWebSocket* socket)
{
    if (socket != m_socket)
        return;
    m_socket = nullptr;
    discard(socket);
    m_reconnect.start();
    Q_EMIT closed();
}

void RealtimeSocket::onText(QWebSocket* socket, const QString& text)
{
    if (socket != m_socket)
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    Q_EMIT messageReceived(document.object());
}

bool RealtimeSocket::send(const QJsonObject& message)
{
    if (!isOpen())
        return false;
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    return m_socket->sendTextMessage(text) == text.toUtf8().size();
}

void RealtimeSocket::noteAlive()
{
    m_lastHeardAt = now();
}

void RealtimeSocket::keepaliveTick()
{
    if (!isOpen())
        return;
    if (now() - m_lastHeardAt > m_timing.silenceLimit.count()) {
        // A close like any other: the reopening follows after the usual pause.
        m_socket->close();
        return;
    }
    if (!m_ping.isEmpty())
        send(m_ping);
    Q_EMIT keptAlive();
}

} // namespace vemra::client::net
