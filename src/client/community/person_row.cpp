/*
 * Builds list rows from two record types through one template, so friends and members draw
 * identity and status pieces from the same places. The caller's overload picks the name and the
 * presence rule; rowOf() adds the rest, preferring the live entry in the store.
 */
#include "community/person_row.h"

#include "community/permissions.h"
#include "community/profile_rules.h"

namespace vemra::client {

namespace {

// The identity and the status pieces; `presence` is decided by the caller's rule.
template <class Record> PersonRow rowOf(const AppState& state, const Record& record, QString name, QString presence)
{
    // Filled by position, so this list must follow the field order of PersonRow; a field added in
    // the middle there would shift the values.
    PersonRow row { record.id, std::move(name), record.avatar, record.avatarFrame, record.badge, {} };
    row.status.presence = std::move(presence);
    const auto entry = state.userStatuses->constFind(record.id);
    // The live entry is taken whole: an empty activity in it blanks the row's activity and does
    // not fall back to the record, which may be older.
    if (entry != state.userStatuses->constEnd()) {
        row.status.activity = entry->activity;
        row.status.customStatus = entry->customStatus;
        row.status.lastSeen = entry->lastSeen;
    } else {
        row.status.activity = record.activity;
        row.status.customStatus = record.customStatus;
    }
    return row;
}

} // namespace

PersonRow personRow(const AppState& state, const FriendProfile& friendProfile)
{
    PersonRow row = rowOf(state, friendProfile, friendProfile.name,
        userPresence(state, friendProfile.id, friendProfile.online, friendProfile.status));
    // A live entry without a last-seen time keeps the record's.
    if (row.status.lastSeen <= 0)
        row.status.lastSeen = friendProfile.lastSeen;
    return row;
}

PersonRow personRow(const AppState& state, const MemberRecord& member)
{
    return rowOf(state, member, permissions::shownName(member),
        hoverCardPresence(state, member.id, member.status, member.online));
}

} // namespace vemra::client
