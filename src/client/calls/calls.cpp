/*
 * Each function copies the state, replaces one call field in the copy and returns it, so the state
 * passed in stays unchanged; the call handlers hand these functions to the store's update.
 */
#include "calls/calls.h"

#include "state/slice_ops.h"

namespace vemra::client {

// Passing std::nullopt clears the ringing call, as the timeout and the cancel handler do.
AppState setIncomingCall(const AppState& state, std::optional<IncomingCallRecord> call)
{
    AppState next = state;
    next.incomingCall = slice::assign(state.incomingCall, std::move(call));
    return next;
}

AppState setOutgoingCall(const AppState& state, std::optional<OutgoingCallRecord> call)
{
    AppState next = state;
    next.outgoingCall = slice::assign(state.outgoingCall, std::move(call));
    return next;
}

AppState setActiveCallDm(const AppState& state, const QString& dmRoomId)
{
    AppState next = state;
    next.activeCallDm = dmRoomId;
    return next;
}

} // namespace vemra::client
