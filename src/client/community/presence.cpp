/*
 * Folds presence, profile and removal events into a new AppState and leaves the one passed in
 * untouched. Single updates and snapshots both end in applyUserStatusChange(), which keeps one
 * live entry per user id. Profile and badge changes share editUserEverywhere(), which visits the
 * collections holding a copy of the user's name, avatar, frame and badge. A new collection with
 * such copies has to be added there, and in removeUserLocally() if the user should vanish from it.
 * Time comes in as `now`; no function here reads a clock.
 */
#include "community/presence.h"

#include "state/list_ops.h"
#include "state/slice_ops.h"

#include <QSet>

namespace vemra::client {

AppState applyUserStatusChange(const AppState& state, const QString& userId, const QString& status,
    const QString& activity, const std::optional<QString>& customStatus, const std::optional<qint64>& lastSeen,
    qint64 now)
{
    if (userId.isEmpty())
        return state;
    const auto it = state.userStatuses->constFind(userId);
    const bool held = it != state.userStatuses->constEnd();
    // No value means "not told", so the held text stays; an empty string is a value and clears it.
    // The last-seen time follows the same rule, with 0 when nothing is held.
    const QString custom = customStatus.value_or(held ? it->customStatus : QString());
    const qint64 seen = lastSeen.value_or(held ? it->lastSeen : 0);
    // A repeat of what is held returns the same state, so `ts` marks the last change, not the last
    // report.
    if (held && it->status == status && it->activity == activity && it->customStatus == custom && it->lastSeen == seen)
        return state;
    UserStatusEntry entry;
    entry.status = status.isEmpty() ? QStringLiteral("online") : status;
    entry.activity = activity;
    entry.customStatus = custom;
    entry.lastSeen = seen;
    entry.ts = now;
    AppState next = state;
    next.userStatuses = slice::insert(state.userStatuses, userId, std::move(entry));
    return next;
}

// Works in two passes: the first applies the users named in the snapshot, the second turns held
// users it leaves out to "offline". Say A is held online and B offline with last seen 100; a
// snapshot naming neither, at now = 500, sets A offline with last seen 500 and leaves B at 100.
AppState applyPresenceSnapshot(const AppState& state, const std::vector<PresenceUpdate>& users, qint64 now)
{
    const QString me = state.currentUser ? state.currentUser->id : QString();
    AppState next = state;
    QSet<QString> named;
    for (const PresenceUpdate& user : users) {
        named.insert(user.userId);
        // The user's own entry is not taken from a snapshot, nor set offline in the second pass.
        if (user.userId == me)
            continue;
        // A snapshot entry brings no last-seen time here, so the held one is kept.
        next = applyUserStatusChange(
            next, user.userId, user.status, user.activity, user.customStatus, std::nullopt, now);
    }
    // The loop replaces `next.userStatuses` as it goes, so it walks this separate copy, whose
    // iterators stay valid.
    const auto statuses = next.userStatuses;
    for (auto it = statuses->begin(); it != statuses->end(); ++it) {
        // Users already offline are skipped, or each snapshot would move their last-seen time to
        // now.
        if (it.key() == me || named.contains(it.key()) || it->status == QLatin1String("offline"))
            continue;
        next = applyUserStatusChange(
            next, it.key(), QStringLiteral("offline"), it->activity, it->customStatus, now, now);
    }
    return next;
}

namespace {

// Applies `edit` (which answers whether it changed the record) to the user's record wherever the
// store holds one.
template <class Edit> AppState editUserEverywhere(const AppState& state, const QString& userId, Edit edit)
{
    if (userId.isEmpty())
        return state;
    AppState next = state;
    if (state.currentUser && state.currentUser->id == userId) {
        // The stored user is const and shared, so the edit works on a copy that replaces it only
        // when something changed.
        CurrentUser me = *state.currentUser;
        if (edit(me.name, me.avatar, me.avatarFrame, me.badge))
            next.currentUser = std::make_shared<const CurrentUser>(std::move(me));
    }
    // Takes the record by value, so `edit` alters a copy. No value tells the slice helper that
    // this record stays as it is; it is the answer both for other users and for an edit that
    // changed nothing.
    const auto byId = [&](auto record) -> std::optional<decltype(record)> {
        if (record.id != userId || !edit(record.name, record.avatar, record.avatarFrame, record.badge))
            return std::nullopt;
        return record;
    };
    next.friendProfiles = slice::mapIf(state.friendProfiles, byId);
    next.friendRequests = slice::mapIf(state.friendRequests, byId);
    next.usersInRoom = slice::mapIf(state.usersInRoom, byId);
    next.recentDms = slice::mapValuesIf(
        state.recentDms, [&](const QString&, RecentDmEntry entry) { return byId(std::move(entry)); });
    // Voice entries are matched by their map key and call the frame `frame`, so byId does not fit
    // them.
    next.globalVoiceStates
        = slice::mapValuesIf(state.globalVoiceStates, [&](const QString& key, VoiceStateEntry entry) {
              if (key != userId || !edit(entry.name, entry.avatar, entry.frame, entry.badge))
                  return std::optional<VoiceStateEntry>();
              return std::optional(std::move(entry));
          });
    next.serverMembers
        = slice::mapValuesIf(state.serverMembers, [&](const QString&, const List<MemberRecord>& members) {
              List<MemberRecord> edited = slice::mapIf(members, byId);
              // A server whose list came out equal reports no change, so its entry is left alone.
              return edited == members ? std::nullopt : std::optional(edited);
          });
    return next;
}

} // namespace

AppState applyUserProfileChange(const AppState& state, const QString& userId, const ProfileChange& change)
{
    return editUserEverywhere(state, userId, [&](QString& name, QString& avatar, QString& frame, QString&) {
        bool changed = false;
        const auto set = [&](QString& field, const QString& value) {
            if (field != value) {
                field = value;
                changed = true;
            }
        };
        // An empty name or avatar counts as not given and cannot erase the stored one.
        if (!change.name.isEmpty())
            set(name, change.name);
        if (!change.avatar.isEmpty())
            set(avatar, change.avatar);
        // The frame is optional instead, so an empty value that is present does clear it.
        if (change.avatarFrame)
            set(frame, *change.avatarFrame);
        return changed;
    });
}

AppState applyUserBadgeChange(const AppState& state, const QString& userId, const QString& badge)
{
    // The badge is compared and set as given, so an empty one removes it.
    return editUserEverywhere(state, userId, [&](QString&, QString&, QString&, QString& field) {
        if (field == badge)
            return false;
        field = badge;
        return true;
    });
}

// Drops the user's records from the friend, request, room, direct message, voice and member
// collections, then the loaded messages they wrote. Two maps are keyed by user id and need just a
// key removal; the lists are filtered by record id.
AppState removeUserLocally(const AppState& state, const QString& userId)
{
    if (userId.isEmpty())
        return state;
    const auto isUser = [&](const auto& record) { return record.id == userId; };
    AppState next = state;
    next.friendProfiles = slice::removeIf(state.friendProfiles, isUser);
    next.friendRequests = slice::removeIf(state.friendRequests, isUser);
    next.usersInRoom = slice::removeIf(state.usersInRoom, isUser);
    next.recentDms = slice::remove(state.recentDms, userId);
    next.globalVoiceStates = slice::remove(state.globalVoiceStates, userId);
    next.serverMembers
        = slice::mapValuesIf(state.serverMembers, [&](const QString&, const List<MemberRecord>& members) {
              List<MemberRecord> kept = slice::removeIf(members, isUser);
              return kept == members ? std::nullopt : std::optional(kept);
          });
    // Messages are matched by their author, since their own id names the message.
    next.messages = slice::removeIf(state.messages, [&](const MessagePtr& m) { return m->userId == userId; });
    return next;
}

} // namespace vemra::client
