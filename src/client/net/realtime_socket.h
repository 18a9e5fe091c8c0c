#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>

class QWebSocket;

namespace vemra::client::net {

// One realtime connection that stays open: a WebSocket of JSON objects to an address asked for at
// every opening, greeted with a first message, kept alive with a ping and reopened after a fixed
// pause whenever it closes or cannot be opened, until it is closed from this side.
//
// The peer's answers to the ping are reported with noteAlive(); a socket silent for longer than the
// silence limit is closed (and so reopened). Incoming messages are capped in size (a larger one
// closes the socket); frames that are not JSON objects are dropped. The close of a socket that was
// already replaced is ignored. Knows nothing of what the messages mean: the main realtime session
// and the voice room each run one. Everything runs on the GUI thread.
class RealtimeSocket : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds keepalive { 25000 };
        std::chrono::milliseconds silenceLimit { 60000 };
        std::chrono::milliseconds reconnectDelay { 2500 };
    };
    using UrlSource = std::function<QUrl()>;
    using Greeting = std::function<QJsonObject()>;

    // `url` answers the address for each opening; an empty one leaves the socket closed until the
    // next attempt.
    explicit RealtimeSocket(UrlSource url, QObject* parent = nullptr);
    ~RealtimeSocket() override;

    void setTiming(Timing timing);
    Timing timing() const { return m_timing; }
    // The first message on every opened socket (an identification); none when unset.
    void setGreeting(Greeting greeting) { m_greeting = std::move(greeting); }
    // What the keepalive sends; nothing is sent when empty.
    void setPing(QJsonObject ping) { m_ping = std::move(ping); }

    // Opens now and keeps the connection open from then on.
    void start();
    // Closes without reopening (and without `closed`: that reports a close this side did not ask for).
    void stop();
    bool isRunning() const { return m_running; }
    bool isOpen() const;

    // Writes one message on the open socket; false when there is none or the write failed.
    bool send(const QJsonObject& message);
    // The peer answered: the silence limit counts from now.
    void noteAlive();

Q_SIGNALS:
    void opened();
    // The open socket closed or could not be opened; it is reopened after the pause.
    void closed();
    void messageReceived(const QJsonObject& message);
    // A keepalive tick passed on an open socket (after its ping was sent).
    void keptAlive();

private:
    void open();
    void onOpened(QWebSocket* socket);
    void onClosed(QWebSocket* socket);
    void onText(QWebSocket* socket, const QString& text);
    void keepaliveTick();
    void discard(QWebSocket* socket);
    qint64 now() const { return m_clock.elapsed(); }

    UrlSource m_url;
    Greeting m_greeting;
    QJsonObject m_ping;
    Timing m_timing;
    QWebSocket* m_socket = nullptr;
    QElapsedTimer m_clock; // monotonic: the silence limit must not follow wall-clock jumps
    qint64 m_lastHeardAt = 0;
    QTimer m_keepalive;
    QTimer m_reconnect;
    bool m_running = false;
};

} // namespace vemra::client::net
