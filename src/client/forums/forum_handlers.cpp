/*
 * Feeds forum events into the store: gateway messages and chat arrivals are passed on as state
 * transitions with their arguments. The handlers hold plain pointers, so the store must outlive
 * them.
 */
#include "forums/forum_handlers.h"

#include "forums/forum_posts.h"
#include "messages/message_actions.h"
#include "state/app_store.h"
#include "wire/gateway_dispatch.h"
#include "wire/gateway_inbound.h"

namespace vemra::client {

using namespace wire::inbound;

void handleForumMessages(wire::GatewayDispatch& dispatch, AppStore& store)
{
    AppStore* s = &store;
    dispatch.on<ForumPostCreated>([s](const ForumPostCreated& m) {
        // A message without a post is ignored.
        if (m.post)
            s->update(applyForumPostCreated, ForumPostRecord::fromWire(*m.post));
    });
    dispatch.on<ForumPostUpdated>([s](const ForumPostUpdated& m) {
        if (!m.postId.isEmpty())
            s->update(applyForumPostUpdated, m.postId, m.patch);
    });
    dispatch.on<ForumPostDeleted>([s](const ForumPostDeleted& m) {
        if (!m.postId.isEmpty())
            s->update(applyForumPostDeleted, m.postId);
    });
}

void bumpForumPostsOnArrival(wire::GatewayDispatch& dispatch, AppStore& store, MessageActions& messages)
{
    AppStore* s = &store;
    wire::GatewayDispatch* clock = &dispatch;
    // The dispatch is the connection's context object, so the connection ends with it and the
    // captured clock pointer does not dangle.
    QObject::connect(
        &messages, &MessageActions::chatArrived, &dispatch, [s, clock](const QString& roomId, qint64 timestamp) {
            // The timestamp is always present here, so the clock's value is not used as the
            // activity time.
            s->update(bumpForumPostActivity, roomId, std::optional(timestamp), clock->now());
        });
}

} // namespace vemra::client
