#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace vemra::client::net::test {

// One request as it arrived on the wire.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // the raw request target: path and query, still percent-encoded
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
};

// How the server answers a path.
struct Scripted {
    int status = 200;
    QByteArray body = QByteArrayLiteral("{}");
    int delayMs = 0;
    bool hang = false; // read the request and never answer
    bool drop = false; // read the request and close the connection without a word
    QByteArray contentType = QByteArrayLiteral("application/json");
};

// A small HTTP/1.1 server on 127.0.0.1 that records every request and answers from a script
// keyed by path (the query is ignored when matching). One request per connection.
class HttpTestServer : public QObject {
    Q_OBJECT
public:
    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    // Listens on `port`, or on a free one when 0.
    bool start(quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const;

    void on(const QByteArray& path, const Scripted& response) { m_routes.insert(path, response); }
    void setFallback(const Scripted& response) { m_fallback = response; }

    const QList<RecordedRequest>& requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QByteArray& path) const;
    void clear() { m_requests.clear(); }

    // A loopback base URL where nothing listens: connecting to it is refused.
    static QString refusingBaseUrl();

Q_SIGNALS:
    void received();

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Scripted& response);

    QTcpServer* m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QByteArray, Scripted> m_routes;
    Scripted m_fallback;
    QList<RecordedRequest> m_requests;
};

} // namespace vemra::client::net::test

Q_DECLARE_METATYPE(vemra::client::net::test::Scripted)
