#pragma once

// The signalling connection to a media server: protobuf messages over a WebSocket at the server's
// "/rtc", authorised by the room's access token. Requests go out as SignalRequest, everything the
// server says comes back as one SignalResponse signal; the first is the join answer. A refused
// connection is asked about at "/rtc/validate" so that the reason can be told.

#include "livekit_signal.pb.h"

#include <QObject>
#include <QUrl>
#include <QWebSocket>

namespace vemra::client::livekit {

class SignalClient final : public QObject {
    Q_OBJECT
public:
    explicit SignalClient(QObject* parent = nullptr);
    ~SignalClient() override;

    // The signalling address of a media server given as "ws(s)://host[:port][/path]" (an http(s)
    // address is taken as its WebSocket form), with the token and the client's options.
    static QUrl signalUrl(const QUrl& serverUrl, const QString& token);

    void open(const QUrl& serverUrl, const QString& token);
    void close();
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    // False when the connection is not open (the request is dropped).
    bool send(const ::livekit::SignalRequest& request);

Q_SIGNALS:
    void received(const ::livekit::SignalResponse& response);
    // The connection could not be made, or closed; `reason` says why when it is known.
    void closed(const QString& reason);

private:
    void onBinary(const QByteArray& frame);
    void onDisconnected();
    void explainRefusal();

    QWebSocket m_socket;
    QUrl m_serverUrl;
    QString m_token;
    bool m_opened = false;
    bool m_closing = false;
};

} // namespace vemra::client::livekit
