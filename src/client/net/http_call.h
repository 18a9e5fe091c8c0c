#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <chrono>

class QNetworkAccessManager;

namespace vemra::client::net {

enum class HttpMethod { Get, Post, Put, Patch, Delete };

QByteArray methodName(HttpMethod method);
// GET is the only verb the client may repeat on another node after an unclear failure;
// the others change state on the service and could run twice.
bool isIdempotent(HttpMethod method);

// What one HTTP exchange ended with. `answered` is true when a status line arrived and the
// exchange did not break at the transport level afterwards.
struct HttpOutcome {
    bool answered = false;
    int status = 0;
    QByteArray body;
    bool timedOut = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;

    bool success() const { return answered && status >= 200 && status < 300; }
    // True when the failure proves the request never reached a service (nothing listening,
    // no such host, no TLS session): only then is it safe to send a state-changing request
    // elsewhere.
    bool neverDelivered() const;
};

// Sends one request and waits at most `timeout` for the whole answer; on expiry the request is
// aborted and the outcome says `timedOut`. The reply is owned and released here.
QCoro::Task<HttpOutcome> sendHttp(QNetworkAccessManager* manager, QNetworkRequest request, HttpMethod method,
    QByteArray body, std::chrono::milliseconds timeout);

} // namespace vemra::client::net
