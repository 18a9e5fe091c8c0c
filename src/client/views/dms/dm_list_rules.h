#pragma once

// The DM list beside the channels at home: who is listed (every friend, plus every recent
// conversation partner who is no friend), in which order, with which presence dot and which line
// under the name. Pure functions of the store's state.

#include "state/app_state.h"

#include <vector>

namespace vemra::client::dms {

struct DmEntry {
    QString id; // the partner's user id
    QString name;
    QString avatar;
    QString avatarFrame;
    QString badge;
    bool isFriend = false;
    qint64 lastTs = 0; // the last message of the conversation, 0 when none
    // A friend's own view of their presence; never set for a partner who is no friend.
    bool online = false;
    QString status;
    QString activity;
    QString customStatus;
    qint64 lastSeen = 0;

    bool operator==(const DmEntry&) const = default;
};

// Online friends first, then the latest conversation first, then by name (plain string order).
bool dmEntryBefore(const DmEntry& a, const DmEntry& b);

// Every entry of the list, ordered by dmEntryBefore().
std::vector<DmEntry> dmEntries(const AppState& state);

// "online", "dnd", "offline", or "unknown" for a partner who is no friend and has no presence entry.
QString dmPresence(const AppState& state, const DmEntry& entry);

// The line under the name, in the interface language; `presence` is dmPresence().
QString dmStatusLine(const AppState& state, const DmEntry& entry, const QString& presence, qint64 nowMs);

} // namespace vemra::client::dms
