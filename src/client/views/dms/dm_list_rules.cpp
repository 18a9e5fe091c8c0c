/*
 * Builds the DM list's rows and works out what each row shows. dmEntries() merges the friend
 * profiles with the recent conversations and sorts the result with dmEntryBefore(). For a row,
 * dmPresence() gives the presence, which the caller then hands to dmStatusLine(). The functions
 * only read the state they are given and keep nothing between calls.
 */
#include "views/dms/dm_list_rules.h"

#include "community/friends.h"

#include <QSet>
#include <algorithm>

namespace vemra::client::dms {

bool dmEntryBefore(const DmEntry& a, const DmEntry& b)
{
    // Presence outranks recency: an online entry with lastTs 0 still comes before an offline one
    // with lastTs 900.
    if (a.online != b.online)
        return a.online;
    if (a.lastTs != b.lastTs)
        return a.lastTs > b.lastTs;
    if (a.name != b.name)
        return a.name < b.name;
    return a.id < b.id; // a stable order for equal names keeps rows from swapping places
}

std::vector<DmEntry> dmEntries(const AppState& state)
{
    std::vector<DmEntry> entries;
    entries.reserve(state.friendProfiles->size() + static_cast<std::size_t>(state.recentDms->size()));
    // Holds the ids already listed, so a repeated friend profile is skipped here and a friend's
    // conversation adds no second row in the loop below.
    QSet<QString> friends;
    for (const FriendProfile& f : *state.friendProfiles) {
        if (friends.contains(f.id))
            continue;
        friends.insert(f.id);
        DmEntry e;
        e.id = f.id;
        e.name = f.name;
        e.avatar = f.avatar;
        e.avatarFrame = f.avatarFrame;
        e.badge = f.badge;
        e.isFriend = true;
        const auto recent = state.recentDms->constFind(f.id);
        // A friend without a conversation gets 0 and so sorts after those of the same online state
        // who have one.
        e.lastTs = recent != state.recentDms->constEnd() ? recent->lastTs : 0;
        e.online = f.online;
        e.status = f.status;
        e.activity = f.activity;
        e.customStatus = f.customStatus;
        e.lastSeen = f.lastSeen;
        entries.push_back(std::move(e));
    }
    // These entries keep `online` false, so they sort among the offline friends by lastTs, even if
    // dmPresence() later reports them online.
    for (auto it = state.recentDms->cbegin(); it != state.recentDms->cend(); ++it) {
        if (friends.contains(it.key()))
            continue;
        DmEntry e;
        e.id = it.key();
        e.name = it->name;
        e.avatar = it->avatar;
        e.avatarFrame = it->avatarFrame;
        e.badge = it->badge;
        e.lastTs = it->lastTs;
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), dmEntryBefore);
    return entries;
}

QString dmPresence(const AppState& state, const DmEntry& entry)
{
    // A partner who is no friend has no record of their own presence: "unknown" unless a
    // realtime entry says otherwise.
    std::optional<bool> recordOnline;
    // For a partner who is no friend, `entry.online` is only the default false; passing it on
    // would look like a recorded "offline".
    if (entry.isFriend)
        recordOnline = entry.online;
    return userPresence(state, entry.id, recordOnline, entry.status, /*unknownWithoutRecord=*/true);
}

QString dmStatusLine(const AppState& state, const DmEntry& entry, const QString& presence, qint64 nowMs)
{
    StatusLineInput input { presence, entry.activity, entry.customStatus, entry.lastSeen };
    // The live presence entry knows the newest activity; the friend record is the fallback.
    const auto live = state.userStatuses->constFind(entry.id);
    if (live != state.userStatuses->constEnd()) {
        // Both texts are taken over even when empty, so a cleared activity does not bring back the
        // older one from the friend record. Only lastSeen needs a positive value to replace the
        // fallback.
        input.activity = live->activity;
        input.customStatus = live->customStatus;
        if (live->lastSeen > 0)
            input.lastSeen = live->lastSeen;
    }
    return statusLine(state.language, input, nowMs);
}

} // namespace vemra::client::dms
