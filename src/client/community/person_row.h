#pragma once

// The one way a list row shows another person (the friend page, the member list): who they are,
// their presence, and the activity, custom status and last-seen time of the live presence entry
// when the store holds one, else the record's own.

#include "community/friends.h"
#include "state/app_state.h"

namespace vemra::client {

struct PersonRow {
    QString id;
    QString name;
    QString avatar;
    QString avatarFrame;
    QString badge;
    StatusLineInput status;
};

// A friend: presence by userPresence().
PersonRow personRow(const AppState& state, const FriendProfile& friendProfile);
// A server member: the name shown on the server, presence by hoverCardPresence() (so the user's
// own row shows their own status).
PersonRow personRow(const AppState& state, const MemberRecord& member);

} // namespace vemra::client
