/*
 * Runs the community requests and writes their answers to the AppStore, which holds the data that
 * is shown. The methods share one pattern: note the signed-in user, wait for the service, check
 * that this object and, where the answer goes into the store, that user are still there, then
 * build the change from the state as it is now. Friend actions end in refreshFriends(), so the
 * lists come from the service and are not patched locally. The own presence works the other way
 * round: the store changes first and the gateway is told afterwards.
 */
#include "community/community_actions.h"

#include "community/community_state.h"
#include "community/own_presence.h"
#include "state/transitions.h"
#include "wire/gateway_outbound.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCommunity, "vemra.client.community", QtInfoMsg)

namespace vemra::client {

namespace {

// Maps the objects of a wire array to records in their order and skips items that are not objects.
// An empty or absent array gives an empty list, which replaces the old one when applied.
template <class Record> List<Record> recordsOf(const QJsonArray& items)
{
    std::vector<Record> out;
    out.reserve(items.size());
    for (const QJsonValue& item : items) {
        if (item.isObject())
            out.push_back(Record::fromWire(item.toObject()));
    }
    return out.empty() ? emptyList<Record>() : makeList(std::move(out));
}

QString describe(const net::ApiResult& result)
{
    return result.ok() ? QString() : result.error().message;
}

} // namespace

CommunityActions::CommunityActions(AppStore* store, net::Api* api, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_api(api)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{ }

// The signed-in user's id, or empty when nobody is signed in. Comparing it before and after a wait
// catches both a sign-out and a switch of account.
QString CommunityActions::currentUserId() const
{
    const auto& user = m_store->state().currentUser;
    return user ? user->id : QString();
}

QCoro::Task<void> CommunityActions::refreshServers()
{
    QPointer<CommunityActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return;
    // No ticket means that another refresh is running. The ticket lives in the coroutine, so each
    // way out of it, failures included, ends the hold.
    std::optional<ServerRefreshTicket> ticket = m_store->tryBeginServerRefresh();
    if (!ticket)
        co_return;

    const net::ApiResult result = co_await m_api->getServers();
    // `self` is tested first: currentUserId() reads a member and must not run once the object is
    // gone.
    if (!self || currentUserId() != user)
        co_return;
    if (!result) {
        qCWarning(lcCommunity) << "refreshServers failed:" << describe(result);
        co_return;
    }
    std::vector<ServerPtr> servers;
    for (const QJsonValue& item : result.object().value(QLatin1String("servers")).toArray()) {
        if (item.isObject())
            servers.push_back(std::make_shared<const ServerRecord>(ServerRecord::fromWire(item.toObject())));
    }
    if (servers.empty()) {
        // The ticket is held across the creation: a second refresh meanwhile would make a second one.
        const QString name = QStringLiteral("Мой сервер");
        ServerPtr created = co_await createServerRecord(name);
        if (!self || currentUserId() != user)
            co_return;
        // When the creation failed, the code goes on to apply the empty list, which is what the
        // service reported.
        if (created) {
            m_store->update(adoptFirstServer, created);
            co_return;
        }
    }
    m_store->applyServerList(makeList(std::move(servers)));
}

// Asks the service for a new server and turns the answer into a record without touching the store;
// refreshServers() and createServer() each put it there in their own way. The arguments are taken
// by value because a coroutine may outlive its caller's strings.
QCoro::Task<ServerPtr> CommunityActions::createServerRecord(QString name, QString icon)
{
    QPointer<CommunityActions> self(this);
    // An empty icon is passed as "none given", not as an empty value.
    const std::optional<QString> givenIcon = icon.isEmpty() ? std::nullopt : std::optional(icon);
    const net::ApiResult result = co_await m_api->createServer(name, givenIcon);
    if (!self)
        co_return ServerPtr();
    if (!result) {
        qCWarning(lcCommunity) << "createServer failed:" << describe(result);
        co_return ServerPtr();
    }
    const QJsonObject wire = result.object().value(QLatin1String("server")).toObject();
    if (wire.isEmpty()) {
        qCWarning(lcCommunity) << "createServer failed: the answer holds no server";
        co_return ServerPtr();
    }
    ServerRecord record = ServerRecord::fromWire(wire);
    // The creator is the owner, so the rank is set here and does not depend on what the answer
    // says about it.
    record.myRole = QStringLiteral("owner");
    record.myPermissions.clear();
    co_return std::make_shared<const ServerRecord>(std::move(record));
}

QCoro::Task<ServerPtr> CommunityActions::createServer(QString name, QString icon)
{
    QPointer<CommunityActions> self(this);
    const QString user = currentUserId();
    ServerPtr created = co_await createServerRecord(name, icon);
    if (!self || !created || currentUserId() != user)
        co_return ServerPtr();
    // The state is read after the wait, so changes that arrived meanwhile are kept. The new list
    // and the opened server go in with one apply(), so no observer sees the server listed but not
    // yet opened.
    AppState next = m_store->state();
    std::vector<ServerPtr> servers = *next.servers;
    servers.push_back(created);
    next.servers = makeList(std::move(servers));
    m_store->apply(client::setActiveServer(next, created->id));
    co_return created;
}

// Checks the answer for a server id, refreshes the list and then opens the server. Only a refusal
// by the service carries an error text; when the user changed or the answer holds no server, both
// the server and the text are empty.
QCoro::Task<JoinedServer> CommunityActions::joinServerByLink(QString code)
{
    QPointer<CommunityActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return JoinedServer {};
    const net::ApiResult result = co_await m_api->joinServerByLink(code.trimmed());
    if (!self || currentUserId() != user)
        co_return JoinedServer {};
    if (!result) {
        qCWarning(lcCommunity) << "joinServerByLink failed:" << describe(result);
        co_return JoinedServer { ServerPtr(), result.error().message };
    }
    const QJsonObject wire = result.object().value(QLatin1String("server")).toObject();
    if (wire.value(QLatin1String("id")).toString().isEmpty()) {
        qCWarning(lcCommunity) << "joinServerByLink failed: the answer holds no server";
        co_return JoinedServer {};
    }
    auto joined = std::make_shared<const ServerRecord>(ServerRecord::fromWire(wire));
    // Has to be worked out before the refresh: afterwards the list can hold the new server too,
    // and everyone would look like an earlier member.
    const bool alreadyMember = findServer(m_store->state(), joined->id) != nullptr;
    co_await refreshServers();
    if (!self || currentUserId() != user)
        co_return JoinedServer {};
    m_store->update(openJoinedServer, joined);
    // Looks the server up again, so the caller gets the record that the store holds now and not
    // the one built from the join answer.
    co_return JoinedServer { findServer(m_store->state(), joined->id), QString(), alreadyMember };
}

QCoro::Task<void> CommunityActions::refreshServerMembers(QString serverId)
{
    QPointer<CommunityActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty() || serverId.isEmpty())
        co_return;
    const net::ApiResult result = co_await m_api->getServerMembers(serverId);
    if (!self || currentUserId() != user)
        co_return;
    if (!result) {
        qCWarning(lcCommunity) << "refreshServerMembers failed:" << describe(result);
        co_return;
    }
    const QJsonArray members = result.object().value(QLatin1String("members")).toArray();
    // The member list and the statuses come from the same answer and are applied together, so the
    // new members do not show up without their presence. The local clock stamps those statuses.
    AppState next = setServerMembers(m_store->state(), serverId, recordsOf<MemberRecord>(members));
    m_store->apply(mergeRestStatuses(next, restPresenceOf(members), m_clock()));
}

QCoro::Task<void> CommunityActions::refreshServerRoles(QString serverId)
{
    QPointer<CommunityActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty() || serverId.isEmpty())
        co_return;
    const net::ApiResult result = co_await m_api->getServerRoles(serverId);
    if (!self || currentUserId() != user)
        co_return;
    if (!result) {
        qCWarning(lcCommunity) << "refreshServerRoles failed:" << describe(result);
        co_return;
    }
    const QJsonArray roles = result.object().value(QLatin1String("roles")).toArray();
    m_store->update(setServerRoles, serverId, recordsOf<RoleRecord>(roles));
}

QCoro::Task<void> CommunityActions::refreshFriends()
{
    QPointer<CommunityActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return;
    // Both requests are on their way before either answer is awaited.
    QCoro::Task<net::ApiResult> friendsCall = m_api->getFriends();
    QCoro::Task<net::ApiResult> requestsCall = m_api->getFriendRequests();
    const net::ApiResult friends = co_await std::move(friendsCall);
    const net::ApiResult requests = co_await std::move(requestsCall);
    if (!self || currentUserId() != user)
        co_return;
    // Both answers are needed: if either fails, friends and requests both stay as they were. When
    // both fail, only the friends error is logged.
    if (!friends || !requests) {
        qCWarning(lcCommunity) << "refreshFriends failed:" << describe(friends.ok() ? requests : friends);
        co_return;
    }
    const QJsonArray friendList = friends.object().value(QLatin1String("friends")).toArray();
    const QJsonArray requestList = requests.object().value(QLatin1String("requests")).toArray();
    AppState next = setFriendLists(
        m_store->state(), recordsOf<FriendProfile>(friendList), recordsOf<FriendRequestEntry>(requestList));
    m_store->apply(mergeRestStatuses(next, restPresenceOf(friendList), m_clock()));
}

// Invitations are kept as the JSON objects that arrived, without a record type; items that are not
// objects are dropped.
QCoro::Task<void> CommunityActions::refreshServerInvites()
{
    QPointer<CommunityActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return;
    const net::ApiResult result = co_await m_api->getServerInvites();
    if (!self || currentUserId() != user)
        co_return;
    if (!result) {
        qCWarning(lcCommunity) << "refreshServerInvites failed:" << describe(result);
        co_return;
    }
    std::vector<QJsonObject> invites;
    for (const QJsonValue& item : result.object().value(QLatin1String("invites")).toArray()) {
        if (item.isObject())
            invites.push_back(item.toObject());
    }
    m_store->update(setServerInvites, invites.empty() ? emptyList<QJsonObject>() : makeList(std::move(invites)));
}

QCoro::Task<std::optional<AddFriendOutcome>> CommunityActions::addFriendByNickname(QString nickname)
{
    QPointer<CommunityActions> self(this);
    const QString user = currentUserId();
    const QString wanted = nickname.trimmed();
    if (user.isEmpty() || wanted.isEmpty())
        co_return std::nullopt;
    // The user's own nickname is answered locally, without a search or a request.
    if (isOwnNickname(m_store->state(), wanted))
        co_return AddFriendOutcome { AddFriendResult::Self, wanted, {} };

    const net::ApiResult search = co_await m_api->searchUsers(wanted);
    if (!self)
        co_return std::nullopt;
    // With no user found, `request` stays unset, and addFriendOutcome() works from the search
    // alone.
    const QString target = firstFoundUserId(search);
    std::optional<net::ApiResult> request;
    if (!target.isEmpty()) {
        request = co_await m_api->sendFriendRequest(target);
        if (!self)
            co_return std::nullopt;
    }
    const AddFriendOutcome outcome = addFriendOutcome(wanted, search, request);
    // A change of user skips only the refresh; the outcome is still returned. It is complete by
    // now and held locally, so nothing of this object is needed after the last wait.
    if (request && request->ok() && currentUserId() == user)
        co_await refreshFriends();
    co_return outcome;
}

QCoro::Task<void> CommunityActions::answerFriendRequest(QString userId, bool accept)
{
    QPointer<CommunityActions> self(this);
    if (currentUserId().isEmpty())
        co_return;
    QCoro::Task<net::ApiResult> call
        = accept ? m_api->acceptFriendRequest(userId) : m_api->declineFriendRequest(userId);
    const net::ApiResult result = co_await std::move(call);
    if (!self)
        co_return;
    if (!result)
        qCWarning(lcCommunity) << (accept ? "acceptFriendRequest failed:" : "declineFriendRequest failed:")
                               << describe(result);
    // Refreshes after a failure as well, because a refused answer can mean that the shown list is
    // out of date. refreshFriends() does its own check of the signed-in user.
    co_await refreshFriends();
}

QCoro::Task<void> CommunityActions::removeFriend(QString userId)
{
    QPointer<CommunityActions> self(this);
    if (currentUserId().isEmpty())
        co_return;
    const net::ApiResult result = co_await m_api->removeFriend(userId);
    if (!self)
        co_return;
    if (!result)
        qCWarning(lcCommunity) << "removeFriend failed:" << describe(result);
    co_await refreshFriends();
}

// Unlike addFriendByNickname(), this takes a known user id and refreshes even when the service
// refused. The result is held locally, so it can still be returned if this object went away during
// the request.
QCoro::Task<std::optional<net::ApiResult>> CommunityActions::sendFriendRequest(QString userId)
{
    QPointer<CommunityActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty() || userId.isEmpty())
        co_return std::nullopt;
    net::ApiResult result = co_await m_api->sendFriendRequest(userId);
    if (!self)
        co_return result;
    if (!result)
        qCWarning(lcCommunity) << "sendFriendRequest failed:" << describe(result);
    if (currentUserId() == user)
        co_await refreshFriends();
    co_return result;
}

// The same request as removeFriend(), but with the service's answer returned; an empty id gives
// nullopt without a request.
QCoro::Task<std::optional<net::ApiResult>> CommunityActions::unfriend(QString userId)
{
    QPointer<CommunityActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty() || userId.isEmpty())
        co_return std::nullopt;
    net::ApiResult result = co_await m_api->removeFriend(userId);
    if (!self)
        co_return result;
    if (!result)
        qCWarning(lcCommunity) << "removeFriend failed:" << describe(result);
    if (currentUserId() == user)
        co_await refreshFriends();
    co_return result;
}

void CommunityActions::setMyStatus(const QString& status)
{
    // The `client::` prefix picks the free function that changes the state; the bare name would
    // mean this method. The same holds for the two setters below.
    m_store->update(client::setMyStatus, status);
    m_store->sendWsMessage(wire::outbound::setStatus(status));
}

void CommunityActions::setMyActivity(const QString& activity)
{
    m_store->update(client::setMyActivity, activity);
    m_store->sendWsMessage(wire::outbound::setActivity(activity));
}

void CommunityActions::setMyCustomStatus(const QString& text)
{
    m_store->update(client::setMyCustomStatus, text);
    m_store->sendWsMessage(wire::outbound::setCustomStatus(text));
}

// Success needs both an accepted request and a "user" object in the answer. An accepted request
// without that object counts as a failure with its own text.
QCoro::Task<bool> CommunityActions::updateUserProfile(net::ProfileChanges changes)
{
    QPointer<CommunityActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return false;
    const net::ApiResult result = co_await m_api->updateUserProfile(user, changes);
    if (!self)
        co_return false;
    QString failure;
    if (!result)
        failure = result.error().message;
    else if (!result.object().value(QLatin1String("user")).isObject())
        failure = QStringLiteral("Сервер не вернул обновлённый профиль");
    // A refused request may come with an empty message, so `failure` alone does not tell; in that
    // case the toast shows the general text.
    if (!result || !failure.isEmpty()) {
        qCWarning(lcCommunity) << "updateUserProfile failed:" << failure;
        m_store->pushToast(
            failure.isEmpty() ? QStringLiteral("Не удалось обновить профиль") : failure, QStringLiteral("error"));
        co_return false;
    }
    // Signed out or switched account meanwhile: the answer belongs to nobody on screen.
    const Shared<CurrentUser> current = m_store->state().currentUser;
    if (!current || current->id != user)
        co_return false;
    const QJsonObject reply = result.object().value(QLatin1String("user")).toObject();
    // Builds on the user as stored now, read after the wait, and lays the reply over it. User and
    // custom status then reach the store in one apply().
    AppState next = client::setCurrentUser(
        m_store->state(), std::make_shared<const CurrentUser>(profileReplyUser(*current, reply)));
    // A reply without "customStatus" reads as an empty string and so clears the stored text.
    next = client::setMyCustomStatus(next, reply.value(QLatin1String("customStatus")).toString());
    m_store->apply(std::move(next));
    // Not awaited: a QCoro task starts when it is called and runs on by itself, so the caller gets
    // its answer without waiting for the lists.
    refreshFriends();
    co_return true;
}

} // namespace vemra::client
