/*
 * Turns the account deletion message into a local sign-out, using pointers captured at
 * registration and followed when the message arrives.
 */
#include "account/account_handlers.h"

#include "state/app_store.h"
#include "wire/gateway_dispatch.h"
#include "wire/gateway_inbound.h"

namespace vemra::client {

void handleAccountMessages(
    wire::GatewayDispatch& dispatch, AppStore& store, const std::function<void()>& deleteStoredToken)
{
    AppStore* s = &store;
    const std::function<void()>* forget = &deleteStoredToken;
    dispatch.on<wire::inbound::AccountDeleted>([s, forget](const wire::inbound::AccountDeleted&) {
        // An empty function skips only this step; the sign-out still follows.
        if (*forget)
            (*forget)();
        s->setCurrentUser(std::nullopt);
    });
}

} // namespace vemra::client
