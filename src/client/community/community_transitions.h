#pragma once

// Changes to servers and members that the realtime connection announces.

#include "state/app_state.h"

#include <optional>

namespace vemra::client {

AppState applyServerBadgeChange(const AppState& state, const QString& serverId, const QString& badge);

// Only a loaded member list changes; a colour or nick that is not given stays as it was.
AppState applyMemberAppearance(const AppState& state, const QString& serverId, const QString& userId,
    const std::optional<QString>& color, const std::optional<QString>& nick);

} // namespace vemra::client
