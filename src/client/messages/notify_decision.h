#pragma once

// Whether another user's chat message reaches the user, and how: a desktop notification while the
// window is out of view, or the message cue while it is in view and the message belongs to a room
// other than the open one. Muting (the room or its server) silences both; the user's own status
// does not enter the decision, and own messages never notify or sound.
//
// The mechanisms sit behind small interfaces so the rules are tested without a desktop.

#include "state/app_state.h"

namespace vemra::client {

// The desktop notification path. Called only while the window is out of view.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const QString& title, const QString& body, const QString& roomId, const QString& avatar) = 0;
};

// The short sound played for a message in another room while the window is in view.
class MessageCue {
public:
    virtual ~MessageCue() = default;
    virtual void play() = 0;
};

// The out-of-view test. Implementations answer false when they cannot tell.
class WindowView {
public:
    virtual ~WindowView() = default;
    virtual bool outOfView() const = 0;
};

// What the window reports, for implementations of WindowView. Outside the desktop host, or when
// asking the window failed, the window counts as in view.
struct WindowFacts {
    bool insideHost = false;
    bool queryFailed = false;
    bool hostAnnouncedHidden = false; // "vemra-window-hidden" not yet cleared by "vemra-window-shown"
    bool pageHidden = false;
    bool minimised = false;
    bool focused = true;
};
bool isOutOfView(const WindowFacts& facts);

struct NotifyDecision {
    bool notify = false; // hand to the notification path (which shows it only out of view)
    bool cue = false; // play the cue if the window is in view
    QString title;
    QString body;
    QString roomId;
    QString avatar;
};

// The decision for a gateway "ChatMessage" after it was added. `message` carries the event's
// author, text and room.
NotifyDecision decideNotification(const AppState& state, const MessageRecord& message);

// Carries a decision out: the notification only out of view, the cue only in view. Null
// interfaces are skipped; a null view counts as in view.
void deliverNotification(const NotifyDecision& decision, Notifier* notifier, MessageCue* cue, const WindowView* view);

} // namespace vemra::client
