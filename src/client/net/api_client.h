#pragma once

#include "net/http_call.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vemra::client::net {

class NodeList;

// What a failed REST call gives its caller. `message` is shown to the user unchanged: the
// service's own `error` text, "Ошибка <status>" when it gave none, or a short transport
// description. `status` is set only when an HTTP answer arrived.
struct ApiError {
    QString message;
    std::optional<int> status;
    // No HTTP answer at all (refused, reset, unreachable, timed out...).
    bool transport = false;
    bool timedOut = false;
    // The request provably never reached any service, so repeating it elsewhere is harmless.
    bool neverDelivered = false;
};

// Either the parsed JSON body of a success answer (an empty object when the body was empty or
// not JSON) or an ApiError.
class ApiResult {
public:
    static ApiResult success(QJsonValue value);
    static ApiResult failure(ApiError error);

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const QJsonValue& value() const { return m_value; }
    QJsonObject object() const { return m_value.toObject(); }
    // Only meaningful when !ok().
    const ApiError& error() const;

private:
    QJsonValue m_value;
    std::optional<ApiError> m_error;
};

// The one REST request function. Every request carries `Content-Type: application/json`, and
// `Authorization: Bearer <token>` while the token source gives a non-empty token; nothing else
// can be added. When the current node cannot be reached the request walks the node list: each
// step rotates the node, probes its health and, when healthy, repeats the request there. A
// request that changes state (anything but GET) is repeated only when its first failure proves
// it never arrived, so a timed-out or broken-off POST is never applied twice. When the walk
// finds nothing the first error is returned.
class ApiClient : public QObject {
    Q_OBJECT
public:
    using TokenSource = std::function<QString()>;

    struct Timeouts {
        std::chrono::milliseconds request { 10000 };
        std::chrono::milliseconds walkProbe { 2500 };
    };

    ApiClient(QNetworkAccessManager* manager, NodeList* nodes, TokenSource tokenSource, QObject* parent = nullptr);

    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }
    Timeouts timeouts() const { return m_timeouts; }
    NodeList* nodes() const { return m_nodes; }

    // `path` begins with "/api/" and is already percent-encoded (see Api for the operations).
    QCoro::Task<ApiResult> apiRequest(
        QString path, HttpMethod method = HttpMethod::Get, std::optional<QJsonObject> body = std::nullopt);

    // The node-walk test: no HTTP answer, or a message naming a network problem (the service's
    // own error texts included).
    static bool isNetworkFailure(const ApiError& error);

Q_SIGNALS:
    // A walk over the nodes came to its end.
    void walkEnded();

private:
    QCoro::Task<ApiResult> sendOnce(QString path, HttpMethod method, QByteArray body, QString token);
    // The request again on the next nodes in turn, each after a health probe; `first` when none
    // answers it.
    QCoro::Task<ApiResult> walkNodes(QString path, HttpMethod method, QByteArray payload, QString token, ApiResult first);

    QNetworkAccessManager* m_manager;
    NodeList* m_nodes;
    // A walk over the nodes is under way (one at a time).
    bool m_walking = false;
    TokenSource m_tokenSource;
    Timeouts m_timeouts;
};

} // namespace vemra::client::net
