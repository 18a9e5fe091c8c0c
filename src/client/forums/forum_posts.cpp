/*
 * State transitions for forum posts: each takes the current AppState and returns the next one,
 * leaving the old one as it was. Posts are immutable shared records in lists keyed by forum
 * channel, so an edit copies a record, changes the copy and puts it in a new list. Lists and posts
 * that did not change are reported as such to the slice helpers. A post's id also serves as a room
 * id, which is why deleting or bumping a post touches room state as well.
 */
#include "forums/forum_posts.h"

#include "state/list_ops.h"
#include "state/slice_ops.h"
#include "state/transitions.h"

#include <QJsonArray>

namespace vemra::client {

namespace {

// Rewrites every copy of the post; `edit` answers whether it changed the record.
template <class Edit> Map<List<ForumPostPtr>> editPost(const AppState& state, const QString& postId, Edit edit)
{
    return slice::mapValuesIf(state.forumPosts, [&](const QString&, const List<ForumPostPtr>& posts) {
        List<ForumPostPtr> edited = slice::mapIf(posts, [&](const ForumPostPtr& post) -> std::optional<ForumPostPtr> {
            if (post->id != postId)
                return std::nullopt;
            // The held record is const and may be shared with earlier states, so the edit works on
            // a copy, which is dropped if nothing changed.
            ForumPostRecord copy = *post;
            if (!edit(copy))
                return std::nullopt;
            return std::make_shared<const ForumPostRecord>(std::move(copy));
        });
        return edited == posts ? std::nullopt : std::optional(edited);
    });
}

template <class T> bool assignIfDifferent(T& field, T value)
{
    // The result tells editPost() whether a new record is needed; a patch repeating the present
    // values leaves the post as it is.
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

bool applyPatchKey(ForumPostRecord& post, const QString& key, const QJsonValue& value)
{
    using namespace Qt::Literals::StringLiterals;
    const auto text = [&] { return json::text(value); };
    const auto integer = [&] { return json::integer(value); };
    if (key == "title"_L1)
        return assignIfDifferent(post.title, text());
    if (key == "preview"_L1)
        return assignIfDifferent(post.preview, text());
    if (key == "pinned"_L1)
        return assignIfDifferent(post.pinned, json::flag(value));
    if (key == "closed"_L1)
        return assignIfDifferent(post.closed, json::flag(value));
    if (key == "following"_L1)
        return assignIfDifferent(post.following, json::flag(value));
    if (key == "replyCount"_L1)
        return assignIfDifferent(post.replyCount, static_cast<int>(integer()));
    if (key == "viewCount"_L1)
        return assignIfDifferent(post.viewCount, static_cast<int>(integer()));
    if (key == "lastActivityAt"_L1)
        return assignIfDifferent(post.lastActivityAt, integer());
    if (key == "createdAt"_L1)
        return assignIfDifferent(post.createdAt, integer());
    if (key == "authorName"_L1)
        return assignIfDifferent(post.authorName, text());
    if (key == "authorAvatar"_L1)
        return assignIfDifferent(post.authorAvatar, text());
    if (key == "authorAvatarFrame"_L1)
        return assignIfDifferent(post.authorAvatarFrame, text());
    if (key == "authorBadge"_L1)
        return assignIfDifferent(post.authorBadge, text());
    if (key == "tags"_L1) {
        // The patch replaces the whole tag list. Elements that are not objects are skipped, and a
        // value that is not an array clears the tags.
        std::vector<ForumTagRecord> tags;
        for (const QJsonValue& tag : value.toArray()) {
            if (tag.isObject())
                tags.push_back(ForumTagRecord::fromWire(tag.toObject()));
        }
        return assignIfDifferent(post.tags, std::move(tags));
    }
    // The post's identity and place (id, channelId, serverId, authorId) are not the patch's to move.
    return false;
}

} // namespace

AppState applyForumPostCreated(const AppState& state, ForumPostRecord post)
{
    if (post.id.isEmpty())
        return state;
    // The forum id is copied out because the post is moved from before the id is used as the key.
    const QString forum = post.channelId;
    const List<ForumPostPtr> current = state.forumPosts->value(forum, emptyList<ForumPostPtr>());
    // A post already held in this forum stays untouched, so receiving the same creation twice adds
    // no duplicate and does not undo later edits.
    for (const ForumPostPtr& held : *current) {
        if (held->id == post.id)
            return state;
    }
    std::vector<ForumPostPtr> posts;
    posts.reserve(current->size() + 1);
    // The new post goes to the front of the list.
    posts.push_back(std::make_shared<const ForumPostRecord>(std::move(post)));
    posts.insert(posts.end(), current->begin(), current->end());
    AppState next = state;
    next.forumPosts = slice::insert(state.forumPosts, forum, makeList(std::move(posts)));
    return next;
}

AppState applyForumPostUpdated(const AppState& state, const QString& postId, const QJsonObject& patch)
{
    if (postId.isEmpty() || patch.isEmpty())
        return state;
    AppState next = state;
    next.forumPosts = editPost(state, postId, [&](ForumPostRecord& post) {
        bool changed = false;
        // The patch call stands left of the || so that it runs for each key. The other way round,
        // once pinned had changed, a title in the same patch would be skipped.
        for (auto it = patch.begin(); it != patch.end(); ++it)
            changed = applyPatchKey(post, it.key(), it.value()) || changed;
        return changed;
    });
    return next;
}

AppState applyForumPostDeleted(const AppState& state, const QString& postId)
{
    if (postId.isEmpty())
        return state;
    // Looked up in the old state, which still holds the post; its forum and server are needed for
    // the fallbacks below.
    const auto where = forumChannelOf(state, postId);
    AppState next = state;
    next.forumPosts = slice::mapValuesIf(state.forumPosts, [&](const QString&, const List<ForumPostPtr>& posts) {
        List<ForumPostPtr> kept = slice::removeIf(posts, [&](const ForumPostPtr& p) { return p->id == postId; });
        return kept == posts ? std::nullopt : std::optional(kept);
    });
    // If the deleted post is open, the user lands in its forum: deleting p1 from forum f1 makes f1
    // the active room. A post not found in any forum leaves no active room.
    if (state.activeRoom == postId)
        next.activeRoom = where ? where->channelId : QString();
    // The server's remembered room would otherwise still point at the deleted post.
    if (where && state.lastRoomByServer->value(where->serverId) == postId)
        next.lastRoomByServer = slice::insert(state.lastRoomByServer, where->serverId, where->channelId);
    // Messages of a post carry its id as their channel, so they go with it, as do its read mark
    // and unread count below.
    next.messages = slice::removeIf(state.messages, [&](const MessagePtr& m) { return m->channelId == postId; });
    next.lastRead = slice::remove(state.lastRead, postId);
    next.unreadCounts = slice::remove(state.unreadCounts, postId);
    return next;
}

AppState bumpForumPostActivity(
    const AppState& state, const QString& roomId, const std::optional<qint64>& timestamp, qint64 now)
{
    if (roomId.isEmpty())
        return state;
    // The room id is recorded even when no post has it or the bump below is refused.
    AppState next = addKnownRoomId(state, roomId);
    next.forumPosts = editPost(state, roomId, [&](ForumPostRecord& post) {
        // A message stamped at or before the post's creation is not counted as a reply: with
        // createdAt 1000, a stamp of 1000 is ignored and 1001 counts. The test is skipped when the
        // timestamp is missing or createdAt is not positive.
        if (timestamp && post.createdAt > 0 && *timestamp <= post.createdAt)
            return false;
        post.replyCount += 1;
        // Without a timestamp the caller's present time stands in.
        post.lastActivityAt = timestamp.value_or(now);
        return true;
    });
    return next;
}

} // namespace vemra::client
