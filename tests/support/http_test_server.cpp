/*
 * Accepts loopback connections, collects bytes per socket until a whole request is there, records
 * it and plays back the response scripted for its path. Everything is driven by socket signals, so
 * the event loop of the server's thread must run for a request to be answered. A response may also
 * be delayed, withheld or replaced by a dropped connection.
 */
#include "http_test_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace vemra::client::net::test {

HttpTestServer::HttpTestServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpTestServer::onConnection);
}

HttpTestServer::~HttpTestServer() = default;

bool HttpTestServer::start(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 HttpTestServer::port() const
{
    return m_server->serverPort();
}

QString HttpTestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QList<RecordedRequest> HttpTestServer::requestsTo(const QByteArray& path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest& request : m_requests) {
        if (request.path() == path)
            out.append(request);
    }
    return out;
}

QString HttpTestServer::refusingBaseUrl()
{
    QTcpServer probe;
    // Binding to port 0 finds a free port; closing the probe again leaves nobody listening there.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void HttpTestServer::onConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpTestServer::onReadable(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The body may come in later reads: with the headers ending at offset 80 and a length of 10,
    // nothing happens until 94 bytes are buffered.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();

    m_requests.append(request);
    // The response is picked before the signal goes out, so a slot that changes the script affects
    // later requests only, while the current one is already recorded.
    const Scripted response = m_routes.value(request.path(), m_fallback);
    Q_EMIT received();
    if (response.hang)
        return;
    if (response.drop) {
        // Aborting can run the disconnected handler at once, which removes this socket's buffer
        // entry; the buffer reference must not be used afterwards.
        socket->abort();
        return;
    }
    if (response.delayMs > 0) {
        // The client may hang up during the delay and the socket be deleted; the guarded pointer
        // then turns null and no answer is written.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.delayMs, this, [this, guard, response] {
            if (guard)
                answer(guard, response);
        });
        return;
    }
    answer(socket, response);
}

void HttpTestServer::answer(QTcpSocket* socket, const Scripted& response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + response.body);
    socket->disconnectFromHost();
}

} // namespace vemra::client::net::test
