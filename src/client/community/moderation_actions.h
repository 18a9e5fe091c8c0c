#pragma once

// ModerationActions: what a server's managers do to its members and roles — time-outs, kicks,
// bans, moves between voice channels, base roles, custom roles and their assignment — and a
// member's own look on the server. Each action calls the service once; a failure becomes an
// error toast with the service's text, else the action's fixed one, and false. After a success
// the store's member and role lists are refreshed as the action needs; the caller tells the user
// of the success in its own words. Nothing is asked while nobody is signed in, and an answer that
// arrives for another signed-in user changes nothing.
//
// The settings panel's own lists are loaded here too: each load hands back the list, or nothing
// after an error toast.

#include "community/community_actions.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <optional>

namespace vemra::client {

class ModerationActions : public QObject {
    Q_OBJECT
public:
    // `community`, and the store and service it works on, must outlive this object.
    explicit ModerationActions(CommunityActions* community, QObject* parent = nullptr);

    AppStore* store() const { return m_store; }
    CommunityActions* community() const { return m_community; }

    // Members.
    QCoro::Task<bool> kickMember(QString serverId, QString userId);
    // `hours` 0 bans for good; an empty reason sends none.
    QCoro::Task<bool> banMember(QString serverId, QString userId, int hours, QString reason = {});
    QCoro::Task<bool> unbanMember(QString serverId, QString userId);
    QCoro::Task<bool> timeoutMember(QString serverId, QString userId, int minutes);
    QCoro::Task<bool> untimeoutMember(QString serverId, QString userId);
    // An empty channel disconnects the member from voice.
    QCoro::Task<bool> moveVoiceMember(QString serverId, QString userId, QString channelId);
    // "moderator" or "member".
    QCoro::Task<bool> setMemberRole(QString serverId, QString userId, QString role);

    // Roles. Each success refreshes the server's roles and members together.
    QCoro::Task<bool> createRole(QString serverId, QString name, QString color, QStringList permissions = {});
    // `fields`: any of name, color, permissions, position.
    QCoro::Task<bool> updateRole(QString serverId, QString roleId, QJsonObject fields);
    QCoro::Task<bool> deleteRole(QString serverId, QString roleId);
    // The complete new list of the member's custom roles; the members are refreshed after.
    QCoro::Task<bool> assignMemberRoles(QString serverId, QString userId, QStringList roleIds);

    // The user's own look on the server: shown at once, then sent; after a failure the members
    // are reloaded so the service's values come back. A nick is cut to 32 characters.
    QCoro::Task<bool> updateMyAppearance(
        QString serverId, std::optional<QString> color, std::optional<QString> nick = std::nullopt);

    // The settings panel's lists.
    QCoro::Task<std::optional<QJsonArray>> loadMembers(QString serverId);
    QCoro::Task<std::optional<QJsonArray>> loadBans(QString serverId);
    QCoro::Task<std::optional<QJsonArray>> loadLog(QString serverId);
    QCoro::Task<std::optional<QJsonArray>> loadRoles(QString serverId);

    static constexpr int nickLimit = 32;

private:
    QString currentUserId() const;
    // Runs one request; false (with the toast) on failure or when the user changed meanwhile.
    QCoro::Task<bool> run(QCoro::Task<net::ApiResult> request, QString failure);
    QCoro::Task<std::optional<QJsonArray>> load(QCoro::Task<net::ApiResult> request, QString field, QString failure);
    QCoro::Task<void> refreshRolesAndMembers(QString serverId);

    CommunityActions* m_community;
    AppStore* m_store;
    net::Api* m_api;
};

} // namespace vemra::client
