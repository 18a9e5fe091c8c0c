#include "net/api.h"

#include <QUrl>
#include <utility>

namespace vemra::client::net {

using namespace Qt::StringLiterals;

namespace {

// One path segment or query value, with everything outside the unreserved set escaped, so an
// identifier holding "/", "?", "#", spaces or emoji stays one segment.
QString enc(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

class Query {
public:
    Query& add(const QString& key, const QString& value)
    {
        m_text += (m_text.isEmpty() ? u"?"_s : u"&"_s) + enc(key) + u"="_s + enc(value);
        return *this;
    }
    Query& addIf(bool given, const QString& key, const QString& value) { return given ? add(key, value) : *this; }
    QString text() const { return m_text; }

private:
    QString m_text;
};

void putIf(QJsonObject& body, const QString& key, const std::optional<QString>& value)
{
    if (value)
        body.insert(key, *value);
}

void putIfNotEmpty(QJsonObject& body, const QString& key, const QString& value)
{
    if (!value.isEmpty())
        body.insert(key, value);
}

QJsonArray toArray(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

} // namespace

// Session and account

Api::Result Api::getCaptcha()
{
    return m_client.apiRequest(u"/api/captcha"_s);
}

Api::Result Api::registerAccount(const QString& nickname, const QString& email, const QString& password,
    const QString& captchaId, const QString& captcha)
{
    return m_client.apiRequest(u"/api/register"_s, HttpMethod::Post,
        QJsonObject { { u"nickname"_s, nickname }, { u"email"_s, email }, { u"password"_s, password },
            { u"captcha_id"_s, captchaId }, { u"captcha"_s, captcha } });
}

Api::Result Api::login(const QString& email, const QString& password, const QString& captchaId, const QString& captcha)
{
    return m_client.apiRequest(u"/api/login"_s, HttpMethod::Post,
        QJsonObject { { u"email"_s, email }, { u"password"_s, password }, { u"captcha_id"_s, captchaId },
            { u"captcha"_s, captcha } });
}

Api::Result Api::me()
{
    return m_client.apiRequest(u"/api/me"_s);
}

Api::Result Api::updateUserProfile(const QString& userId, const ProfileChanges& changes)
{
    QJsonObject body;
    putIf(body, u"nickname"_s, changes.nickname);
    putIf(body, u"avatar"_s, changes.avatar);
    putIf(body, u"avatar_frame"_s, changes.avatarFrame);
    putIf(body, u"banner"_s, changes.banner);
    putIf(body, u"friend_requests_policy"_s, changes.friendRequestsPolicy);
    putIf(body, u"call_policy"_s, changes.callPolicy);
    return m_client.apiRequest(u"/api/users/"_s + enc(userId), HttpMethod::Patch, body);
}

Api::Result Api::getUser(const QString& userId)
{
    return m_client.apiRequest(u"/api/users/"_s + enc(userId));
}

Api::Result Api::getAchievements(const QString& userId)
{
    return m_client.apiRequest(u"/api/users/"_s + enc(userId) + u"/achievements"_s);
}

Api::Result Api::searchUsers(const QString& nickname)
{
    return m_client.apiRequest(u"/api/users/search"_s + Query().add(u"nickname"_s, nickname).text());
}

// Friends

Api::Result Api::getFriends()
{
    return m_client.apiRequest(u"/api/friends"_s);
}

Api::Result Api::getFriendRequests()
{
    return m_client.apiRequest(u"/api/friend-requests"_s);
}

Api::Result Api::sendFriendRequest(const QString& userId)
{
    return m_client.apiRequest(u"/api/users/"_s + enc(userId) + u"/friend-request"_s, HttpMethod::Post);
}

Api::Result Api::acceptFriendRequest(const QString& userId)
{
    return m_client.apiRequest(u"/api/users/"_s + enc(userId) + u"/friend-request/accept"_s, HttpMethod::Post);
}

Api::Result Api::declineFriendRequest(const QString& userId)
{
    return m_client.apiRequest(u"/api/users/"_s + enc(userId) + u"/friend-request/decline"_s, HttpMethod::Post);
}

Api::Result Api::removeFriend(const QString& userId)
{
    return m_client.apiRequest(u"/api/friends/"_s + enc(userId), HttpMethod::Delete);
}

// Messages, reads, search, reports

Api::Result Api::getMessages(const QString& roomId, const MessagesQuery& query)
{
    const QString q = Query()
                          .add(u"room_id"_s, roomId)
                          .addIf(query.limit != 0, u"limit"_s, QString::number(query.limit))
                          .addIf(!query.before.isEmpty(), u"before"_s, query.before)
                          .text();
    return m_client.apiRequest(u"/api/messages"_s + q);
}

Api::Result Api::getReads()
{
    return m_client.apiRequest(u"/api/reads"_s);
}

Api::Result Api::getUnread()
{
    return m_client.apiRequest(u"/api/unread"_s);
}

Api::Result Api::searchMessages(const QString& query, const QString& serverId)
{
    const QString q = Query().add(u"q"_s, query).addIf(!serverId.isEmpty(), u"server_id"_s, serverId).text();
    return m_client.apiRequest(u"/api/search"_s + q);
}

Api::Result Api::reportContent(const QString& targetType, const QString& targetId, const QString& reason)
{
    return m_client.apiRequest(u"/api/reports"_s, HttpMethod::Post,
        QJsonObject { { u"target_type"_s, targetType }, { u"target_id"_s, targetId }, { u"reason"_s, reason } });
}

Api::Result Api::addReaction(const QString& messageId, const QString& emoji)
{
    return m_client.apiRequest(u"/api/messages/"_s + enc(messageId) + u"/reactions"_s, HttpMethod::Post,
        QJsonObject { { u"emoji"_s, emoji } });
}

Api::Result Api::removeReaction(const QString& messageId, const QString& emoji)
{
    return m_client.apiRequest(
        u"/api/messages/"_s + enc(messageId) + u"/reactions/"_s + enc(emoji), HttpMethod::Delete);
}

namespace {

QJsonObject messageBody(const QString& text, const QString& replyTo)
{
    QJsonObject body { { u"text"_s, text } };
    putIfNotEmpty(body, u"reply_to"_s, replyTo);
    return body;
}

} // namespace

Api::Result Api::sendChannelMessage(const QString& channelId, const QString& text, const QString& replyTo)
{
    return m_client.apiRequest(
        u"/api/channels/"_s + enc(channelId) + u"/messages"_s, HttpMethod::Post, messageBody(text, replyTo));
}

Api::Result Api::pinMessage(const QString& channelId, const QString& messageId)
{
    return m_client.apiRequest(
        u"/api/channels/"_s + enc(channelId) + u"/messages/"_s + enc(messageId) + u"/pin"_s, HttpMethod::Post);
}

Api::Result Api::unpinMessage(const QString& channelId, const QString& messageId)
{
    return m_client.apiRequest(
        u"/api/channels/"_s + enc(channelId) + u"/messages/"_s + enc(messageId) + u"/pin"_s, HttpMethod::Delete);
}

Api::Result Api::getPinnedMessages(const QString& channelId)
{
    return m_client.apiRequest(u"/api/channels/"_s + enc(channelId) + u"/pinned"_s);
}

Api::Result Api::sendDMMessage(const QString& dmRoomId, const QString& text, const QString& replyTo)
{
    return m_client.apiRequest(
        u"/api/dms/"_s + enc(dmRoomId) + u"/messages"_s, HttpMethod::Post, messageBody(text, replyTo));
}

Api::Result Api::editDMMessage(const QString& dmRoomId, const QString& messageId, const QString& text)
{
    return m_client.apiRequest(u"/api/dms/"_s + enc(dmRoomId) + u"/messages/"_s + enc(messageId), HttpMethod::Patch,
        QJsonObject { { u"text"_s, text } });
}

Api::Result Api::deleteDMMessage(const QString& dmRoomId, const QString& messageId)
{
    return m_client.apiRequest(u"/api/dms/"_s + enc(dmRoomId) + u"/messages/"_s + enc(messageId), HttpMethod::Delete);
}

// Servers

Api::Result Api::getServers()
{
    return m_client.apiRequest(u"/api/servers"_s);
}

Api::Result Api::getServer(const QString& serverId)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId));
}

Api::Result Api::createServer(
    const QString& name, const std::optional<QString>& icon, const std::optional<QJsonArray>& channels)
{
    QJsonObject body { { u"name"_s, name } };
    putIf(body, u"icon"_s, icon);
    if (channels)
        body.insert(u"channels"_s, *channels);
    return m_client.apiRequest(u"/api/servers"_s, HttpMethod::Post, body);
}

Api::Result Api::renameServer(const QString& serverId, const QString& name, const std::optional<QString>& icon,
    const std::optional<QString>& banner, const ServerSettings& settings)
{
    QJsonObject body { { u"name"_s, name } };
    putIf(body, u"icon"_s, icon);
    putIf(body, u"banner"_s, banner);
    putIf(body, u"description"_s, settings.description);
    if (settings.isPublic)
        body.insert(u"is_public"_s, *settings.isPublic);
    putIf(body, u"wallpaper"_s, settings.wallpaper);
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId), HttpMethod::Patch, body);
}

Api::Result Api::discoverServers(const QString& query)
{
    // The query goes out even when empty: the service then lists everything public.
    return m_client.apiRequest(u"/api/servers/discover"_s + Query().add(u"q"_s, query).text());
}

Api::Result Api::deleteServer(const QString& serverId)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId), HttpMethod::Delete);
}

Api::Result Api::leaveServer(const QString& serverId)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/leave"_s, HttpMethod::Post);
}

Api::Result Api::joinServer(const QString& serverId)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/join"_s, HttpMethod::Post);
}

Api::Result Api::getServerLog(const QString& serverId)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/log"_s);
}

// Channels

Api::Result Api::addChannel(
    const QString& serverId, const QString& name, const QString& type, const ChannelOptions& options)
{
    QJsonObject body { { u"name"_s, name }, { u"type"_s, type } };
    putIf(body, u"description"_s, options.description);
    putIf(body, u"create_posts_role"_s, options.createPostsRole);
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/channels"_s, HttpMethod::Post, body);
}

Api::Result Api::renameChannel(const QString& channelId, const QString& name, const QJsonObject& extra)
{
    QJsonObject body { { u"name"_s, name } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body.insert(it.key(), it.value());
    return m_client.apiRequest(u"/api/channels/"_s + enc(channelId), HttpMethod::Patch, body);
}

Api::Result Api::deleteChannel(const QString& channelId)
{
    return m_client.apiRequest(u"/api/channels/"_s + enc(channelId), HttpMethod::Delete);
}

Api::Result Api::setChannelSlowmode(const QString& channelId, int seconds)
{
    return m_client.apiRequest(
        u"/api/channels/"_s + enc(channelId), HttpMethod::Patch, QJsonObject { { u"slowmode"_s, seconds } });
}

Api::Result Api::moveVoiceMember(const QString& serverId, const QString& userId, const QString& channelId)
{
    const QJsonValue channel = channelId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(channelId);
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/voice/move"_s, HttpMethod::Post,
        QJsonObject { { u"user_id"_s, userId }, { u"channel_id"_s, channel } });
}

// Members, roles, moderation

namespace {

QString memberPath(const QString& serverId, const QString& userId, const QString& action)
{
    return u"/api/servers/"_s + enc(serverId) + u"/members/"_s + enc(userId) + u"/"_s + action;
}

} // namespace

Api::Result Api::getServerMembers(const QString& serverId)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/members"_s);
}

Api::Result Api::setMemberRole(const QString& serverId, const QString& userId, const QString& role)
{
    return m_client.apiRequest(
        memberPath(serverId, userId, u"role"_s), HttpMethod::Post, QJsonObject { { u"role"_s, role } });
}

Api::Result Api::setMemberRoles(const QString& serverId, const QString& userId, const QStringList& roleIds)
{
    return m_client.apiRequest(memberPath(serverId, userId, u"roles"_s), HttpMethod::Post,
        QJsonObject { { u"role_ids"_s, toArray(roleIds) } });
}

Api::Result Api::kickMember(const QString& serverId, const QString& userId)
{
    return m_client.apiRequest(memberPath(serverId, userId, u"kick"_s), HttpMethod::Post);
}

Api::Result Api::banMember(const QString& serverId, const QString& userId, const QJsonObject& options)
{
    return m_client.apiRequest(memberPath(serverId, userId, u"ban"_s), HttpMethod::Post, options);
}

Api::Result Api::unbanMember(const QString& serverId, const QString& userId)
{
    return m_client.apiRequest(memberPath(serverId, userId, u"unban"_s), HttpMethod::Post);
}

Api::Result Api::getServerBans(const QString& serverId)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/bans"_s);
}

Api::Result Api::timeoutMember(const QString& serverId, const QString& userId, int minutes)
{
    return m_client.apiRequest(
        memberPath(serverId, userId, u"timeout"_s), HttpMethod::Post, QJsonObject { { u"minutes"_s, minutes } });
}

Api::Result Api::untimeoutMember(const QString& serverId, const QString& userId)
{
    return m_client.apiRequest(memberPath(serverId, userId, u"untimeout"_s), HttpMethod::Post);
}

Api::Result Api::updateMemberAppearance(const QString& serverId, const QString& userId, const QJsonObject& appearance)
{
    return m_client.apiRequest(memberPath(serverId, userId, u"appearance"_s), HttpMethod::Post, appearance);
}

Api::Result Api::getServerRoles(const QString& serverId)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/roles"_s);
}

Api::Result Api::createRole(const QString& serverId, const QJsonObject& role)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/roles"_s, HttpMethod::Post, role);
}

Api::Result Api::updateRole(const QString& serverId, const QString& roleId, const QJsonObject& role)
{
    return m_client.apiRequest(
        u"/api/servers/"_s + enc(serverId) + u"/roles/"_s + enc(roleId), HttpMethod::Patch, role);
}

Api::Result Api::deleteRole(const QString& serverId, const QString& roleId)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/roles/"_s + enc(roleId), HttpMethod::Delete);
}

// Invites

Api::Result Api::inviteToServer(const QString& friendId, const QJsonObject& server)
{
    return m_client.apiRequest(
        u"/api/servers/invite"_s, HttpMethod::Post, QJsonObject { { u"to_id"_s, friendId }, { u"server"_s, server } });
}

Api::Result Api::getServerInviteLink(const QString& serverId)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/invite-link"_s);
}

Api::Result Api::createServerInviteLink(const QString& serverId, const QJsonObject& options)
{
    return m_client.apiRequest(u"/api/servers/"_s + enc(serverId) + u"/invite-link"_s, HttpMethod::Post, options);
}

Api::Result Api::joinServerByLink(const QString& code)
{
    return m_client.apiRequest(u"/api/join-link"_s, HttpMethod::Post, QJsonObject { { u"code"_s, code.trimmed() } });
}

Api::Result Api::getServerInvites()
{
    return m_client.apiRequest(u"/api/server-invites"_s);
}

Api::Result Api::acceptServerInvite(const QString& inviteId)
{
    return m_client.apiRequest(u"/api/server-invites/"_s + enc(inviteId) + u"/accept"_s, HttpMethod::Post);
}

Api::Result Api::declineServerInvite(const QString& inviteId)
{
    return m_client.apiRequest(u"/api/server-invites/"_s + enc(inviteId) + u"/decline"_s, HttpMethod::Post);
}

// Forums

Api::Result Api::getForumTags(const QString& forumId)
{
    return m_client.apiRequest(u"/api/forums/"_s + enc(forumId) + u"/tags"_s);
}

Api::Result Api::createForumTag(const QString& forumId, const QJsonObject& tag)
{
    return m_client.apiRequest(u"/api/forums/"_s + enc(forumId) + u"/tags"_s, HttpMethod::Post, tag);
}

Api::Result Api::updateForumTag(const QString& tagId, const QJsonObject& tag)
{
    return m_client.apiRequest(u"/api/forums/tags/"_s + enc(tagId), HttpMethod::Patch, tag);
}

Api::Result Api::deleteForumTag(const QString& tagId)
{
    return m_client.apiRequest(u"/api/forums/tags/"_s + enc(tagId), HttpMethod::Delete);
}

Api::Result Api::getForumPosts(const QString& forumId, const ForumPostsQuery& query)
{
    const QString q = Query()
                          .addIf(!query.sort.isEmpty(), u"sort"_s, query.sort)
                          .addIf(!query.tag.isEmpty(), u"tag"_s, query.tag)
                          .addIf(!query.q.isEmpty(), u"q"_s, query.q)
                          .addIf(!query.before.isEmpty(), u"before"_s, query.before)
                          .addIf(query.limit != 0, u"limit"_s, QString::number(query.limit))
                          .text();
    return m_client.apiRequest(u"/api/forums/"_s + enc(forumId) + u"/posts"_s + q);
}

Api::Result Api::createForumPost(const QString& forumId, const ForumPostDraft& post)
{
    return m_client.apiRequest(u"/api/forums/"_s + enc(forumId) + u"/posts"_s, HttpMethod::Post,
        QJsonObject { { u"title"_s, post.title }, { u"text"_s, post.text }, { u"tag_ids"_s, toArray(post.tagIds) } });
}

Api::Result Api::getForumPost(const QString& postId)
{
    return m_client.apiRequest(u"/api/forums/posts/"_s + enc(postId));
}

Api::Result Api::setForumPostTags(const QString& postId, const QStringList& tagIds)
{
    return m_client.apiRequest(u"/api/forums/posts/"_s + enc(postId) + u"/tags"_s, HttpMethod::Post,
        QJsonObject { { u"tag_ids"_s, toArray(tagIds) } });
}

Api::Result Api::pinForumPost(const QString& postId, bool on)
{
    return m_client.apiRequest(
        u"/api/forums/posts/"_s + enc(postId) + u"/pin"_s, on ? HttpMethod::Post : HttpMethod::Delete);
}

Api::Result Api::closeForumPost(const QString& postId, bool on)
{
    return m_client.apiRequest(
        u"/api/forums/posts/"_s + enc(postId) + u"/close"_s, on ? HttpMethod::Post : HttpMethod::Delete);
}

Api::Result Api::followForumPost(const QString& postId, bool on)
{
    return m_client.apiRequest(
        u"/api/forums/posts/"_s + enc(postId) + u"/follow"_s, on ? HttpMethod::Post : HttpMethod::Delete);
}

Api::Result Api::deleteForumPost(const QString& postId)
{
    return m_client.apiRequest(u"/api/forums/posts/"_s + enc(postId), HttpMethod::Delete);
}

Api::Result Api::sendForumMessage(const QString& postId, const QString& text, const QString& replyTo)
{
    return m_client.apiRequest(
        u"/api/forums/posts/"_s + enc(postId) + u"/messages"_s, HttpMethod::Post, messageBody(text, replyTo));
}

Api::Result Api::editForumMessage(const QString& postId, const QString& messageId, const QString& text)
{
    return m_client.apiRequest(u"/api/forums/posts/"_s + enc(postId) + u"/messages/"_s + enc(messageId),
        HttpMethod::Patch, QJsonObject { { u"text"_s, text } });
}

Api::Result Api::deleteForumMessage(const QString& postId, const QString& messageId)
{
    return m_client.apiRequest(
        u"/api/forums/posts/"_s + enc(postId) + u"/messages/"_s + enc(messageId), HttpMethod::Delete);
}

// Media

Api::Result Api::searchGifs(const QString& query, int limit)
{
    return m_client.apiRequest(
        u"/api/gifs/search"_s + Query().add(u"q"_s, query).add(u"limit"_s, QString::number(limit)).text());
}

} // namespace vemra::client::net
