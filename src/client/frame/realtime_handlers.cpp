/*
 * Wires incoming gateway messages to the account, community, voice, call, forum and chat handlers,
 * all through one shared m_dispatch. Construction registers them; setEffects() and
 * setMessageActions() supply afterwards what they call upon. The store must be non-null, while the
 * gateway may be null, in which case no frame handler is set.
 */
#include "frame/realtime_handlers.h"

#include "account/account_handlers.h"
#include "forums/forum_handlers.h"
#include "messages/message_actions.h"
#include "messages/message_handlers.h"
#include "voice/voice_handlers.h"
#include "wire/gateway.h"

namespace vemra::client {

RealtimeHandlers::RealtimeHandlers(AppStore* store, wire::Gateway* gateway, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    handleConnectionMessages(m_dispatch, gateway);
    if (gateway) {
        // The gateway may still hold this callback after the object is gone; the QPointer then
        // reads null and the frame is dropped.
        QPointer<RealtimeHandlers> self(this);
        gateway->setFrameHandler([self](const QJsonObject& message) {
            if (self)
                self->dispatch(message);
        });
    }
    handleAccountMessages(m_dispatch, *store, m_deleteStoredToken);
    handleCommunityMessages(m_dispatch, *store, m_community, m_calls.voice);
    handleVoiceMessages(m_dispatch, *store, m_calls.voice);
    handleCallMessages(m_dispatch, *store, m_calls);
    handleForumMessages(m_dispatch, *store);
    // Read at call time, because m_messages is still null here and is set later by
    // setMessageActions().
    handleChatMessages(m_dispatch, *store, [this] { return m_messages.data(); });
}

void RealtimeHandlers::setEffects(const RealtimeEffects& effects)
{
    // Filled by position: the order must follow the target struct's members.
    m_community = { effects.refreshServers, effects.refreshServerMembers, effects.refreshServerRoles,
        effects.refreshServerInvites, effects.refreshFriends };
    m_deleteStoredToken = effects.deleteStoredToken;
    m_calls.startRingtone = effects.startRingtone;
    m_calls.startRingback = effects.startRingback;
    m_calls.playConnectCue = effects.playConnectCue;
    m_calls.voice = { effects.stopCallTones, effects.playLeaveCue };
}

void RealtimeHandlers::setMessageActions(MessageActions* messages)
{
    // Once: the chat messages and the forum bump stay with the first actions for the handlers' life.
    if (m_messages || !messages)
        return;
    m_messages = messages;
    bumpForumPostsOnArrival(m_dispatch, *m_store, *messages);
}

} // namespace vemra::client
