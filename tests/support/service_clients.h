#pragma once

// Client roots against the local service, for tests that need whole clients: registering accounts
// through the captcha hook, waiting for tasks, and sharing a server between two accounts.

#include "await_task.h"
#include "devservice_process.h"
#include "frame/client_root.h"
#include "net/api.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace vemra::client::net::test {

using client::test::await;
ApiResult awaitApi(QCoro::Task<ApiResult>&& task);
QString describe(const ApiResult& result);

// A started client root keeping its data in `dir` and its token in a file only.
std::unique_ptr<ClientRoot> makeServiceRoot(const DevServiceProcess& service, const QTemporaryDir& dir);

// A new account through the captcha hook and `register`, signed in through the root's session.
// Fails the current test on any error.
void registerUser(const DevServiceProcess& service, ClientRoot& root, const QString& nickname, const QString& email);

// A user of the local service with a signed-in client root of their own.
struct ServiceAccount {
    QTemporaryDir dir;
    std::unique_ptr<ClientRoot> root;
    QString id() const;
    QString name() const;
};
// Registers `nickname` (e-mail nickname@example.test) on a new root. Fails the current test on
// any error.
std::unique_ptr<ServiceAccount> makeAccount(const DevServiceProcess& service, const QString& nickname);

// Fresh users for the tests of one class, which share one service: each call registers the prefix
// with the next number ("owner1", then "member2", …), so that no test meets a name another took.
// A refusal fails the current test. Declared after the service it registers on.
class AccountNumbers {
public:
    explicit AccountNumbers(const DevServiceProcess& service)
        : m_service(service)
    { }

protected:
    QString nextName(const char* prefix) { return QString::fromUtf8(prefix) + QString::number(++m_made); }
    const DevServiceProcess& m_service;

private:
    int m_made = 0;
};
// `account("owner")`: a user with a signed-in client root of their own.
struct SignedInAccounts : AccountNumbers {
    using AccountNumbers::AccountNumbers;
    std::unique_ptr<ServiceAccount> operator()(const char* prefix);
};
// `account("owner")`: a user only registered at the service; its answer ({token, user}).
struct RegisteredAccounts : AccountNumbers {
    using AccountNumbers::AccountNumbers;
    QJsonObject operator()(const char* prefix);
};

// `owner` creates a server named `name`, `member` joins it through an invite link, and both
// stores get the server list. Fails the current test on any error.
struct SharedServer {
    QString serverId;
    QString textChannelId; // the server's first text channel
};
SharedServer shareServer(ClientRoot& owner, ClientRoot& member, const QString& name);

// Puts the service's server list into the root's store.
void refreshServerList(ClientRoot& root);

} // namespace vemra::client::net::test
