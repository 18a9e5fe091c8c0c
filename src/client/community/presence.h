#pragma once

// Presence and profile changes of other users, as the realtime connection announces them.
// Each transition is pure and returns the input state when nothing changes.

#include "state/app_state.h"

#include <optional>
#include <vector>

namespace vemra::client {

// Writes the user's presence entry. A missing custom status or last-seen time keeps the entry's.
AppState applyUserStatusChange(const AppState& state, const QString& userId, const QString& status,
    const QString& activity, const std::optional<QString>& customStatus, const std::optional<qint64>& lastSeen,
    qint64 now);

struct PresenceUpdate {
    QString userId;
    QString status;
    QString activity;
    QString customStatus;
};
// The snapshot names everybody online: each named user (never me) is applied, and every other
// known user who was not yet offline goes offline now, keeping activity and custom status.
AppState applyPresenceSnapshot(const AppState& state, const std::vector<PresenceUpdate>& users, qint64 now);

struct ProfileChange {
    QString name; // empty: keep
    QString avatar; // empty: keep
    std::optional<QString> avatarFrame; // an empty text clears the frame
};
// Rewrites the user wherever the store shows them: me, friends, requests, voice states, recent
// DMs, the voice room and every loaded member list.
AppState applyUserProfileChange(const AppState& state, const QString& userId, const ProfileChange& change);
AppState applyUserBadgeChange(const AppState& state, const QString& userId, const QString& badge);
// Forgets a deleted user: the same places (but me) and every message they wrote.
AppState removeUserLocally(const AppState& state, const QString& userId);

} // namespace vemra::client
