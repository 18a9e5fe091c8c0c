/*
 * Carries protobuf messages over one WebSocket and turns the ways it can end into a single
 * closed() signal. open() clears two flags that onDisconnected later reads: m_closing, set by a
 * wanted close, keeps it silent, and m_opened tells a lost connection from a refused one. A
 * refusal is followed by an HTTP request for its reason, so closed() then arrives later than the
 * socket's own end.
 */
#include "signal_client.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcSignal, "vemra.client.voice.signal")

namespace vemra::client::livekit {

namespace {
// The protocol revision this client speaks (two peer connections, trickle, join with the others).
constexpr int kProtocol = 9;
} // namespace

SignalClient::SignalClient(QObject* parent)
    : QObject(parent)
{
    connect(&m_socket, &QWebSocket::connected, this, [this] { m_opened = true; });
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, &SignalClient::onBinary);
    connect(&m_socket, &QWebSocket::disconnected, this, &SignalClient::onDisconnected);
}

SignalClient::~SignalClient()
{
    // Set before abort(), so that the disconnect it causes neither emits closed() nor starts a
    // validate request.
    m_closing = true;
    m_socket.abort();
}

QUrl SignalClient::signalUrl(const QUrl& serverUrl, const QString& token)
{
    QUrl url = serverUrl;
    if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    else if (url.scheme() == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("rtc"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), token);
    // LiveKitRoom sends no subscription requests, so the others' audio depends on this option.
    query.addQueryItem(QStringLiteral("auto_subscribe"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("adaptive_stream"), QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("protocol"), QString::number(kProtocol));
    query.addQueryItem(QStringLiteral("sdk"), QStringLiteral("cpp"));
    url.setQuery(query);
    return url;
}

void SignalClient::open(const QUrl& serverUrl, const QString& token)
{
    // Address and token are kept for explainRefusal, which has to ask with the same ones.
    m_serverUrl = serverUrl;
    m_token = token;
    m_opened = false;
    m_closing = false;
    m_socket.open(signalUrl(serverUrl, token));
}

void SignalClient::close()
{
    m_closing = true;
    m_socket.close();
}

bool SignalClient::send(const ::livekit::SignalRequest& request)
{
    if (!isOpen())
        return false;
    const std::string bytes = request.SerializeAsString();
    m_socket.sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
    return true;
}

void SignalClient::onBinary(const QByteArray& frame)
{
    ::livekit::SignalResponse response;
    // A frame that does not parse is dropped and the connection goes on.
    if (!response.ParseFromArray(frame.constData(), int(frame.size()))) {
        qCDebug(lcSignal) << "dropped a frame that does not parse";
        return;
    }
    Q_EMIT received(response);
}

void SignalClient::onDisconnected()
{
    // A close from this side is not reported; the caller already knows of it.
    if (m_closing)
        return;
    if (!m_opened) {
        explainRefusal();
        return;
    }
    Q_EMIT closed(m_socket.closeReason());
}

void SignalClient::explainRefusal()
{
    // The WebSocket handshake does not carry the refusal's text; the validate address does.
    QUrl url = signalUrl(m_serverUrl, m_token);
    url.setScheme(url.scheme() == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
    url.setPath(url.path() + QStringLiteral("/validate"));
    auto* network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Bounds the wait to three seconds, after which the reply finishes with an error and closed()
    // still comes.
    request.setTransferTimeout(3000);
    QNetworkReply* reply = network->get(request);
    // Taken now, because the socket's error may have changed by the time the reply finishes.
    const QString socketError = m_socket.errorString();
    connect(reply, &QNetworkReply::finished, this, [this, reply, network, socketError] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString text = QString::fromUtf8(reply->readAll()).trimmed();
        // The manager owns the reply, so deleting it later frees both.
        network->deleteLater();
        // The body counts as a reason only with an error status. Without an HTTP answer the status
        // is 0 and the socket's error is told.
        Q_EMIT closed(status >= 400 && !text.isEmpty() ? text : socketError);
    });
}

} // namespace vemra::client::livekit
