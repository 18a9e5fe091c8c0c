#pragma once

#include <functional>

namespace vemra::client {

class AppStore;
namespace wire {
class GatewayDispatch;
}

// Registers "AccountDeleted": the stored session token is forgotten (through `deleteStoredToken`,
// which may be empty and must outlive the dispatch) and the user is signed out here.
void handleAccountMessages(
    wire::GatewayDispatch& dispatch, AppStore& store, const std::function<void()>& deleteStoredToken);

} // namespace vemra::client
