/*
 * Carries out server, channel, invitation and discovery requests and brings the store in line with
 * their answers. An operation that changes the store notes the signed-in user, awaits the service,
 * checks that this object and that user are still there, and then either reports the failure or
 * applies a transition. Joining and accepting an invitation also refresh the server list before
 * opening the server, which adds a second wait and a second check. Folder methods skip the service
 * and update the store directly. The request forms at the end tidy the input, start the matching
 * coroutine and drop its result.
 */
#include "community/server_actions.h"

#include "community/community_state.h"
#include "community/permissions.h"
#include "community/server_folders.h"
#include "state/app_store.h"
#include "state/detach.h"
#include "state/transitions.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

// Debug output is off by default in this category; the warnings logged below pass.
Q_LOGGING_CATEGORY(lcServers, "vemra.client.servers", QtInfoMsg)

namespace vemra::client {

namespace {

const QString errorToast = QStringLiteral("error");

// Empty on success, but also on a failure without a text, so an empty string does not prove
// success: callers test the result itself.
QString serviceText(const net::ApiResult& result)
{
    return result.ok() ? QString() : result.error().message;
}

// The service's text when it gave one, else the operation's own.
QString messageOr(const net::ApiResult& result, const QString& fallback)
{
    const QString text = serviceText(result);
    return text.isEmpty() ? fallback : text;
}

// A link without a url counts as no link. A missing or non-numeric `maxUses` reads as 0, which
// InviteLink takes as no limit.
std::optional<InviteLink> linkOf(const QJsonValue& url, const QJsonValue& maxUses)
{
    if (url.toString().isEmpty())
        return std::nullopt;
    return InviteLink { url.toString(), maxUses.toInt() };
}

} // namespace

DiscoveredServer DiscoveredServer::fromWire(const QJsonObject& s)
{
    DiscoveredServer r;
    r.id = json::text(s.value(QLatin1String("id")));
    r.name = json::text(s.value(QLatin1String("name")));
    r.icon = json::text(s.value(QLatin1String("icon")));
    r.badge = json::text(s.value(QLatin1String("badge")));
    r.description = json::text(s.value(QLatin1String("description")));
    r.memberCount = static_cast<int>(json::integer(s.value(QLatin1String("memberCount"))));
    r.joined = json::flag(s.value(QLatin1String("joined")));
    return r;
}

// The store and the service are fetched once, here, so `community` must not be null.
ServerActions::ServerActions(CommunityActions* community, QObject* parent)
    : QObject(parent)
    , m_community(community)
    , m_store(community->store())
    , m_api(&community->api())
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{ }

// The `client::` prefix is needed: inside the class the plain name finds this member, which hides
// the free function. The folder methods below use it for the same reason.
QString ServerActions::currentUserId() const
{
    return client::currentUserId(m_store->state());
}

// A server that is not in the store counts as not owned.
bool ServerActions::ownsServer(const QString& serverId) const
{
    const ServerPtr server = findServer(m_store->state(), serverId);
    return server && permissions::ownsServer(*server, currentUserId());
}

QString ServerActions::folderOfServer(const QString& serverId) const
{
    return folderOf(m_store->state(), serverId);
}

// Passes straight through, with no sign-in check or toast of its own; the answer is whatever
// CommunityActions gives.
QCoro::Task<ServerPtr> ServerActions::createServer(QString name, QString icon)
{
    return m_community->createServer(std::move(name), std::move(icon));
}

QCoro::Task<bool> ServerActions::renameServer(QString serverId, ServerEdit edit)
{
    // Becomes null if this object is destroyed while the coroutine is suspended. The user id is
    // kept beside it to notice a sign-out or a change of account during the wait.
    QPointer<ServerActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return false;
    net::ServerSettings settings { edit.description, edit.isPublic, edit.wallpaper };
    const net::ApiResult result = co_await m_api->renameServer(serverId, edit.name, edit.icon, edit.banner, settings);
    // The order matters: currentUserId() reads a member, so `self` has to be tested first. A
    // changed user ends the operation without a toast, since the answer belongs to the earlier
    // account.
    if (!self || currentUserId() != user)
        co_return false;
    if (!result) {
        qCWarning(lcServers) << "renameServer failed:" << serviceText(result);
        m_store->pushToast(QStringLiteral("Не удалось переименовать сервер"), errorToast);
        co_return false;
    }
    // The edit that was sent is applied; the body of the answer is not read.
    m_store->update(applyServerEdit, serverId, edit);
    co_return true;
}

QCoro::Task<bool> ServerActions::deleteServer(QString serverId)
{
    QPointer<ServerActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return false;
    const net::ApiResult result = co_await m_api->deleteServer(serverId);
    if (!self || currentUserId() != user)
        co_return false;
    if (!result) {
        qCWarning(lcServers) << "deleteServer failed:" << serviceText(result);
        m_store->pushToast(QStringLiteral("Не удалось удалить сервер"), errorToast);
        co_return false;
    }
    // The removal cleanup prunes the folders too.
    m_store->removeServer(serverId);
    co_return true;
}

QCoro::Task<bool> ServerActions::leaveServer(QString serverId)
{
    QPointer<ServerActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return false;
    // Judged by the record in the store before anything is sent. An owner gets the explanation
    // instead of a service error.
    if (ownsServer(serverId)) {
        m_store->pushToast(QStringLiteral("Вы владелец сервера — чтобы удалить его, используйте «Настройки сервера» → "
                                          "«Удалить сервер»."),
            errorToast);
        co_return false;
    }
    const net::ApiResult result = co_await m_api->leaveServer(serverId);
    if (!self || currentUserId() != user)
        co_return false;
    if (!result) {
        qCWarning(lcServers) << "leaveServer failed:" << serviceText(result);
        m_store->pushToast(QStringLiteral("Не удалось покинуть сервер"), errorToast);
        co_return false;
    }
    m_store->removeServer(serverId);
    co_return true;
}

QCoro::Task<bool> ServerActions::addChannel(QString serverId, QString name, QString type, net::ChannelOptions options)
{
    QPointer<ServerActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return false;
    const net::ApiResult result = co_await m_api->addChannel(serverId, name, type, options);
    if (!self || currentUserId() != user)
        co_return false;
    // Success needs both a good result and a channel with an id. A good result without one takes
    // the failure path too, and the logged service text is then empty.
    const QJsonObject channel = result ? result.object().value(QLatin1String("channel")).toObject() : QJsonObject();
    if (channel.value(QLatin1String("id")).toString().isEmpty()) {
        qCWarning(lcServers) << "addChannel failed:" << serviceText(result);
        m_store->pushToast(QStringLiteral("Не удалось создать канал"), errorToast);
        co_return false;
    }
    // The record is built from the service's answer rather than from the arguments, because the id
    // the local list needs comes from there.
    m_store->update(appendChannel, serverId, ChannelRecord::fromWire(channel));
    co_return true;
}

QCoro::Task<bool> ServerActions::renameChannel(QString serverId, QString channelId, QString name)
{
    QPointer<ServerActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return false;
    const net::ApiResult result = co_await m_api->renameChannel(channelId, name);
    if (!self || currentUserId() != user)
        co_return false;
    if (!result) {
        qCWarning(lcServers) << "renameChannel failed:" << serviceText(result);
        m_store->pushToast(QStringLiteral("Не удалось переименовать канал"), errorToast);
        co_return false;
    }
    // Runs after the service has agreed, so a refused rename leaves the old name in the store and
    // there is nothing to roll back.
    m_store->update(renameChannelLocally, serverId, channelId, name);
    co_return true;
}

QCoro::Task<bool> ServerActions::deleteChannel(QString serverId, QString channelId)
{
    QPointer<ServerActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return false;
    const net::ApiResult result = co_await m_api->deleteChannel(channelId);
    if (!self || currentUserId() != user)
        co_return false;
    if (!result) {
        qCWarning(lcServers) << "deleteChannel failed:" << serviceText(result);
        // The service's own reason is preferred here; the fixed text stands in when it gave none.
        m_store->pushToast(messageOr(result, QStringLiteral("Не удалось удалить канал")), errorToast);
        // What we hold may be out of date (the channel may be gone already).
        co_await m_community->refreshServers();
        // No second check is needed after the refresh, because nothing of this object is used any
        // more.
        co_return false;
    }
    m_store->removeChannel(serverId, channelId);
    co_return true;
}

QCoro::Task<bool> ServerActions::updateChannelPerms(QString serverId, QString channelId, QJsonObject fields)
{
    QPointer<ServerActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return false;
    // Permissions go out through the same call as a rename, with a null name and the changes in
    // `fields`.
    const net::ApiResult result = co_await m_api->renameChannel(channelId, QString(), fields);
    if (!self || currentUserId() != user)
        co_return false;
    if (!result) {
        qCWarning(lcServers) << "updateChannelPerms failed:" << serviceText(result);
        m_store->pushToast(QStringLiteral("Не удалось изменить права канала"), errorToast);
        co_return false;
    }
    // What the service answered is applied, not `fields`, so the local permissions follow what it
    // reports. If the answer has no channel, the transition receives an empty object.
    m_store->update(applyChannelPerms, serverId, channelId, result.object().value(QLatin1String("channel")).toObject());
    co_return true;
}

QCoro::Task<bool> ServerActions::setChannelSlowmode(QString serverId, QString channelId, int seconds)
{
    QPointer<ServerActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return false;
    const net::ApiResult result = co_await m_api->setChannelSlowmode(channelId, seconds);
    if (!self || currentUserId() != user)
        co_return false;
    if (!result) {
        qCWarning(lcServers) << "setChannelSlowmode failed:" << serviceText(result);
        m_store->pushToast(messageOr(result, QStringLiteral("Не удалось изменить медленный режим")), errorToast);
        co_return false;
    }
    const QJsonObject channel = result.object().value(QLatin1String("channel")).toObject();
    // The value may sit inside `channel` or at the top level of the answer, and the nested one
    // wins when the key is present.
    const QJsonValue answered = channel.contains(QLatin1String("slowmode"))
        ? channel.value(QLatin1String("slowmode"))
        : result.object().value(QLatin1String("slowmode"));
    // Anything but a number falls back to the requested value. For a request of 10,
    // {"channel":{"slowmode":5}} and {"slowmode":5} both store 5, while an empty answer stores 10.
    // A nested null also stores 10, since the top level is not consulted then.
    const int stored = answered.isDouble() ? answered.toInt() : seconds;
    m_store->update(setChannelSlowmodeLocally, serverId, channelId, stored);
    co_return true;
}

// Builds the record of a server the user has just entered, filling in an owner and a role where
// the answer leaves them out.
ServerPtr ServerActions::joinedRecord(const QJsonObject& wire, const QString& ownerFallback) const
{
    ServerRecord record = ServerRecord::fromWire(wire);
    if (record.ownerId.isEmpty())
        record.ownerId = ownerFallback;
    // The key is looked for in the wire object, so a role the service did send is left as
    // fromWire() read it, even if it is empty.
    if (!wire.contains(QLatin1String("myRole")))
        record.myRole = QStringLiteral("member");
    return std::make_shared<const ServerRecord>(std::move(record));
}

QCoro::Task<ServerPtr> ServerActions::acceptServerInvite(QJsonObject invitation)
{
    QPointer<ServerActions> self(this);
    const QString user = currentUserId();
    // An id that is missing or is not a JSON string reads as empty, and the method then returns
    // null without a request.
    const QString invitationId = invitation.value(QLatin1String("id")).toString();
    if (user.isEmpty() || invitationId.isEmpty())
        co_return ServerPtr();
    const net::ApiResult result = co_await m_api->acceptServerInvite(invitationId);
    if (!self || currentUserId() != user)
        co_return ServerPtr();
    // As with a new channel, a good result counts only if it brings a server with an id.
    const QJsonObject wire = result ? result.object().value(QLatin1String("server")).toObject() : QJsonObject();
    if (wire.value(QLatin1String("id")).toString().isEmpty()) {
        qCWarning(lcServers) << "acceptServerInvite failed:" << serviceText(result);
        co_return ServerPtr();
    }
    // Built before the refresh, from the answer itself, so there is a record to open whatever the
    // refresh brings. The invitation's `from_id` stands in for a missing owner.
    const ServerPtr joined = joinedRecord(wire, invitation.value(QLatin1String("from_id")).toString());
    co_await m_community->refreshServers();
    // The refresh is a second suspension, so the check made before it no longer holds and has to
    // be repeated.
    if (!self || currentUserId() != user)
        co_return ServerPtr();
    // Both steps work on one copy of the state, taken after the last wait so that nothing changed
    // meanwhile is overwritten. Applying it once means the invitation goes and the server opens in
    // a single change.
    AppState next = removeServerInvite(m_store->state(), invitationId);
    m_store->apply(openJoinedServer(next, joined));
    // Looked up again so that the caller gets the record the store now holds, which need not be
    // `joined` itself.
    co_return findServer(m_store->state(), joined->id);
}

QCoro::Task<bool> ServerActions::declineServerInvite(QString invitationId)
{
    QPointer<ServerActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return false;
    const net::ApiResult result = co_await m_api->declineServerInvite(invitationId);
    if (!self || currentUserId() != user)
        co_return false;
    // A refusal leaves the invitation in the list, so the user can try again.
    if (!result) {
        qCWarning(lcServers) << "declineServerInvite failed:" << serviceText(result);
        co_return false;
    }
    m_store->update(removeServerInvite, invitationId);
    co_return true;
}

QCoro::Task<ActionOutcome> ServerActions::inviteToServer(QString friendId, QString serverId)
{
    QPointer<ServerActions> self(this);
    const ServerPtr server = findServer(m_store->state(), serverId);
    // The server has to be in the store, because its record is part of the request. Otherwise the
    // outcome is a failure with an empty text, and the caller shows its own.
    if (currentUserId().isEmpty() || !server)
        co_return ActionOutcome {};
    QJsonObject record = server->toStored();
    const net::ApiResult result = co_await m_api->inviteToServer(friendId, record);
    // No user check here: this method does not write to the store, it just hands the answer back.
    // The two link methods and the discovery below do the same.
    if (!self)
        co_return ActionOutcome {};
    if (!result)
        qCWarning(lcServers) << "inviteToServer failed:" << serviceText(result);
    // serviceText() is empty on success, so one expression serves both outcomes.
    co_return ActionOutcome { result.ok(), serviceText(result) };
}

QCoro::Task<std::optional<InviteLink>> ServerActions::serverInviteLink(QString serverId)
{
    QPointer<ServerActions> self(this);
    if (currentUserId().isEmpty())
        co_return std::nullopt;
    const net::ApiResult result = co_await m_api->getServerInviteLink(serverId);
    if (!self)
        co_return std::nullopt;
    if (!result) {
        qCWarning(lcServers) << "getServerInviteLink failed:" << serviceText(result);
        co_return std::nullopt;
    }
    // Here `link` is an object that holds `url` and `maxUses`. The answer to
    // createServerInviteLink() differs: there `link` is the url itself and `maxUses` stands beside
    // it.
    const QJsonObject link = result.object().value(QLatin1String("link")).toObject();
    co_return linkOf(link.value(QLatin1String("url")), link.value(QLatin1String("maxUses")));
}

QCoro::Task<std::pair<std::optional<InviteLink>, QString>> ServerActions::createServerInviteLink(
    QString serverId, int maxUses)
{
    QPointer<ServerActions> self(this);
    using Answer = std::pair<std::optional<InviteLink>, QString>;
    // Neither a link nor a text: a caller must be ready for both parts to be empty.
    if (currentUserId().isEmpty())
        co_return Answer {};
    const QJsonObject options { { QStringLiteral("maxUses"), maxUses } };
    const net::ApiResult result = co_await m_api->createServerInviteLink(serverId, options);
    if (!self)
        co_return Answer {};
    if (!result) {
        qCWarning(lcServers) << "createServerInviteLink failed:" << serviceText(result);
        co_return Answer { std::nullopt, serviceText(result) };
    }
    const QJsonObject answer = result.object();
    // The limit is read from the answer, not from the argument. If the answer has no url, the link
    // is empty and so is the error text.
    co_return Answer { linkOf(answer.value(QLatin1String("link")), answer.value(QLatin1String("maxUses"))), QString() };
}

QCoro::Task<std::pair<std::optional<std::vector<DiscoveredServer>>, QString>> ServerActions::discoverServers(
    QString query)
{
    QPointer<ServerActions> self(this);
    using Answer = std::pair<std::optional<std::vector<DiscoveredServer>>, QString>;
    if (currentUserId().isEmpty())
        co_return Answer {};
    const net::ApiResult result = co_await m_api->discoverServers(query);
    if (!self)
        co_return Answer {};
    if (!result) {
        qCWarning(lcServers) << "discoverServers failed:" << serviceText(result);
        co_return Answer { std::nullopt, serviceText(result) };
    }
    // A search without hits returns an empty list, which differs from the missing list of a
    // failure. Callers should test the optional before the list's size.
    std::vector<DiscoveredServer> found;
    for (const QJsonValue& item : result.object().value(QLatin1String("servers")).toArray()) {
        // Entries that are not objects are skipped, so one malformed item does not spoil the rest.
        if (item.isObject())
            found.push_back(DiscoveredServer::fromWire(item.toObject()));
    }
    co_return Answer { std::move(found), QString() };
}

QCoro::Task<ActionOutcome> ServerActions::joinServer(QString serverId)
{
    QPointer<ServerActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return ActionOutcome {};
    const net::ApiResult result = co_await m_api->joinServer(serverId);
    if (!self || currentUserId() != user)
        co_return ActionOutcome {};
    if (!result) {
        qCWarning(lcServers) << "joinServer failed:" << serviceText(result);
        co_return ActionOutcome { false, serviceText(result) };
    }
    // The joined server normally arrives with this refresh, and the lookup below then finds its
    // full record.
    co_await m_community->refreshServers();
    if (!self || currentUserId() != user)
        co_return ActionOutcome {};
    ServerPtr joined = findServer(m_store->state(), serverId);
    if (!joined) {
        // Another refresh was already on its way (the join's own realtime notice starts one) and
        // ours was dropped: the server is asked for by itself.
        const net::ApiResult server = co_await m_api->getServer(serverId);
        // Checked once more, because asking for the single server suspends the coroutine a third
        // time.
        if (!self || currentUserId() != user)
            co_return ActionOutcome {};
        const QJsonObject wire = server ? server.object().value(QLatin1String("server")).toObject() : QJsonObject();
        if (wire.value(QLatin1String("id")).toString().isEmpty()) {
            qCWarning(lcServers) << "joinServer failed: the joined server could not be loaded:" << serviceText(server);
            co_return ActionOutcome { false, serviceText(server) };
        }
        // No invitation is at hand to name an owner, so the fallback is empty and a missing owner
        // stays missing.
        joined = joinedRecord(wire, QString());
    }
    // Both ways meet here: the record from the refreshed list, or the one loaded by itself.
    m_store->update(openJoinedServer, joined);
    co_return ActionOutcome { true, QString() };
}

QString ServerActions::addFolder(const QString& name)
{
    // The id is made locally from the time and a random source, without asking the service. It is
    // returned so that the caller can address the folder at once.
    const QString id = newFolderId(m_clock(), m_random);
    m_store->update(client::addFolder, id, name);
    return id;
}

void ServerActions::renameFolder(const QString& folderId, const QString& name)
{
    m_store->update(client::renameFolder, folderId, name);
}

void ServerActions::deleteFolder(const QString& folderId)
{
    m_store->update(client::deleteFolder, folderId);
}

void ServerActions::toggleFolderCollapsed(const QString& folderId)
{
    m_store->update(client::toggleFolderCollapsed, folderId);
}

void ServerActions::moveServerToFolder(const QString& serverId, const QString& folderId)
{
    m_store->update(client::moveServerToFolder, serverId, folderId);
}

void ServerActions::chooseFolder(const QString& serverId, const QString& folderId)
{
    m_store->update(chooseFolderForServer, serverId, folderId);
}

void ServerActions::moveServerToNewFolder(const QString& serverId, const QString& name)
{
    // The argument is evaluated first, so the folder is already in the store when the server moves
    // into it. These are two separate store updates.
    moveServerToFolder(serverId, addFolder(name));
}

void ServerActions::requestCreateServer(const QString& name, const QString& icon)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // The values are passed as parameters, not captured: a coroutine keeps its parameters in its
    // own frame, while the captures of this temporary lambda would be gone after the first
    // suspension. The other request forms follow the same pattern.
    detach([](ServerActions* self, QString n, QString i) -> QCoro::Task<void> { co_await self->createServer(n, i); }(
                                                             this, trimmed, icon));
}

void ServerActions::requestDeleteServer(const QString& serverId)
{
    detach(
        [](ServerActions* self, QString id) -> QCoro::Task<void> { co_await self->deleteServer(id); }(this, serverId));
}

void ServerActions::requestLeaveServer(const QString& serverId)
{
    detach(
        [](ServerActions* self, QString id) -> QCoro::Task<void> { co_await self->leaveServer(id); }(this, serverId));
}

void ServerActions::requestAddChannel(const QString& serverId, const QString& typedName, const QString& type)
{
    const QString name = normaliseChannelName(typedName);
    if (name.isEmpty())
        return;
    // No options are passed, so the channel is requested with the default ChannelOptions.
    detach([](ServerActions* self, QString server, QString n, QString t) -> QCoro::Task<void> {
        co_await self->addChannel(server, n, t);
    }(this, serverId, name, type));
}

void ServerActions::requestRenameChannel(const QString& serverId, const QString& channelId, const QString& name)
{
    const QString trimmed = name.trimmed();
    const ServerPtr server = findServer(m_store->state(), serverId);
    // The pointer leads into the record that `server` keeps alive, so `server` must stay in scope
    // for as long as `channel` is used.
    const ChannelRecord* channel = server ? server->findChannel(channelId) : nullptr;
    // An unknown channel or an unchanged name sends nothing. The comparison is case-sensitive:
    // "General" to "general" is a change and goes out, while " General " is trimmed first and does
    // not.
    if (trimmed.isEmpty() || !channel || channel->name == trimmed)
        return;
    detach([](ServerActions* self, QString s, QString c, QString n) -> QCoro::Task<void> {
        co_await self->renameChannel(s, c, n);
    }(this, serverId, channelId, trimmed));
}

void ServerActions::requestDeleteChannel(const QString& serverId, const QString& channelId)
{
    // The store is not consulted first: a channel that is already gone is still asked for, and
    // deleteChannel() then refreshes the list if the service refuses.
    detach([](ServerActions* self, QString s, QString c) -> QCoro::Task<void> { co_await self->deleteChannel(s, c); }(
                                                             this, serverId, channelId));
}

} // namespace vemra::client
