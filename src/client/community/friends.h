#pragma once

// The people rules shared by every list that shows another user (friends, members, DMs): which
// presence a user has, the line under their name, and what the add-friend flow tells the user.

#include "net/api_client.h"
#include "state/app_state.h"

#include <optional>
#include <vector>

namespace vemra::client {

// "online", "dnd" or "offline"; "unknown" only when asked for a user whose record has no online
// flag at all (a DM partner who is no friend). A realtime entry outranks the record's own view.
// `recordOnline` is the REST `online` flag, `recordStatus` the record's `status`.
QString userPresence(const AppState& state, const QString& userId, std::optional<bool> recordOnline,
    const QString& recordStatus, bool unknownWithoutRecord = false);

// What a list shows under another user's name. `presence` is userPresence(); the activity,
// custom status and last-seen time are the presence entry's when there is one, else the record's.
struct StatusLineInput {
    QString presence;
    QString activity;
    QString customStatus;
    qint64 lastSeen = 0;
};
QString statusLine(const QString& language, const StatusLineInput& input, qint64 now);

// The friend page's list: friends whose name holds `filter` (ignoring case), online ones (by the
// REST flag) first, then by name in the interface language's collation.
std::vector<FriendProfile> friendPageOrder(
    const List<FriendProfile>& friends, const QString& filter, const QString& language);

// The add-friend flow of the friend page.
enum class AddFriendResult { Self, NotFound, AlreadyFriends, AlreadySent, Sent, Failed };
struct AddFriendOutcome {
    AddFriendResult result = AddFriendResult::Failed;
    QString nickname; // as typed, trimmed
    QString errorMessage; // the error's message when Failed
    bool operator==(const AddFriendOutcome&) const = default;
};
// Steps of the flow as pure decisions: the self check before any request, the user to ask after
// the search (empty: an outcome is already known), and the outcome of the whole attempt.
bool isOwnNickname(const AppState& state, const QString& nickname);
QString firstFoundUserId(const net::ApiResult& search);
AddFriendOutcome addFriendOutcome(
    const QString& nickname, const net::ApiResult& search, const std::optional<net::ApiResult>& request);
// True for a success line (green), false for an error line (red).
bool isAddFriendSuccess(AddFriendResult result);
// The line shown after an attempt, in the interface language.
QString addFriendText(const QString& language, const AddFriendOutcome& outcome);

} // namespace vemra::client
