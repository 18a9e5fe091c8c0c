#pragma once

// The voice room's own realtime connection to the service: one WebSocket of JSON objects, opened
// once and never reopened by itself (the session decides when to open another). Frames that are
// not JSON objects, or larger than the cap, are dropped. No keep-alive: the service's own is enough.

#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

class QWebSocket;

namespace vemra::client::voice {

class VoiceSocket : public QObject {
    Q_OBJECT
public:
    enum class State { Connecting, Open, Closing, Closed };
    ~VoiceSocket() override = default;

    virtual void open(const QUrl& url) = 0;
    // Closes without further signals.
    virtual void close() = 0;
    virtual State state() const = 0;
    bool isOpen() const { return state() == State::Open; }
    // False when not open or the write failed.
    virtual bool send(const QJsonObject& message) = 0;

Q_SIGNALS:
    void opened();
    // An open or opening socket ended (not after close()).
    void closed();
    void messageReceived(const QJsonObject& message);
    void errorOccurred(const QString& text);
};

using VoiceSocketFactory = std::function<std::unique_ptr<VoiceSocket>()>;

class WebVoiceSocket final : public VoiceSocket {
    Q_OBJECT
public:
    WebVoiceSocket();
    ~WebVoiceSocket() override;
    void open(const QUrl& url) override;
    void close() override;
    State state() const override { return m_state; }
    bool send(const QJsonObject& message) override;

private:
    void onText(const QString& text);
    void onDisconnected();

    std::unique_ptr<QWebSocket> m_socket;
    State m_state = State::Closed;
};

} // namespace vemra::client::voice
