/*
 * Turns the gateway's one-to-one call messages into store updates, tones and toasts. On the
 * calling side, CallRinging sets the outgoing call, and CallAccepted, CallDeclined, CallBusy or
 * CallFailed clears it; on the called side, IncomingCall sets the incoming call, and CallStarted,
 * CallCanceled or the timeout clears it. CallAccepted and CallStarted both lead into the voice
 * room, and CallEnded clears everything and leaves it.
 */
#include "calls/call_handlers.h"

#include "calls/calls.h"
#include "state/app_store.h"
#include "voice/voice_state.h"
#include "wire/gateway_dispatch.h"
#include "wire/gateway_inbound.h"
#include "wire/gateway_outbound.h"

#include <QPointer>
#include <QTimer>

namespace vemra::client {

using namespace wire::inbound;

namespace {

void run(const std::function<void()>& effect)
{
    // Calling an empty std::function throws, so a cue that was left out is skipped here.
    if (effect)
        effect();
}

} // namespace

void handleCallMessages(wire::GatewayDispatch& dispatch, AppStore& store, const CallCues& cues)
{
    // The handlers keep these pointers after this function returns, so the store, like the cues,
    // must live as long as messages can arrive.
    AppStore* s = &store;
    const CallCues* c = &cues;
    wire::GatewayDispatch* context = &dispatch;
    dispatch.on<IncomingCall>([s, c, context](const IncomingCall& m) {
        if (m.channelId.isEmpty())
            return;
        // With the call button hidden, the call is declined at once: no record is stored, no tone
        // starts and no timer is set.
        if (!s->state().showCallButton) {
            s->sendWsMessage(wire::outbound::callDecline(m.channelId));
            return;
        }
        IncomingCallRecord call { m.channelId, { m.callerId, m.callerName, m.callerAvatar, m.callerAvatarFrame } };
        s->update(setIncomingCall, std::optional(call));
        run(c->startRingtone);
        const QString room = m.channelId;
        // The timer is not stopped when the call is answered or cancelled. With the dispatch as
        // its context, it does not fire once the dispatch is destroyed.
        QTimer::singleShot(c->incomingCallTimeout, context, [s, c, room] {
            // The state is read again when the timer fires: an answered or cancelled call leaves
            // no record, and a ring from another room has a different id, so neither is disturbed.
            const auto& ringing = s->state().incomingCall;
            if (!ringing || ringing->channelId != room)
                return;
            s->update(setIncomingCall, std::nullopt);
            run(c->voice.stopCallTones);
        });
    });
    dispatch.on<CallRinging>([s, c](const CallRinging& m) {
        s->update(setOutgoingCall, std::optional(OutgoingCallRecord { m.channelId }));
        run(c->startRingback);
    });
    dispatch.on<CallAccepted>([s, c](const CallAccepted& m) {
        s->update(setOutgoingCall, std::nullopt);
        s->update(setActiveCallDm, m.channelId);
        s->update(joinVoice, m.channelId, QString());
        // The ringback loop stops before the connect cue plays, so stopping the tones cannot cut
        // the cue off.
        run(c->voice.stopCallTones);
        run(c->playConnectCue);
    });
    dispatch.on<CallStarted>([s, c](const CallStarted& m) {
        s->update(setIncomingCall, std::nullopt);
        s->update(setActiveCallDm, m.channelId);
        s->update(joinVoice, m.channelId, QString());
        run(c->voice.stopCallTones);
        run(c->playConnectCue);
    });
    dispatch.on<CallDeclined>([s, c](const CallDeclined&) {
        s->update(setOutgoingCall, std::nullopt);
        s->pushToast(QStringLiteral("Звонок отклонён"), QStringLiteral("error"));
        run(c->voice.stopCallTones);
    });
    dispatch.on<CallCanceled>([s, c](const CallCanceled&) {
        s->update(setIncomingCall, std::nullopt);
        run(c->voice.stopCallTones);
    });
    dispatch.on<CallEnded>([s, c](const CallEnded&) {
        // The call is cleared first, so leaving does not send a call end back.
        s->update(setIncomingCall, std::nullopt);
        s->update(setOutgoingCall, std::nullopt);
        s->update(setActiveCallDm, QString());
        leaveVoiceRoom(*s, c->voice);
        run(c->voice.stopCallTones);
    });
    dispatch.on<CallBusy>([s, c](const CallBusy& m) {
        s->update(setOutgoingCall, std::nullopt);
        // The service's own text is preferred; the fixed one fills in only when the message is
        // empty.
        s->pushToast(m.message.isEmpty() ? QStringLiteral("Собеседник занят") : m.message, QStringLiteral("error"));
        run(c->voice.stopCallTones);
    });
    dispatch.on<CallFailed>([s, c](const CallFailed& m) {
        s->update(setOutgoingCall, std::nullopt);
        s->pushToast(m.message.isEmpty() ? QStringLiteral("Не удалось позвонить") : m.message, QStringLiteral("error"));
        run(c->voice.stopCallTones);
    });
}

} // namespace vemra::client
