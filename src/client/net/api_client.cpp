#include "net/api_client.h"

#include "net/node_list.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace vemra::client::net {

ApiResult ApiResult::success(QJsonValue value)
{
    ApiResult result;
    result.m_value = std::move(value);
    return result;
}

ApiResult ApiResult::failure(ApiError error)
{
    ApiResult result;
    result.m_error = std::move(error);
    return result;
}

const ApiError& ApiResult::error() const
{
    static const ApiError none;
    return m_error ? *m_error : none;
}

ApiClient::ApiClient(QNetworkAccessManager* manager, NodeList* nodes, TokenSource tokenSource, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_nodes(nodes)
    , m_tokenSource(std::move(tokenSource))
{ }

bool ApiClient::isNetworkFailure(const ApiError& error)
{
    if (error.transport)
        return true;
    static const QLatin1String needles[] = {
        QLatin1String("fetch failed"),
        QLatin1String("network"),
        QLatin1String("failed to fetch"),
        QLatin1String("econnrefused"),
        QLatin1String("timeout"),
    };
    for (const QLatin1String& needle : needles) {
        if (error.message.contains(needle, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QCoro::Task<ApiResult> ApiClient::sendOnce(QString path, HttpMethod method, QByteArray body, QString token)
{
    const QUrl url = QUrl::fromEncoded((m_nodes->currentBaseUrl() + path).toUtf8());
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());

    const HttpOutcome outcome = co_await sendHttp(m_manager, request, method, body, m_timeouts.request);
    if (!outcome.answered) {
        ApiError error;
        error.message = outcome.errorText;
        error.transport = true;
        error.timedOut = outcome.timedOut;
        error.neverDelivered = outcome.neverDelivered();
        co_return ApiResult::failure(std::move(error));
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(outcome.body, &parseError);
    QJsonValue parsed = QJsonObject();
    if (parseError.error == QJsonParseError::NoError)
        parsed = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());

    if (outcome.status < 200 || outcome.status >= 300) {
        ApiError error;
        error.status = outcome.status;
        const QJsonValue text = parsed.toObject().value(QLatin1String("error"));
        error.message = text.isString() && !text.toString().isEmpty() ? text.toString()
                                                                      : QStringLiteral("Ошибка %1").arg(outcome.status);
        co_return ApiResult::failure(std::move(error));
    }
    co_return ApiResult::success(std::move(parsed));
}

namespace {

// May a request that failed this way be sent to another node?
bool mayRepeatElsewhere(HttpMethod method, const ApiError& error)
{
    return isIdempotent(method) || error.neverDelivered;
}

} // namespace

QCoro::Task<ApiResult> ApiClient::apiRequest(QString path, HttpMethod method, std::optional<QJsonObject> body)
{
    QPointer<ApiClient> self(this);
    const QString token = m_tokenSource ? m_tokenSource() : QString();
    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();

    const QString sentTo = m_nodes ? m_nodes->currentBaseUrl() : QString();
    const bool sentDuringWalk = m_walking;
    ApiResult first = co_await sendOnce(path, method, payload, token);
    if (first.ok() || !self)
        co_return first;
    if (!isNetworkFailure(first.error()) || !mayRepeatElsewhere(method, first.error()))
        co_return first;

    NodeList* nodes = m_nodes;
    QPointer<NodeList> nodesAlive(nodes);
    if (!nodesAlive)
        co_return first;
    // One walk at a time. Every step tells the node listeners, which ask the service anew; when a
    // node went down, requests failing together each walked on, and their listeners' requests
    // failed and walked again, without end. So a request sent or failing while a walk is under
    // way waits for it and never walks itself, and a request whose node was already left behind
    // runs once more where the client is now.
    if (m_walking) {
        co_await qCoro(this, &ApiClient::walkEnded);
        if (!self || !nodesAlive)
            co_return first;
    }
    if (nodes->currentBaseUrl() != sentTo) {
        ApiResult retry = co_await sendOnce(path, method, payload, token);
        // Where no node served the request, the caller hears of its first failure.
        co_return retry.ok() ? retry : first;
    }
    if (sentDuringWalk)
        co_return first;
    m_walking = true;
    ApiResult walked = co_await walkNodes(path, method, payload, token, first);
    if (self) {
        m_walking = false;
        Q_EMIT walkEnded();
    }
    co_return walked;
}

QCoro::Task<ApiResult> ApiClient::walkNodes(
    QString path, HttpMethod method, QByteArray payload, QString token, ApiResult first)
{
    QPointer<ApiClient> self(this);
    NodeList* nodes = m_nodes;
    QPointer<NodeList> nodesAlive(nodes);
    const QString start = nodes->currentBaseUrl();
    const qsizetype steps = nodes->nodeList().size();
    for (qsizetype step = 0; step < steps; ++step) {
        nodes->rotateNode();
        if (nodes->currentBaseUrl() == start)
            break;
        const bool healthy = co_await nodes->probeHealth(nodes->currentBaseUrl(), int(m_timeouts.walkProbe.count()));
        if (!self || !nodesAlive)
            co_return first;
        if (!healthy)
            continue;
        ApiResult retry = co_await sendOnce(path, method, payload, token);
        if (!self || !nodesAlive)
            co_return retry;
        if (retry.ok())
            co_return retry;
        // A state-changing request that may have reached this node must not go on to a third.
        // Either way the caller hears of the first failure, the one on its own node.
        if (!mayRepeatElsewhere(method, retry.error()))
            co_return first;
    }
    co_return first;
}

} // namespace vemra::client::net
