#pragma once

// Forum posts as the realtime connection announces them, and the activity a new message brings.

#include "state/app_state.h"

#include <QJsonObject>
#include <optional>

namespace vemra::client {

// Puts a new post at the front of its forum's list; a post already listed changes nothing.
AppState applyForumPostCreated(const AppState& state, ForumPostRecord post);
// Writes every key of `patch` that names a field of the post record (by the record's own field
// names: `pinned`, `closed`, `tags`, ...) over every copy of the post. Unknown keys are ignored.
AppState applyForumPostUpdated(const AppState& state, const QString& postId, const QJsonObject& patch);
// Removes the post everywhere, with its messages, read mark and unread count; a view or a
// remembered room that showed it falls back to its forum.
AppState applyForumPostDeleted(const AppState& state, const QString& postId);
// A message in room `roomId`: a post with that id gains a reply and its activity time; the room
// becomes known either way. A message stamped no later than the post's creation does not count.
AppState bumpForumPostActivity(
    const AppState& state, const QString& roomId, const std::optional<qint64>& timestamp, qint64 now);

} // namespace vemra::client
