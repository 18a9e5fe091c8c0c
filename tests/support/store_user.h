#pragma once

// One signed-in user's store with the community, server and moderation actions over a REST client
// of its own, against the local service: the actions without the rest of a client root, for tests
// of what each leaves in the store.

#include "community/community_actions.h"
#include "community/moderation_actions.h"
#include "community/server_actions.h"
#include "net/api.h"
#include "net/api_client.h"
#include "net/node_list.h"
#include "state/app_store.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <optional>

namespace vemra::client::test {

struct StoreUser {
    QNetworkAccessManager network;
    net::NodeList nodes;
    QString token;
    net::ApiClient apiClient;
    net::Api api;
    AppStore store { nullptr };
    CommunityActions community { &store, &api };
    ServerActions servers { &community };
    ModerationActions moderation { &community };
    QString id;
    // What the gateway would have sent while it counts as open.
    bool gatewayOpen = false;
    QList<QJsonObject> frames;

    // `account` is the service's answer to `register` ({token, user}).
    StoreUser(const QString& baseUrl, const QJsonObject& account);

    QStringList errorToasts() const;
    // The names of the server's roles in the store, in its order.
    QStringList roleNames(const QString& serverId) const;
    std::optional<MemberRecord> member(const QString& serverId, const QString& userId) const;
    ServerPtr server(const QString& serverId) const;
};

// A new server "Клуб" of `owner` that the holder of `memberAccount` joins by an unlimited link at
// the service; `member`, when given, then reloads its server list. Null when a step was refused.
ServerPtr shareNewServer(StoreUser& owner, const QJsonObject& memberAccount, StoreUser* member = nullptr);

} // namespace vemra::client::test
