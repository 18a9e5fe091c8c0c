#pragma once

namespace vemra::client {

class AppStore;
class MessageActions;
namespace wire {
class GatewayDispatch;
}

// Registers the forum post messages.
void handleForumMessages(wire::GatewayDispatch& dispatch, AppStore& store);
// From now on, a chat message arriving in a forum post bumps the post's activity (until the
// dispatch or `messages` goes).
void bumpForumPostsOnArrival(wire::GatewayDispatch& dispatch, AppStore& store, MessageActions& messages);

} // namespace vemra::client
