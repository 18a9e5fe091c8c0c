#include "net/gateway.h"

#include "net/gateway_outbound.h"
#include "net/node_list.h"
#include "state/app_store.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>
#include <QWebSocket>

namespace vemra::client::net {

namespace {

// The largest message a node may send: far above any real frame (a history page of full-length
// messages), low enough that a hostile node cannot make the client hold an unbounded text.
constexpr qint64 kMaxIncomingMessageBytes = 8 * 1024 * 1024;

} // namespace

std::optional<qint64> eventCursorOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // A double at or above 2^63 (or a NaN) has no qint64 value: converting it would be undefined.
    constexpr double limit = 9223372036854775808.0;
    if (!(number > 0 && number < limit))
        return std::nullopt;
    return static_cast<qint64>(number);
}

Gateway::Gateway(AppStore* store, NodeList* nodes, TokenSource tokenSource, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_nodes(nodes)
    , m_tokenSource(std::move(tokenSource))
{
    m_clock.start();
    m_lastPongAt = now();
    m_keepalive.setInterval(m_timing.keepalive);
    connect(&m_keepalive, &QTimer::timeout, this, &Gateway::keepaliveTick);
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(m_timing.reconnectDelay);
    connect(&m_reconnect, &QTimer::timeout, this, &Gateway::open);
}

Gateway::~Gateway()
{
    if (m_unsubscribeNodes)
        m_unsubscribeNodes();
    // The store outlives the gateway: take the send function out before it would dangle.
    m_keepalive.stop();
    m_reconnect.stop();
    if (m_socket) {
        QWebSocket* socket = std::exchange(m_socket, nullptr);
        discardSocket(socket);
        m_store->setSendWsMessage(nullptr);
    }
}

void Gateway::setTiming(Timing timing)
{
    m_timing = timing;
    m_keepalive.setInterval(timing.keepalive);
    m_reconnect.setInterval(timing.reconnectDelay);
}

void Gateway::setReadSync(Action syncReadsFromServer, Action syncUnreadFromServer)
{
    m_syncReadsFromServer = std::move(syncReadsFromServer);
    m_syncUnreadFromServer = std::move(syncUnreadFromServer);
}

void Gateway::run()
{
    if (m_running)
        return;
    m_running = true;
    connect(m_store, &AppStore::changed, this, &Gateway::onStoreChanged);
    if (m_nodes) {
        m_unsubscribeNodes = m_nodes->onNodesChanged([this] {
            stop();
            start();
        });
    }
    start();
}

void Gateway::onStoreChanged(const AppState& old, const AppState& now)
{
    // Identity, not value: every replacement of the record restarts the connection.
    if (old.currentUser == now.currentUser)
        return;
    stop();
    start();
}

void Gateway::start()
{
    if (!m_store->state().currentUser)
        return;
    open();
    m_keepalive.start();
}

void Gateway::stop()
{
    m_keepalive.stop();
    m_reconnect.stop();
    if (QWebSocket* socket = std::exchange(m_socket, nullptr)) {
        discardSocket(socket);
        m_store->setSendWsMessage(nullptr);
    }
    if (!m_store->state().currentUser)
        m_resyncCursor = 0;
}

bool Gateway::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void Gateway::open()
{
    if (m_socket
        && (m_socket->state() == QAbstractSocket::ConnectedState
            || m_socket->state() == QAbstractSocket::ConnectingState
            || m_socket->state() == QAbstractSocket::HostLookupState))
        return;
    if (!m_nodes)
        return;
    if (m_socket)
        discardSocket(std::exchange(m_socket, nullptr));

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    m_lastPongAt = now();
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageBytes);
    connect(socket, &QWebSocket::connected, this, [this, socket] { onSocketOpened(socket); });
    // An opening that fails (a refused connection, an HTTP error answering the upgrade) says so only
    // as an error and may leave the socket neither open nor closed: it is given up like a closed one.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, socket](QAbstractSocket::SocketError) {
            if (socket->state() != QAbstractSocket::ConnectedState)
                onSocketClosed(socket);
        });
    connect(socket, &QWebSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onSocketClosed(socket);
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
        [this, socket](const QString& text) { onTextFrame(socket, text); });
    socket->open(QUrl(m_nodes->gatewayUrl()));
}

void Gateway::discardSocket(QWebSocket* socket)
{
    // Nothing of a replaced socket may reach this object any more, its close included.
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
}

void Gateway::onSocketOpened(QWebSocket* socket)
{
    if (socket != m_socket)
        return;
    const QString token = m_tokenSource ? m_tokenSource() : QString();
    sendDirect(outbound::identify(token.isEmpty() ? std::nullopt : std::optional<QString>(token)));
    QPointer<Gateway> self(this);
    m_store->setSendWsMessage([self](const QJsonObject& message) { return self && self->sendDirect(message); });
    Q_EMIT opened();
}

void Gateway::onSocketClosed(QWebSocket* socket)
{
    if (socket != m_socket)
        return;
    m_socket = nullptr;
    discardSocket(socket);
    m_store->setSendWsMessage(nullptr);
    m_reconnect.start();
    Q_EMIT closed();
}

void Gateway::onTextFrame(QWebSocket* socket, const QString& text)
{
    if (socket != m_socket)
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject message = document.object();
    if (const auto cursor = eventCursorOf(message.value(QLatin1String("ev_id"))); cursor && *cursor > m_resyncCursor)
        m_resyncCursor = *cursor;
    if (m_frameHandler)
        m_frameHandler(message);
}

bool Gateway::sendDirect(const QJsonObject& message)
{
    if (!isOpen())
        return false;
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    return m_socket->sendTextMessage(text) == text.toUtf8().size();
}

void Gateway::announcePresence(bool direct)
{
    const AppState& state = m_store->state();
    const QJsonObject messages[] = {
        outbound::setStatus(state.myStatus, !state.showCallButton),
        outbound::setActivity(state.myActivity),
        outbound::setCustomStatus(state.myCustomStatus),
    };
    for (const QJsonObject& message : messages) {
        if (direct)
            sendDirect(message);
        else
            m_store->sendWsMessage(message);
    }
}

void Gateway::onIdentified()
{
    if (!isOpen())
        return;
    announcePresence(false);
    if (m_syncReadsFromServer)
        m_syncReadsFromServer();

    std::vector<outbound::ReadMark> marks;
    const auto& lastRead = *m_store->state().lastRead;
    for (auto it = lastRead.begin(); it != lastRead.end(); ++it) {
        if (it.value() > 0)
            marks.push_back({ it.key(), it.value() });
    }
    const bool sentMarks = !marks.empty() && sendDirect(outbound::syncReads(marks));

    // The service counts unread messages against the marks it was just sent, so it is asked
    // only after it has had a moment to store them.
    const auto syncUnread = [this] {
        if (m_store->state().currentUser && m_syncUnreadFromServer)
            m_syncUnreadFromServer();
    };
    if (sentMarks)
        QTimer::singleShot(m_timing.readSyncPause, this, syncUnread);
    else
        syncUnread();

    if (m_resyncCursor > 0)
        sendDirect(outbound::resync(m_resyncCursor));
}

void Gateway::onPong()
{
    m_lastPongAt = now();
}

void Gateway::onResyncTooOld()
{
    Q_EMIT restartRequested();
}

void Gateway::keepaliveTick()
{
    if (!isOpen())
        return;
    if (now() - m_lastPongAt > m_timing.silenceLimit.count()) {
        // A close like any other: the reconnect follows after the usual pause.
        m_socket->close();
        return;
    }
    sendDirect(outbound::ping());
    if (!m_lastPresenceAnnounceAt || now() - *m_lastPresenceAnnounceAt > m_timing.presenceInterval.count()) {
        m_lastPresenceAnnounceAt = now();
        announcePresence(true);
    }
}

} // namespace vemra::client::net
