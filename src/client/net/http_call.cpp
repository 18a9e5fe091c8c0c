/*
 * Sends one HTTP request through Qt as a coroutine and sorts its end into answered, timed out or
 * failed. sendHttp() starts the request, waits for it and fills an HttpOutcome, in which a 404 or
 * 500 also counts as answered. isIdempotent() and neverDelivered() then tell a caller whether
 * repeating the request could run a change twice.
 */
#include "net/http_call.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QPointer>
#include <memory>

namespace vemra::client::net {

QByteArray methodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get:
        return QByteArrayLiteral("GET");
    case HttpMethod::Post:
        return QByteArrayLiteral("POST");
    case HttpMethod::Put:
        return QByteArrayLiteral("PUT");
    case HttpMethod::Patch:
        return QByteArrayLiteral("PATCH");
    case HttpMethod::Delete:
        return QByteArrayLiteral("DELETE");
    }
    return QByteArrayLiteral("GET");
}

bool isIdempotent(HttpMethod method)
{
    return method == HttpMethod::Get;
}

bool HttpOutcome::neverDelivered() const
{
    // A request that timed out may already have been carried out, so it never counts as
    // undelivered.
    if (answered || timedOut)
        return false;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    // Other failures, such as the remote host closing the connection, can happen after the request
    // was sent.
    default:
        return false;
    }
}

namespace {

// The coroutine may resume from within the reply's own finished signal, where Qt forbids deleting
// the sender directly.
struct LaterDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

// GET and DELETE are sent without `body`, whatever the caller passed.
QNetworkReply* startRequest(
    QNetworkAccessManager* manager, const QNetworkRequest& request, HttpMethod method, const QByteArray& body)
{
    switch (method) {
    case HttpMethod::Get:
        return manager->get(request);
    case HttpMethod::Delete:
        return manager->deleteResource(request);
    case HttpMethod::Post:
        return manager->post(request, body);
    case HttpMethod::Put:
        return manager->put(request, body);
    case HttpMethod::Patch:
        return manager->sendCustomRequest(request, methodName(method), body);
    }
    return manager->get(request);
}

// Errors 1..199 are the transport's and the proxy's; the rest describe an HTTP answer.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error > 0 && error < 200;
}

} // namespace

QCoro::Task<HttpOutcome> sendHttp(QNetworkAccessManager* manager, QNetworkRequest request, HttpMethod method,
    QByteArray body, std::chrono::milliseconds timeout)
{
    HttpOutcome outcome;
    if (!manager) {
        outcome.error = QNetworkReply::UnknownNetworkError;
        outcome.errorText = QStringLiteral("network error: no network access");
        co_return outcome;
    }
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(startRequest(manager, request, method, body));
    // The manager owns the reply as its parent, and only this guard notices when both are
    // destroyed. The unique_ptr would still hold the dead pointer, hence the release() below.
    QPointer<QNetworkReply> guard(reply.get());

    const bool finished = co_await qCoro(reply.get()).waitForFinished(timeout);
    if (!guard) {
        // The manager went away with the reply still running.
        (void)reply.release();
        outcome.error = QNetworkReply::OperationCanceledError;
        outcome.errorText = QStringLiteral("network error: request cancelled");
        co_return outcome;
    }
    if (!finished) {
        outcome.timedOut = true;
        outcome.error = QNetworkReply::TimeoutError;
        outcome.errorText = QStringLiteral("timeout: no answer within %1 ms").arg(timeout.count());
        // Aborting sets the reply's own error to cancelled, so the outcome is filled with the
        // timeout beforehand and not read from the reply.
        reply->abort();
        co_return outcome;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 sets error 203 and passes as an answer. A 200 whose connection breaks during the body
    // has error 2, so it falls through and `status` stays 0.
    if (status.isValid() && !isTransportError(reply->error())) {
        outcome.answered = true;
        outcome.status = status.toInt();
        outcome.body = reply->readAll();
        co_return outcome;
    }
    outcome.error = reply->error();
    outcome.errorText = QStringLiteral("network error: %1").arg(reply->errorString());
    co_return outcome;
}

} // namespace vemra::client::net
