#pragma once

#include <functional>

namespace vemra::client {

class AppStore;
class MessageActions;
namespace wire {
class GatewayDispatch;
}

// Registers the chat messages: arrivals, edits, deletions, reactions, pins, typing, read marks and
// refusals. They go to the actions `messages` answers at the time (none: dropped); an arrival is
// marked as the user's own when it comes from the signed-in user.
void handleChatMessages(wire::GatewayDispatch& dispatch, AppStore& store, std::function<MessageActions*()> messages);

} // namespace vemra::client
