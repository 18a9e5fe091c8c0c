/*
 * Decides whether an incoming message deserves attention and then carries that out. The decision
 * depends on the state and the message alone, while window visibility is asked at delivery, where
 * it picks between notification and sound.
 */
#include "messages/notify_decision.h"

#include "messages/read_state.h"

namespace vemra::client {

bool isOutOfView(const WindowFacts& facts)
{
    // Checked first, so a failed query overrides the hidden flags.
    if (!facts.insideHost || facts.queryFailed)
        return false;
    return facts.hostAnnouncedHidden || facts.pageHidden || facts.minimised || !facts.focused;
}

NotifyDecision decideNotification(const AppState& state, const MessageRecord& message)
{
    NotifyDecision decision;
    if (message.userId.isEmpty() || message.isSelf)
        return decision;
    // Catches own messages whose `isSelf` flag was not set.
    if (state.currentUser && message.userId == state.currentUser->id)
        return decision;
    if (isRoomMuted(state, message.channelId))
        return decision;
    decision.notify = true;
    decision.title = message.name.isEmpty() ? QStringLiteral("VEMRA") : message.name;
    decision.body = message.text;
    decision.roomId = message.channelId;
    decision.avatar = message.avatar;
    // The open room loses the sound but keeps `notify`, because its messages still matter while
    // the window is out of view.
    decision.cue = state.soundEnabled && message.channelId != state.activeRoom;
    return decision;
}

void deliverNotification(const NotifyDecision& decision, Notifier* notifier, MessageCue* cue, const WindowView* view)
{
    if (!decision.notify && !decision.cue)
        return;
    const bool outOfView = view && view->outOfView();
    if (decision.notify && outOfView && notifier)
        notifier->notify(decision.title, decision.body, decision.roomId, decision.avatar);
    if (decision.cue && !outOfView && cue)
        cue->play();
}

} // namespace vemra::client
