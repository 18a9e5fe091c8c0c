#pragma once

// ServerActions: what the user does to servers, channels, folders and invitations. The asynchronous
// ones call the service and apply its answer as one state change; a failure the user must hear of
// becomes an error toast with the operation's text (the service's own where the operation says
// so), the others are only logged. Nothing is asked while nobody is signed in, and an answer that
// arrives for another signed-in user changes nothing. Folder actions are local and immediate.
//
// The Q_INVOKABLE methods are the menus' fire-and-forget forms of the same actions.

#include "community/community_actions.h"
#include "community/server_edits.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QRandomGenerator>
#include <functional>
#include <optional>

namespace vemra::client {

// What a request with an inline answer came to: the error text is empty on success, else the
// service's text, or empty too when it gave none (the caller has its own fixed text).
struct ActionOutcome {
    bool ok = false;
    QString error;
};

struct InviteLink {
    QString url;
    int maxUses = 0; // 0: no limit
};

struct DiscoveredServer {
    QString id;
    QString name;
    QString icon;
    QString badge;
    QString description;
    int memberCount = 0;
    bool joined = false;
    static DiscoveredServer fromWire(const QJsonObject& server);
};

class ServerActions : public QObject {
    Q_OBJECT
public:
    // `community`, and the store and service it works on, must outlive this object.
    explicit ServerActions(CommunityActions* community, QObject* parent = nullptr);

    AppStore* store() const { return m_store; }
    CommunityActions* community() const { return m_community; }

    // Local clock and random source of new folder ids, replaceable for tests.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Servers. The owner cannot leave: leaving then shows why and sends nothing (false).
    QCoro::Task<ServerPtr> createServer(QString name, QString icon = {});
    QCoro::Task<bool> renameServer(QString serverId, ServerEdit edit);
    QCoro::Task<bool> deleteServer(QString serverId);
    QCoro::Task<bool> leaveServer(QString serverId);

    // Channels. `addChannel` sends the name as given; the channel list normalises what was typed.
    QCoro::Task<bool> addChannel(QString serverId, QString name, QString type, net::ChannelOptions options = {});
    QCoro::Task<bool> renameChannel(QString serverId, QString channelId, QString name);
    QCoro::Task<bool> deleteChannel(QString serverId, QString channelId);
    // `fields`: write_role, speak_role, allowed_roles, and for forums description, create_posts_role.
    QCoro::Task<bool> updateChannelPerms(QString serverId, QString channelId, QJsonObject fields);
    QCoro::Task<bool> setChannelSlowmode(QString serverId, QString channelId, int seconds);

    // Invitations received: accepting joins and opens the server (null on failure, only logged).
    QCoro::Task<ServerPtr> acceptServerInvite(QJsonObject invitation);
    QCoro::Task<bool> declineServerInvite(QString invitationId);

    // Inviting: a friend (the service takes the server by the record's id), or by link.
    QCoro::Task<ActionOutcome> inviteToServer(QString friendId, QString serverId);
    QCoro::Task<std::optional<InviteLink>> serverInviteLink(QString serverId);
    QCoro::Task<std::pair<std::optional<InviteLink>, QString>> createServerInviteLink(QString serverId, int maxUses);

    // Discovery: the public servers whose name holds the query (all for an empty one), or the error.
    QCoro::Task<std::pair<std::optional<std::vector<DiscoveredServer>>, QString>> discoverServers(QString query);
    // Joins a public server, refreshes the list and opens it.
    QCoro::Task<ActionOutcome> joinServer(QString serverId);

    // Folders.
    Q_INVOKABLE QString addFolder(const QString& name);
    Q_INVOKABLE void renameFolder(const QString& folderId, const QString& name);
    Q_INVOKABLE void deleteFolder(const QString& folderId);
    Q_INVOKABLE void toggleFolderCollapsed(const QString& folderId);
    // An empty folder id takes the server out of its folder.
    Q_INVOKABLE void moveServerToFolder(const QString& serverId, const QString& folderId);
    // The menu's choice: the folder holding the server lets it go, another takes it.
    Q_INVOKABLE void chooseFolder(const QString& serverId, const QString& folderId);
    // "Новая папка…": a new folder (a blank name gives "Новая папка") that takes the server.
    Q_INVOKABLE void moveServerToNewFolder(const QString& serverId, const QString& name);

    // The menus' and dialogs' forms.
    Q_INVOKABLE void requestCreateServer(const QString& name, const QString& icon);
    Q_INVOKABLE void requestDeleteServer(const QString& serverId);
    Q_INVOKABLE void requestLeaveServer(const QString& serverId);
    // The typed name is normalised; a blank one makes nothing.
    Q_INVOKABLE void requestAddChannel(const QString& serverId, const QString& typedName, const QString& type);
    // A blank name keeps the channel as it is; no lower-casing.
    Q_INVOKABLE void requestRenameChannel(const QString& serverId, const QString& channelId, const QString& name);
    Q_INVOKABLE void requestDeleteChannel(const QString& serverId, const QString& channelId);

    // Whether the signed-in user owns the server (by role, else by ownership).
    Q_INVOKABLE bool ownsServer(const QString& serverId) const;
    // The folder holding the server, or empty for none.
    Q_INVOKABLE QString folderOfServer(const QString& serverId) const;

private:
    QString currentUserId() const;
    ServerPtr joinedRecord(const QJsonObject& wire, const QString& ownerFallback) const;

    CommunityActions* m_community;
    AppStore* m_store;
    net::Api* m_api;
    std::function<qint64()> m_clock;
    QRandomGenerator m_random { QRandomGenerator::securelySeeded() };
};

} // namespace vemra::client
