/*
 * Turns voice messages from the gateway into store changes and gives the one routine for leaving a
 * room. The handlers capture pointers to the store and the cues, so both must outlive the
 * dispatch.
 */
#include "voice/voice_handlers.h"

#include "state/app_store.h"
#include "voice/voice_state.h"
#include "wire/gateway_dispatch.h"
#include "wire/gateway_inbound.h"
#include "wire/gateway_outbound.h"

namespace vemra::client {

using namespace wire::inbound;

void leaveVoiceRoom(AppStore& store, const VoiceCues& cues)
{
    // The next state and the side effects are computed first and the store is changed last, so the
    // call end and the cues go out while the store still shows the room.
    VoiceLeave leave = leaveVoice(store.state());
    if (!leave.sendCallEndFor.isEmpty())
        store.sendWsMessage(wire::outbound::callEnd(leave.sendCallEndFor));
    if (cues.stopCallTones)
        cues.stopCallTones();
    if (leave.playLeaveCue && cues.playLeaveCue)
        cues.playLeaveCue();
    store.apply(std::move(leave.state));
}

void handleVoiceMessages(wire::GatewayDispatch& dispatch, AppStore& store, const VoiceCues& cues)
{
    AppStore* s = &store;
    const VoiceCues* c = &cues;
    // A full snapshot: the map is built anew, so users it does not name are gone.
    dispatch.on<GlobalVoiceState>([s](const GlobalVoiceState& m) {
        QMap<QString, VoiceStateEntry> states;
        for (const VoiceStateItem& item : m.states)
            states.insert(item.userId, VoiceStateEntry { item.roomId, item.name, item.avatar, item.avatarFrame, {} });
        s->update(setGlobalVoiceState, std::move(states));
    });
    dispatch.on<VoiceStateUpdate>([s](const VoiceStateUpdate& m) {
        s->update(updateGlobalVoiceState, m.userId, m.roomId, m.name, m.avatar, m.avatarFrame);
    });
    dispatch.on<VoiceMove>([s, c](const VoiceMove& m) {
        // A move with a room id joins that room, under the active server when none is named; an
        // empty room id means removal.
        if (!m.roomId.isEmpty()) {
            const QString serverId = m.serverId.isEmpty() ? s->state().activeServerId : m.serverId;
            s->update(joinVoice, m.roomId, serverId);
            s->pushToast(m.by + QStringLiteral(": вас переместили в другой голосовой канал"), QStringLiteral("info"));
            return;
        }
        if (!s->state().voiceConnection)
            return;
        leaveVoiceRoom(*s, *c);
        s->pushToast(m.by + QStringLiteral(": вас отключили от голосового канала"), QStringLiteral("info"));
    });
}

} // namespace vemra::client
