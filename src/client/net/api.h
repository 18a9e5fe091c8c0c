#pragma once

#include "net/api_client.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace vemra::client::net {

// Profile fields a user may change; only the ones set are sent (under their snake_case names).
struct ProfileChanges {
    std::optional<QString> nickname;
    std::optional<QString> avatar;
    std::optional<QString> avatarFrame;
    std::optional<QString> banner;
    std::optional<QString> friendRequestsPolicy;
    std::optional<QString> callPolicy;
};

// History paging: `limit` 0 and an empty `before` are left out of the query.
struct MessagesQuery {
    int limit = 0;
    QString before;
};

// Server settings besides name, icon and banner; each is sent only when set. An empty text is
// a value too: it clears the setting.
struct ServerSettings {
    std::optional<QString> description;
    std::optional<bool> isPublic;
    std::optional<QString> wallpaper;
};

struct ChannelOptions {
    std::optional<QString> description;
    std::optional<QString> createPostsRole;
};

// Forum listing filters; empty texts and a zero limit are left out of the query.
struct ForumPostsQuery {
    QString sort;
    QString tag;
    QString q;
    QString before;
    int limit = 0;
};

struct ForumPostDraft {
    QString title;
    QString text;
    QStringList tagIds;
};

// The service's REST operations by name. Each builds the path (identifiers percent-encoded as
// one segment), the query and the JSON body, and hands the service's answer back unchanged
// through ApiClient::apiRequest; nothing is cached or retried here.
class Api {
public:
    explicit Api(ApiClient& client)
        : m_client(client)
    { }

    ApiClient& client() const { return m_client; }

    using Result = QCoro::Task<ApiResult>;

    // Session and account
    Result getCaptcha();
    // `register` on the wire; the C++ keyword forbids the plain name.
    Result registerAccount(const QString& nickname, const QString& email, const QString& password,
        const QString& captchaId, const QString& captcha);
    Result login(const QString& email, const QString& password, const QString& captchaId, const QString& captcha);
    Result me();
    Result updateUserProfile(const QString& userId, const ProfileChanges& changes);
    Result getUser(const QString& userId);
    Result getAchievements(const QString& userId);
    Result searchUsers(const QString& nickname);

    // Friends
    Result getFriends();
    Result getFriendRequests();
    Result sendFriendRequest(const QString& userId);
    Result acceptFriendRequest(const QString& userId);
    Result declineFriendRequest(const QString& userId);
    Result removeFriend(const QString& userId);

    // Messages, reads, search, reports
    Result getMessages(const QString& roomId, const MessagesQuery& query = {});
    Result getReads();
    Result getUnread();
    Result searchMessages(const QString& query, const QString& serverId = {});
    Result reportContent(const QString& targetType, const QString& targetId, const QString& reason);
    Result addReaction(const QString& messageId, const QString& emoji);
    Result removeReaction(const QString& messageId, const QString& emoji);
    Result sendChannelMessage(const QString& channelId, const QString& text, const QString& replyTo = {});
    Result pinMessage(const QString& channelId, const QString& messageId);
    Result unpinMessage(const QString& channelId, const QString& messageId);
    Result getPinnedMessages(const QString& channelId);
    Result sendDMMessage(const QString& dmRoomId, const QString& text, const QString& replyTo = {});
    Result editDMMessage(const QString& dmRoomId, const QString& messageId, const QString& text);
    Result deleteDMMessage(const QString& dmRoomId, const QString& messageId);

    // Servers
    Result getServers();
    Result getServer(const QString& serverId);
    Result createServer(const QString& name, const std::optional<QString>& icon = std::nullopt,
        const std::optional<QJsonArray>& channels = std::nullopt);
    Result renameServer(const QString& serverId, const QString& name, const std::optional<QString>& icon = std::nullopt,
        const std::optional<QString>& banner = std::nullopt, const ServerSettings& settings = {});
    Result discoverServers(const QString& query);
    Result deleteServer(const QString& serverId);
    Result leaveServer(const QString& serverId);
    Result joinServer(const QString& serverId);
    Result getServerLog(const QString& serverId);

    // Channels
    Result addChannel(
        const QString& serverId, const QString& name, const QString& type, const ChannelOptions& options = {});
    // `extra` (write_role, speak_role, allowed_roles, description, create_posts_role) follows
    // `name` unchanged; an empty name asks the service to keep the current one.
    Result renameChannel(const QString& channelId, const QString& name, const QJsonObject& extra = {});
    Result deleteChannel(const QString& channelId);
    Result setChannelSlowmode(const QString& channelId, int seconds);
    // An empty channelId disconnects the member from voice (sent as null).
    Result moveVoiceMember(const QString& serverId, const QString& userId, const QString& channelId);

    // Members, roles, moderation
    Result getServerMembers(const QString& serverId);
    Result setMemberRole(const QString& serverId, const QString& userId, const QString& role);
    Result setMemberRoles(const QString& serverId, const QString& userId, const QStringList& roleIds);
    Result kickMember(const QString& serverId, const QString& userId);
    Result banMember(const QString& serverId, const QString& userId, const QJsonObject& options = {});
    Result unbanMember(const QString& serverId, const QString& userId);
    Result getServerBans(const QString& serverId);
    Result timeoutMember(const QString& serverId, const QString& userId, int minutes);
    Result untimeoutMember(const QString& serverId, const QString& userId);
    Result updateMemberAppearance(const QString& serverId, const QString& userId, const QJsonObject& appearance);
    Result getServerRoles(const QString& serverId);
    Result createRole(const QString& serverId, const QJsonObject& role);
    Result updateRole(const QString& serverId, const QString& roleId, const QJsonObject& role);
    Result deleteRole(const QString& serverId, const QString& roleId);

    // Invites
    Result inviteToServer(const QString& friendId, const QJsonObject& server);
    Result getServerInviteLink(const QString& serverId);
    Result createServerInviteLink(const QString& serverId, const QJsonObject& options = {});
    Result joinServerByLink(const QString& code);
    Result getServerInvites();
    Result acceptServerInvite(const QString& inviteId);
    Result declineServerInvite(const QString& inviteId);

    // Forums
    Result getForumTags(const QString& forumId);
    Result createForumTag(const QString& forumId, const QJsonObject& tag);
    Result updateForumTag(const QString& tagId, const QJsonObject& tag);
    Result deleteForumTag(const QString& tagId);
    Result getForumPosts(const QString& forumId, const ForumPostsQuery& query = {});
    Result createForumPost(const QString& forumId, const ForumPostDraft& post);
    Result getForumPost(const QString& postId);
    Result setForumPostTags(const QString& postId, const QStringList& tagIds);
    Result pinForumPost(const QString& postId, bool on);
    Result closeForumPost(const QString& postId, bool on);
    Result followForumPost(const QString& postId, bool on);
    Result deleteForumPost(const QString& postId);
    Result sendForumMessage(const QString& postId, const QString& text, const QString& replyTo = {});
    Result editForumMessage(const QString& postId, const QString& messageId, const QString& text);
    Result deleteForumMessage(const QString& postId, const QString& messageId);

    // Media
    Result searchGifs(const QString& query, int limit = 16);

private:
    ApiClient& m_client;
};

} // namespace vemra::client::net
