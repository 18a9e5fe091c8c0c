#pragma once

// CommunityActions: the store actions that load servers, members, friends and invitations from
// the service. Each fetches, maps the answer to records and applies it as one state change; a
// failure is only logged and changes nothing. Answers are dropped when the signed-in user changed
// while they were on their way, and nothing is asked while nobody is signed in. The object may
// go away while a request is pending.

#include "community/friends.h"
#include "net/api.h"
#include "state/app_store.h"

#include <QCoroTask>
#include <QObject>
#include <functional>

namespace vemra::client {

// What joining by an invite link came to: the server that was opened, or the reason it was not
// (the service's text, empty when it gave none).
struct JoinedServer {
    ServerPtr server;
    QString error;
    // The user was on the server before (a link to a server of one's own, say): nothing was joined.
    bool alreadyMember = false;
};

class CommunityActions : public QObject {
    Q_OBJECT
public:
    // `store` and `api` must outlive this object.
    CommunityActions(AppStore* store, net::Api* api, QObject* parent = nullptr);

    // What the actions work on, for the views that run them.
    AppStore* store() const { return m_store; }
    net::Api& api() const { return *m_api; }

    // Local clock (presence entries are stamped with it), replaceable for tests.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // The server list, one refresh at a time (a call while one runs is dropped). A signed-in
    // user with no server at all gets "Мой сервер", which opens.
    QCoro::Task<void> refreshServers();
    QCoro::Task<void> refreshServerMembers(QString serverId);
    QCoro::Task<void> refreshServerRoles(QString serverId);
    // Friends and incoming requests, fetched together; presence merged from the friend list.
    QCoro::Task<void> refreshFriends();
    QCoro::Task<void> refreshServerInvites();
    // Adds a friend by exact nickname: the first user the search finds is asked, and the friend
    // lists are refreshed after a request went out. Nothing is attempted (nullopt) for an empty
    // nickname or while nobody is signed in.
    QCoro::Task<std::optional<AddFriendOutcome>> addFriendByNickname(QString nickname);
    // Answer an incoming request or drop a friend, then refresh the lists; failures are only logged.
    QCoro::Task<void> answerFriendRequest(QString userId, bool accept);
    QCoro::Task<void> removeFriend(QString userId);
    // The friend actions of the profile view, the user card and the user menu: the service's answer
    // is handed back (the caller tells the user about a failure), and the friend lists are refreshed
    // after every attempt that was made. Nothing is asked while nobody is signed in (nullopt).
    QCoro::Task<std::optional<net::ApiResult>> sendFriendRequest(QString userId);
    QCoro::Task<std::optional<net::ApiResult>> unfriend(QString userId);
    // Creates a server (with the icon when one is given), appends it and opens it at its first text
    // channel; null on failure.
    QCoro::Task<ServerPtr> createServer(QString name, QString icon = {});
    // Joins with an invite code or a whole invite link (sent as typed, trimmed), refreshes the
    // server list and opens the joined server at its first text channel.
    QCoro::Task<JoinedServer> joinServerByLink(QString code);

    // The own presence: each stores the value (persisted) and announces it on the gateway when a
    // connection is open; nothing is queued while it is down (the next identification re-sends).
    void setMyStatus(const QString& status);
    void setMyActivity(const QString& activity);
    void setMyCustomStatus(const QString& text);
    // Changes the signed-in user's profile. True when the service answered with the new profile:
    // then the signed-in user is rebuilt from it, the custom status taken over (not sent), and the
    // friend lists refreshed in the background. Otherwise an error toast and false; false at once
    // while nobody is signed in.
    QCoro::Task<bool> updateUserProfile(net::ProfileChanges changes);

private:
    QString currentUserId() const;
    QCoro::Task<ServerPtr> createServerRecord(QString name, QString icon = {});

    AppStore* m_store;
    net::Api* m_api;
    std::function<qint64()> m_clock;
};

} // namespace vemra::client
