#pragma once

// The ringing and running one-to-one call, as plain setters over the store.

#include "state/app_state.h"

#include <optional>

namespace vemra::client {

AppState setIncomingCall(const AppState& state, std::optional<IncomingCallRecord> call);
AppState setOutgoingCall(const AppState& state, std::optional<OutgoingCallRecord> call);
// An empty id clears the call in progress.
AppState setActiveCallDm(const AppState& state, const QString& dmRoomId);

} // namespace vemra::client
