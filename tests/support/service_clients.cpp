/*
 * Drives whole client roots against the local service, blocking the test until an API task has
 * ended. An account is built in steps: a root is started on a temporary folder, its session
 * becomes ready, the captcha code is fetched from the service process, and the registration's
 * answer signs the session in. Two such roots can then be made to share a server. Checks inside
 * functions that return a value sit in lambdas, so a failure is recorded while the function itself
 * runs on.
 */
#include "service_clients.h"

#include "service_support.h"
#include "state/app_store.h"
#include "state/records.h"

#include <QJsonArray>

namespace vemra::client::net::test {

ApiResult awaitApi(QCoro::Task<ApiResult>&& task)
{
    auto result = std::make_shared<std::optional<ApiResult>>();
    auto waiter = client::test::detail::storeResult(std::move(task), result);
    // The macro leaves its function with a bare `return`, which would not compile here; the lambda
    // takes it instead. After 15 seconds without a result the test is marked failed, and the check
    // below hands back a failure rather than reading an empty optional.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 15000); }();
    if (!result->has_value())
        return ApiResult::failure({});
    return std::move(**result);
}

QString describe(const ApiResult& result)
{
    return result.ok() ? QStringLiteral("ok") : result.error().message;
}

std::unique_ptr<ClientRoot> makeServiceRoot(const DevServiceProcess& service, const QTemporaryDir& dir)
{
    auto root = std::make_unique<ClientRoot>(
        ClientConfig { QUrl(service.baseUrl()), dir.filePath("data"), nullptr, std::shared_ptr<SecretStore>() });
    root->start();
    return root;
}

void registerUser(const DevServiceProcess& service, ClientRoot& root, const QString& nickname, const QString& email)
{
    QTRY_VERIFY_WITH_TIMEOUT(root.session()->ready(), 15000);
    const ApiResult captcha = awaitApi(root.api().getCaptcha());
    QVERIFY2(captcha.ok(), qPrintable(describe(captcha)));
    const QString captchaId = captcha.object().value("id").toString();
    QVERIFY(!captchaId.isEmpty());
    const QString code = service.captchaCode(captchaId);
    // An unknown captcha or a failed lookup would show here, before an account is asked for.
    QCOMPARE(code.size(), 5);
    const ApiResult answer = awaitApi(root.api().registerAccount(nickname, email, "test-password", captchaId, code));
    QVERIFY2(answer.ok(), qPrintable(describe(answer)));
    // The answer goes through the session, not straight into the store; the two checks after it
    // confirm that the user arrived there.
    QVERIFY(root.session()->completeSignIn(answer.object(), nickname));
    QVERIFY(root.store()->state().currentUser);
    QCOMPARE(root.store()->state().currentUser->name, nickname);
}

QString ServiceAccount::id() const
{
    const auto& user = root->store()->state().currentUser;
    return user ? user->id : QString();
}

QString ServiceAccount::name() const
{
    const auto& user = root->store()->state().currentUser;
    return user ? user->name : QString();
}

std::unique_ptr<ServiceAccount> makeAccount(const DevServiceProcess& service, const QString& nickname)
{
    auto made = std::make_unique<ServiceAccount>();
    made->root = makeServiceRoot(service, made->dir);
    // A failed check in registerUser() only returns from that function, so the account still comes
    // back non-null, perhaps with an empty id() and name().
    registerUser(service, *made->root, nickname, nickname + QStringLiteral("@example.test"));
    return made;
}

std::unique_ptr<ServiceAccount> SignedInAccounts::operator()(const char* prefix)
{
    return makeAccount(m_service, nextName(prefix));
}

QJsonObject RegisteredAccounts::operator()(const char* prefix)
{
    // Registers over plain HTTP, without building a client root.
    const QJsonObject answer = client::test::registerAccount(m_service.baseUrl(), nextName(prefix));
    [&] { QVERIFY2(!client::test::tokenOf(answer).isEmpty(), "the service refused a new account"); }();
    return answer;
}

void refreshServerList(ClientRoot& root)
{
    const ApiResult answer = awaitApi(root.api().getServers());
    QVERIFY2(answer.ok(), qPrintable(describe(answer)));
    std::vector<ServerPtr> servers;
    for (const QJsonValue& s : answer.object().value("servers").toArray())
        servers.push_back(std::make_shared<const ServerRecord>(ServerRecord::fromWire(s.toObject())));
    root.store()->applyServerList(makeList(std::move(servers)));
}

SharedServer shareServer(ClientRoot& owner, ClientRoot& member, const QString& name)
{
    SharedServer shared;
    const ApiResult created = awaitApi(owner.api().createServer(name));
    [&] { QVERIFY2(created.ok(), qPrintable(describe(created))); }();
    shared.serverId = created.object().value("server").toObject().value("id").toString();
    const ApiResult link = awaitApi(owner.api().createServerInviteLink(shared.serverId));
    [&] { QVERIFY2(link.ok(), qPrintable(describe(link))); }();
    const ApiResult joined = awaitApi(member.api().joinServerByLink(link.object().value("link").toString()));
    [&] { QVERIFY2(joined.ok(), qPrintable(describe(joined))); }();
    // Fetched only after the join, so that the member's list can include the new server too.
    refreshServerList(owner);
    refreshServerList(member);
    const ServerPtr server = findServer(owner.store()->state(), shared.serverId);
    [&] { QVERIFY2(server, "the owner's list lacks the new server"); }();
    // After a failed lookup the caller gets `serverId` as it stands and an empty `textChannelId`.
    if (!server)
        return shared;
    for (const ChannelRecord& c : *server->channels) {
        if (c.type == QStringLiteral("text")) {
            shared.textChannelId = c.id;
            break;
        }
    }
    return shared;
}

} // namespace vemra::client::net::test
