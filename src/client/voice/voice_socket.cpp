/*
 * Carries JSON objects as text messages over a QWebSocket that is built anew for each open() and
 * given up by close(). The socket's signals move m_state, which send() checks before it writes,
 * while incoming text must pass the size and parse checks before it is emitted. A connection that
 * ends by itself goes through onDisconnected() and emits closed().
 */
#include "voice/voice_socket.h"

#include <QJsonDocument>
#include <QWebSocket>

namespace vemra::client::voice {

namespace {
// A voice-room message is small (a user list at most); anything larger is not one of ours.
constexpr qsizetype kMaxFrameBytes = 1 << 20;
} // namespace

WebVoiceSocket::WebVoiceSocket() = default;

WebVoiceSocket::~WebVoiceSocket()
{
    close();
}

void WebVoiceSocket::open(const QUrl& url)
{
    close();
    m_socket = std::make_unique<QWebSocket>();
    m_socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    m_state = State::Connecting;
    QWebSocket* socket = m_socket.get();
    QObject::connect(socket, &QWebSocket::connected, this, [this] {
        m_state = State::Open;
        Q_EMIT opened();
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, &WebVoiceSocket::onDisconnected);
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &WebVoiceSocket::onText);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, socket](QAbstractSocket::SocketError) { Q_EMIT errorOccurred(socket->errorString()); });
    if (!url.isValid() || url.isEmpty()) {
        m_state = State::Closed;
        // Queued, so that closed() reaches the caller only after open() has returned.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT closed(); }, Qt::QueuedConnection);
        return;
    }
    socket->open(url);
}

void WebVoiceSocket::close()
{
    if (!m_socket)
        return;
    std::unique_ptr<QWebSocket> socket = std::move(m_socket);
    // Cut before closing, or the socket's own disconnected signal could still reach
    // onDisconnected().
    socket->disconnect(this);
    m_state = State::Closed;
    socket->close();
    // Deleted later, because close() may be running in a slot that this very socket called.
    socket.release()->deleteLater();
}

bool WebVoiceSocket::send(const QJsonObject& message)
{
    if (m_state != State::Open || !m_socket)
        return false;
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    // The socket answers in bytes, so the UTF-8 length is compared: "é" is one QChar but two
    // bytes.
    return m_socket->sendTextMessage(text) == text.toUtf8().size();
}

void WebVoiceSocket::onText(const QString& text)
{
    if (text.size() > kMaxFrameBytes)
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    Q_EMIT messageReceived(doc.object());
}

void WebVoiceSocket::onDisconnected()
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    Q_EMIT closed();
}

} // namespace vemra::client::voice
