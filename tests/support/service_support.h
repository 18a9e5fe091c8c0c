#pragma once

// Test helpers for talking to the local service directly (accounts, servers, friends) and for
// running the client's coroutines to their end inside a test.

#include "await_task.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <memory>
#include <optional>

namespace vemra::client::test {

// One blocking loopback request; `status` gets the HTTP status (0 without an answer).
inline QJsonObject exchange(const QString& url, const QByteArray& method, const QJsonObject& body = {},
    const QString& token = {}, int* status = nullptr)
{
    QNetworkAccessManager manager;
    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(10000);
    const QByteArray payload = method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

// A new account on a node started with --test-hooks: the answer of `register` ({token, user}),
// empty when something refused.
inline QJsonObject registerAccount(const QString& baseUrl, const QString& nickname)
{
    const QString captchaId = exchange(baseUrl + QStringLiteral("/api/captcha"), "GET").value("id").toString();
    const QString code
        = exchange(baseUrl + QStringLiteral("/__test__/captcha/") + captchaId, "GET").value("code").toString();
    int status = 0;
    const QJsonObject answer = exchange(baseUrl + QStringLiteral("/api/register"), "POST",
        { { "nickname", nickname }, { "email", nickname.toLower() + QStringLiteral("@example.test") },
            { "password", QStringLiteral("test-password") }, { "captcha_id", captchaId }, { "captcha", code } },
        {}, &status);
    return status == 200 ? answer : QJsonObject();
}

inline QString tokenOf(const QJsonObject& account)
{
    return account.value("token").toString();
}
inline QString idOf(const QJsonObject& account)
{
    return account.value("user").toObject().value("id").toString();
}

} // namespace vemra::client::test
