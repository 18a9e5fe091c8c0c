/*
 * Subscribes a callback for each chat-related gateway event and translates it into a call on the
 * message actions. An event travels from the dispatcher into its callback, which asks for the
 * current actions object, repacks the wire fields where a record is needed and hands the result
 * on. Refusals take another path: they go straight to the store as a toast.
 */
#include "messages/message_handlers.h"

#include "messages/message_actions.h"
#include "state/app_store.h"
#include "wire/gateway_dispatch.h"
#include "wire/gateway_inbound.h"

namespace vemra::client {

using namespace wire::inbound;

void handleChatMessages(wire::GatewayDispatch& dispatch, AppStore& store, std::function<MessageActions*()> messages)
{
    // The callbacks keep plain pointers to the store and the dispatcher, so both must stay alive
    // for as long as events can be delivered.
    AppStore* s = &store;
    // Calling an empty std::function throws, so an unset provider answers null instead. The lookup
    // runs when an event arrives, not at registration, so the actions object may appear or change
    // later.
    const auto a = [messages = std::move(messages)] { return messages ? messages() : nullptr; };
    wire::GatewayDispatch* clock = &dispatch;
    dispatch.on<ChatMessage>([s, a](const ChatMessage& m) {
        MessageActions* actions = a();
        if (!actions)
            return;
        const auto& me = s->state().currentUser;
        MessageRecord record;
        record.id = m.id;
        record.userId = m.userId;
        record.name = m.name;
        record.avatar = m.avatar;
        record.avatarFrame = m.avatarFrame;
        record.badge = m.badge;
        record.text = m.text;
        record.timestamp = m.timestamp;
        // An empty author id never counts as the user's own, and neither does anything while
        // nobody is signed in.
        record.isSelf = !m.userId.isEmpty() && me && m.userId == me->id;
        record.channelId = m.channelId;
        record.replyTo = m.replyTo;
        actions->receiveChatMessage(std::move(record));
    });
    dispatch.on<MessageEdited>([a](const MessageEdited& m) {
        if (MessageActions* actions = a())
            actions->editMessage(m.messageId, m.newText);
    });
    dispatch.on<MessageDeleted>([a](const MessageDeleted& m) {
        if (MessageActions* actions = a())
            actions->receiveMessageDeleted(m.messageId, m.channelId);
    });
    dispatch.on<ReactionAdded>([a](const ReactionAdded& m) {
        if (MessageActions* actions = a())
            actions->applyReactionAdded(ReactionEvent { m.messageId, m.emoji, m.userId, m.name, m.avatar });
    });
    dispatch.on<ReactionRemoved>([a](const ReactionRemoved& m) {
        // Name and avatar stay empty because a removal finds the user by id.
        if (MessageActions* actions = a())
            actions->applyReactionRemoved(ReactionEvent { m.messageId, m.emoji, m.userId, {}, {} });
    });
    dispatch.on<MessagePinned>([a, clock](const MessagePinned& m) {
        MessageActions* actions = a();
        if (!actions)
            return;
        PinnedMessageRecord pin;
        pin.id = m.messageId;
        pin.userId = m.userId;
        pin.name = m.name;
        pin.avatar = m.avatar;
        pin.avatarFrame = m.avatarFrame;
        pin.text = m.text;
        pin.timestamp = m.timestamp;
        pin.channelId = m.channelId;
        // The pin time is taken from the dispatcher's clock during handling, while `timestamp`
        // keeps the value the event carried.
        pin.pinnedAt = clock->now();
        actions->pinMessage(m.channelId, std::move(pin));
    });
    dispatch.on<MessageUnpinned>([a](const MessageUnpinned& m) {
        if (MessageActions* actions = a())
            actions->unpinMessage(m.channelId, m.messageId);
    });
    dispatch.on<Typing>([a](const Typing& m) {
        if (MessageActions* actions = a())
            actions->receiveTyping(m.channelId, m.userId, m.name, m.avatar, m.at);
    });
    dispatch.on<MessageRead>([a](const MessageRead& m) {
        if (MessageActions* actions = a())
            actions->updateRoomRead(m.channelId, m.userId, m.timestamp);
    });
    dispatch.on<ChatDenied>([s](const ChatDenied& m) {
        if (!m.message.isEmpty())
            s->pushToast(m.message, QStringLiteral("error"));
    });
}

} // namespace vemra::client
