/*
 * Accepts WebSocket clients and keeps one record for each, in the order they came, whose index is
 * the handle for sending, dropping and inspecting. Every text frame is parsed, recorded, answered
 * automatically if its type calls for it, and then passed to `onMessage`. Records stay in the list
 * after their socket closes, so indexes never shift and received frames can still be read. It all
 * runs on Qt signals, so the test has to keep the event loop turning.
 */
#pragma once

// A small gateway peer on 127.0.0.1 for tests and benchmarks: a real QWebSocketServer that
// records every connection and every JSON object it receives, answers "Identify" with
// "Identified" and "Ping" with "Pong" unless told otherwise, and can push frames or drop
// connections.

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <memory>

namespace vemra::testing {

class WsTestServer {
public:
    // Shared between the server's list and the socket's handlers. `socket` turns null by itself
    // once the socket is deleted, which is why senders test it first.
    struct Connection {
        QPointer<QWebSocket> socket;
        QList<QJsonObject> received;
        bool closed = false;

        QStringList types() const
        {
            QStringList out;
            for (const QJsonObject& m : received)
                out << m.value(QStringLiteral("type")).toString();
            return out;
        }
    };

    // Both switches are read as each message arrives, so a test can change them during a
    // connection.
    bool answerIdentify = true;
    bool answerPing = true;
    // Extra fields for the automatic "Identified" (an `ev_id`, for instance).
    QJsonObject identifiedExtra;
    // Called for every received object after it was recorded.
    std::function<void(int connection, const QJsonObject&)> onMessage;

    WsTestServer()
        : m_server(std::make_unique<QWebSocketServer>(QStringLiteral("test gateway"), QWebSocketServer::NonSecureMode))
    {
        // Port 0 lets the system pick a free port, which baseUrl() then reports, so parallel tests
        // do not compete for one.
        m_server->listen(QHostAddress::LocalHost, 0);
        QObject::connect(m_server.get(), &QWebSocketServer::newConnection, m_server.get(), [this] {
            // One signal may stand for several waiting clients, so the queue is emptied until it
            // answers null.
            while (QWebSocket* socket = m_server->nextPendingConnection())
                accept(socket);
        });
    }

    ~WsTestServer()
    {
        // abort() drops each connection at once, with no closing handshake to wait for.
        for (const auto& c : m_connections) {
            if (c->socket)
                c->socket->abort();
        }
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()); }
    // Closed connections count too: after one drop and one reconnect this is 2, while openCount()
    // is 1.
    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    Connection& connection(int i) { return *m_connections.at(i); }
    Connection& last() { return *m_connections.back(); }
    int openCount() const
    {
        int n = 0;
        for (const auto& c : m_connections)
            n += c->closed ? 0 : 1;
        return n;
    }

    // `i` must be the index of an accepted connection. If its socket is already gone, nothing is
    // sent.
    void send(int i, const QJsonObject& message)
    {
        if (QWebSocket* socket = m_connections.at(i)->socket)
            socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }
    // Sends the text as it stands, so a test can also push a frame that is not valid JSON.
    void sendRaw(int i, const QString& text)
    {
        if (QWebSocket* socket = m_connections.at(i)->socket)
            socket->sendTextMessage(text);
    }
    // Starts an orderly close. The connection still counts as open until its `disconnected` signal
    // arrives.
    void drop(int i)
    {
        if (QWebSocket* socket = m_connections.at(i)->socket)
            socket->close();
    }
    // Stops accepting new connections (existing ones stay).
    void pause() { m_server->pauseAccepting(); }
    void resume() { m_server->resumeAccepting(); }

private:
    void accept(QWebSocket* socket)
    {
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        // Taken before the record is added, so the first connection gets 0.
        const int index = static_cast<int>(m_connections.size());
        m_connections.push_back(connection);
        socket->setParent(m_server.get());
        // The handler holds the record itself, so it stays valid for as long as the socket can
        // signal.
        QObject::connect(socket, &QWebSocket::disconnected, socket, [connection] { connection->closed = true; });
        QObject::connect(
            socket, &QWebSocket::textMessageReceived, socket, [this, connection, index](const QString& text) {
                // Text that is not a JSON object becomes an empty object. It is still recorded,
                // with an empty type, and gets no automatic answer.
                const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
                connection->received << message;
                const QString type = message.value(QStringLiteral("type")).toString();
                if (type == QStringLiteral("Identify") && answerIdentify) {
                    QJsonObject identified = identifiedExtra;
                    // Inserted last, so a `type` in `identifiedExtra` is overwritten.
                    identified.insert(QStringLiteral("type"), QStringLiteral("Identified"));
                    send(index, identified);
                } else if (type == QStringLiteral("Ping") && answerPing) {
                    send(index, QJsonObject { { QStringLiteral("type"), QStringLiteral("Pong") } });
                }
                // Runs after the automatic answer, so frames sent from the callback follow
                // "Identified" or "Pong".
                if (onMessage)
                    onMessage(index, message);
            });
    }

    std::unique_ptr<QWebSocketServer> m_server;
    std::vector<std::shared_ptr<Connection>> m_connections;
};

} // namespace vemra::testing
