/*
 * Wires a user's token, REST client and store together, then answers questions about what the
 * store holds. Frames the store wants to send end up in a list that a test can read, not on a
 * socket. The lookups read the current state at each call, so they show what finished actions have
 * left there.
 */
#include "store_user.h"

#include "await_task.h"
#include "service_support.h"

namespace vemra::client::test {

// The client asks the lambda for the token, so it sees the current value of `token` and not a copy
// made here.
StoreUser::StoreUser(const QString& baseUrl, const QJsonObject& account)
    : nodes(&network, baseUrl)
    , token(tokenOf(account))
    , apiClient(&network, &nodes, [this] { return token; })
    , api(apiClient)
    , id(idOf(account))
{
    store.setCurrentUser(CurrentUser::fromWire(account.value("user").toObject()));
    store.setSendWsMessage([this](const QJsonObject& frame) {
        // While the gateway counts as closed, the store is told that the send failed and the frame
        // is not kept.
        if (!gatewayOpen)
            return false;
        frames << frame;
        return true;
    });
}

QStringList StoreUser::errorToasts() const
{
    QStringList out;
    for (const ToastRecord& toast : *store.state().toasts) {
        if (toast.type == QLatin1String("error"))
            out << toast.text;
    }
    return out;
}

QStringList StoreUser::roleNames(const QString& serverId) const
{
    QStringList out;
    for (const RoleRecord& role : *store.state().serverRoles->value(serverId, emptyList<RoleRecord>()))
        out << role.name;
    return out;
}

std::optional<MemberRecord> StoreUser::member(const QString& serverId, const QString& userId) const
{
    for (const MemberRecord& m : *store.state().serverMembers->value(serverId, emptyList<MemberRecord>())) {
        if (m.id == userId)
            return m;
    }
    return std::nullopt;
}

ServerPtr StoreUser::server(const QString& serverId) const
{
    return findServer(store.state(), serverId);
}

ServerPtr shareNewServer(StoreUser& owner, const QJsonObject& memberAccount, StoreUser* member)
{
    const ServerPtr made = await(owner.servers.createServer(QStringLiteral("Клуб")));
    if (!made)
        return {};
    const auto [link, error] = await(owner.servers.createServerInviteLink(made->id, 0));
    if (!link)
        return {};
    int status = 0;
    // The join is a plain request with the member's own token, so it works without a StoreUser for
    // the member.
    exchange(owner.nodes.currentBaseUrl() + QStringLiteral("/api/join-link"), "POST", { { "code", link->url } },
        tokenOf(memberAccount), &status);
    if (status != 200)
        return {};
    // That request went past the member's store, which gets to know the server through this
    // reload.
    if (member)
        awaitDone(member->community.refreshServers());
    return made;
}

} // namespace vemra::client::test
