/*
 * Computes the next application state from the current one by copying it and replacing the slices
 * that changed. Message records are shared and constant, so an edit or reaction puts a new record
 * in the list and older states keep showing the old one. Arrivals and history pages pass through
 * duplicate detection by id, then a size cap, and for arrivals and newest pages the read-state
 * step, whose result is returned. Reactions go through one helper that rewrites matching records,
 * and the click and undo functions are built from the same add and remove steps. Pins and typing
 * indicators live in maps keyed by room and are replaced one room at a time.
 */
#include "messages/messages.h"

#include "messages/read_state.h"
#include "state/slice_ops.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace vemra::client {

namespace {

// The list's one total order: timestamp, then id as plain text.
bool earlier(const MessagePtr& a, const MessagePtr& b)
{
    if (a->timestamp != b->timestamp)
        return a->timestamp < b->timestamp;
    // The id breaks ties so that records with equal timestamps still have one fixed order. The
    // comparison is textual, so "10" sorts before "9".
    return QString::compare(a->id, b->id, Qt::CaseSensitive) < 0;
}

bool holds(const std::vector<MessagePtr>& list, const QString& id)
{
    return std::any_of(list.begin(), list.end(), [&](const MessagePtr& m) { return m->id == id; });
}

// The cap after an arrival, once the others number more than 400: they keep their newest 400
// (sorted), the active room keeps everything in its own order, after them.
std::vector<MessagePtr> capOnArrival(const std::vector<MessagePtr>& list, const QString& activeRoom)
{
    // With no active room, all records count as others and can be trimmed.
    std::vector<MessagePtr> others;
    std::vector<MessagePtr> active;
    for (const MessagePtr& m : list)
        (!activeRoom.isEmpty() && m->channelId == activeRoom ? active : others).push_back(m);
    // After the first cap the others stay in order and arrivals come newest last, so the sort is
    // needed only rarely; checking first keeps a burst of arrivals linear in the cache size.
    if (!std::is_sorted(others.begin(), others.end(), earlier))
        std::stable_sort(others.begin(), others.end(), earlier);
    // Counts from the end, so the oldest fall away. With 801 records, 300 of them in the active
    // room, the 501 others lose their oldest 101 and 700 records remain.
    const std::size_t keep = std::min(others.size(), messageArrivalKeepOthers);
    std::vector<MessagePtr> kept(others.end() - static_cast<std::ptrdiff_t>(keep), others.end());
    kept.insert(kept.end(), active.begin(), active.end());
    return kept;
}

// The cap after a history merge: at most 1000, the loaded room's records all kept and last.
std::vector<MessagePtr> capOnHistory(std::vector<MessagePtr> list, const QString& roomId)
{
    // Below the cap the list keeps its order; regrouping by room happens only when something may
    // have to go.
    if (list.size() <= messageHistoryCap)
        return list;
    std::vector<MessagePtr> room;
    std::vector<MessagePtr> others;
    for (MessagePtr& m : list)
        (m->channelId == roomId ? room : others).push_back(std::move(m));
    // The sizes are unsigned, so the comparison must come before the subtraction or a large room
    // would wrap around to a huge allowance. With 1030 records, 200 of them in the room, 800
    // others may stay, so the first 30 of the 830 are dropped.
    const std::size_t keepOthers = room.size() >= messageHistoryCap ? 0 : messageHistoryCap - room.size();
    const std::size_t drop = others.size() > keepOthers ? others.size() - keepOthers : 0;
    std::vector<MessagePtr> out(others.begin() + static_cast<std::ptrdiff_t>(drop), others.end());
    out.insert(out.end(), room.begin(), room.end());
    return out;
}

List<MessagePtr> toList(std::vector<MessagePtr> list)
{
    return list.empty() ? emptyList<MessagePtr>() : makeList(std::move(list));
}

// Applies `change` to every record with the id; keeps the list when no record changed.
template <class Change> AppState changeMessages(const AppState& state, const QString& messageId, Change change)
{
    // Without this check an empty id would match any record whose own id is empty.
    if (messageId.isEmpty())
        return state;
    std::vector<MessagePtr> out;
    bool changed = false;
    // Walks the stored list and copies it only at the first real change, so an event that alters
    // nothing costs no copy. The loop does not stop at the first match.
    for (std::size_t i = 0; i < state.messages->size(); ++i) {
        const MessagePtr& m = (*state.messages)[i];
        if (m->id != messageId)
            continue;
        std::optional<MessageRecord> next = change(*m);
        // `change` can report a no-op in two ways: by returning nothing, or by returning a record
        // equal to the held one.
        if (!next || *next == *m)
            continue;
        if (!changed) {
            // This copies the pointers, not the records; untouched records stay shared with the
            // previous state. Indexes in `out` match those of the stored list.
            out = *state.messages;
            changed = true;
        }
        out[i] = std::make_shared<const MessageRecord>(std::move(*next));
    }
    if (!changed)
        return state;
    AppState next = state;
    next.messages = makeList(std::move(out));
    return next;
}

// Works on its own copy of the record and returns nothing when the reaction is already in place.
// `me` is the signed-in user's id and may be empty, in which case the entry is not marked as the
// user's own.
std::optional<MessageRecord> withReactionAdded(MessageRecord m, const ReactionEvent& e, const QString& me)
{
    const bool isMe = !me.isEmpty() && e.userId == me;
    Reactions reactions = m.reactions.value_or(Reactions {});
    auto it = reactions.find(e.emoji);
    if (it == reactions.end()) {
        ReactionEntry entry;
        entry.emoji = e.emoji;
        entry.count = 1;
        entry.me = isMe;
        entry.users.push_back({ e.userId, e.name, e.avatar });
        reactions.insert(e.emoji, std::move(entry));
        m.reactions = std::move(reactions);
        return m;
    }
    // A reference into the local map, so the edits below must come before that map is moved into
    // the record.
    ReactionEntry& entry = *it;
    const bool listed
        = std::any_of(entry.users.begin(), entry.users.end(), [&](const ReactionUser& u) { return u.id == e.userId; });
    const int oldCount = entry.count;
    const bool oldMe = entry.me;
    const std::size_t oldUsers = entry.users.size();
    if (!listed) {
        // The newest 24 earlier users, then this one: the list never passes 25.
        if (entry.users.size() >= reactionUsersLimit)
            entry.users.erase(
                entry.users.begin(), entry.users.end() - static_cast<std::ptrdiff_t>(reactionUsersLimit - 1));
        entry.users.push_back({ e.userId, e.name, e.avatar });
        // The count is separate from the capped user list: 25 listed users at a count of 30 become
        // 25 listed users at a count of 31.
        entry.count += 1;
    }
    // Adding can set the flag but never clears it, so another user's reaction leaves the user's
    // own mark alone.
    entry.me = entry.me || isMe;
    // The list size alone would not show a change once it sits at its limit, which is why the
    // count is compared as well.
    if (entry.count == oldCount && entry.me == oldMe && entry.users.size() == oldUsers)
        return std::nullopt;
    m.reactions = std::move(reactions);
    return m;
}

// Returns nothing when the record has no reactions or lacks this emoji, so the caller keeps the
// held record.
std::optional<MessageRecord> withReactionRemoved(MessageRecord m, const ReactionEvent& e, const QString& me)
{
    if (!m.reactions)
        return std::nullopt;
    Reactions reactions = *m.reactions;
    auto it = reactions.find(e.emoji);
    if (it == reactions.end())
        return std::nullopt;
    // A copy taken before the edits, since `entry` refers to the live element. Comparing the two
    // afterwards covers the users, the count and the flag at once.
    const ReactionEntry before = *it;
    ReactionEntry& entry = *it;
    std::erase_if(entry.users, [&](const ReactionUser& u) { return u.id == e.userId; });
    if (!me.isEmpty() && e.userId == me)
        entry.me = false;
    entry.count = static_cast<int>(entry.users.size());
    if (entry == before)
        return std::nullopt;
    // An emoji without users leaves the map altogether. `entry` refers to the erased element, so
    // nothing may read it after this point. The map itself stays set on the record even when it
    // ends up empty.
    if (entry.users.empty())
        reactions.erase(it);
    m.reactions = std::move(reactions);
    return m;
}

} // namespace

Outcome addMessage(const AppState& state, MessageRecord record)
{
    const auto& list = *state.messages;
    // A message delivered twice must not reach the read step again, or it could be counted as
    // unread twice.
    if (holds(list, record.id))
        return { state, {} };

    // Held separately from the list because the cap below may drop this very record if it is old,
    // and the read step still needs it afterwards. `record` is moved from here on.
    const auto added = std::make_shared<const MessageRecord>(std::move(record));
    std::vector<MessagePtr> next;
    next.reserve(list.size() + 1);
    next.insert(next.end(), list.begin(), list.end());
    next.push_back(added);
    if (next.size() > messageArrivalCap) {
        // Both limits must be passed before anything is trimmed. With 900 records in the active
        // room and 300 elsewhere the total is over 800, but the others are within 400, so the list
        // stays whole.
        const auto others = std::count_if(next.begin(), next.end(),
            [&](const MessagePtr& m) { return state.activeRoom.isEmpty() || m->channelId != state.activeRoom; });
        if (static_cast<std::size_t>(others) > messageArrivalKeepOthers)
            next = capOnArrival(next, state.activeRoom);
    }
    AppState out = state;
    out.messages = toList(std::move(next));
    return applyArrivalRead(out, *added);
}

Outcome mergeHistory(const AppState& state, const QString& roomId, std::vector<MessagePatch> page)
{
    if (roomId.isEmpty())
        return { state, {} };
    std::vector<MessagePtr> list = *state.messages;
    // Maps ids to indexes so that a page is merged without scanning the list for each record. The
    // loop only appends or replaces in place, so stored indexes stay valid.
    QHash<QString, std::size_t> position;
    position.reserve(static_cast<qsizetype>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        position.insert(list[i]->id, i);

    bool changed = false;
    std::optional<qint64> newest;
    for (MessagePatch& patch : page) {
        MessageRecord& record = patch.record;
        // The requested room decides where the records belong, whatever channel the page gave
        // them.
        record.channelId = roomId;
        // Covers records already held as well as new ones, and stays unset for an empty page.
        newest = std::max(newest.value_or(record.timestamp), record.timestamp);
        const auto held = position.constFind(record.id);
        if (held == position.constEnd()) {
            // Must run before the push and the move: the current size is the index the record is
            // about to get, and the id is gone once the record is moved. An id repeated within the
            // page then merges into this slot.
            position.insert(record.id, list.size());
            list.push_back(std::make_shared<const MessageRecord>(std::move(record)));
            changed = true;
            continue;
        }
        // The page's copy wins; what it does not carry stays as held.
        MessagePtr& slot = list[*held];
        MessageRecord merged = patch.overlaidOn(*slot);
        // An identical copy keeps the held pointer, so loading the same page again does not count
        // as a change.
        if (!(merged == *slot)) {
            slot = std::make_shared<const MessageRecord>(std::move(merged));
            changed = true;
        }
    }
    AppState next = state;
    // A list already over the cap is trimmed even if the page brought nothing new.
    if (changed || list.size() > messageHistoryCap)
        next.messages = toList(capOnHistory(std::move(list), roomId));
    // Runs even when the list did not change, because opening a room whose messages are all held
    // can still have to move the read mark.
    return applyHistoryRead(next, roomId, newest);
}

// Moves each record into a patch and leaves the work to the overload above, so both forms share
// the same merge, cap and read step.
Outcome mergeHistory(const AppState& state, const QString& roomId, std::vector<MessageRecord> page)
{
    std::vector<MessagePatch> patches;
    patches.reserve(page.size());
    for (MessageRecord& record : page)
        patches.push_back({ std::move(record) });
    return mergeHistory(state, roomId, std::move(patches));
}

AppState prependMessages(const AppState& state, const QString& roomId, std::vector<MessageRecord> page, bool hasMore)
{
    if (roomId.isEmpty())
        return state;
    std::vector<MessagePtr> list = *state.messages;
    QSet<QString> held;
    held.reserve(static_cast<qsizetype>(list.size()));
    for (const MessagePtr& m : list)
        held.insert(m->id);
    bool added = false;
    for (MessageRecord& record : page) {
        // Unlike a newest-page merge, a held record is skipped here and not updated.
        if (held.contains(record.id))
            continue;
        // Registers the id before the record is moved, which also filters repeats within the page.
        held.insert(record.id);
        record.channelId = roomId;
        list.push_back(std::make_shared<const MessageRecord>(std::move(record)));
        added = true;
    }
    // Older records were appended at the end, so the list usually needs sorting now. The order
    // spans all rooms, and the cap below relies on it to drop the oldest records of other rooms
    // first.
    const bool sorted = std::is_sorted(list.begin(), list.end(), earlier);
    if (!sorted)
        std::stable_sort(list.begin(), list.end(), earlier);

    AppState next = state;
    // A list that was out of order is stored again even when no record was added.
    if (added || !sorted || list.size() > messageHistoryCap)
        next.messages = toList(capOnHistory(std::move(list), roomId));
    // Recorded even for an empty page, since that may be how the end of the history shows:
    // `hasMore` false stores true. No read step follows, as older messages do not move the read
    // mark.
    next.historyLoadedAll = slice::insert(state.historyLoadedAll, roomId, !hasMore);
    return next;
}

AppState setHistoryLoadedAll(const AppState& state, const QString& roomId, bool loadedAll)
{
    AppState next = state;
    next.historyLoadedAll = slice::insert(state.historyLoadedAll, roomId, loadedAll);
    return next;
}

AppState editMessage(const AppState& state, const QString& messageId, const QString& newText)
{
    // Repeating the same edit yields an equal record, so the second announcement changes nothing.
    // A first edit with unchanged text still counts, because it sets the flag.
    return changeMessages(state, messageId, [&](MessageRecord m) -> std::optional<MessageRecord> {
        m.text = newText;
        m.edited = true;
        return m;
    });
}

AppState deleteMessage(const AppState& state, const QString& messageId)
{
    AppState next = state;
    // Touches the message list only; a pin of the same message stays until it is unpinned.
    next.messages = slice::removeIf(state.messages, [&](const MessagePtr& m) { return m->id == messageId; });
    return next;
}

AppState applyReactionAdded(const AppState& state, const ReactionEvent& event)
{
    // An anonymous or empty reaction would create an entry nobody could be matched to when it is
    // taken back.
    if (event.emoji.isEmpty() || event.userId.isEmpty())
        return state;
    const QString me = currentUserId(state);
    return changeMessages(
        state, event.messageId, [&](const MessageRecord& m) { return withReactionAdded(m, event, me); });
}

AppState applyReactionRemoved(const AppState& state, const ReactionEvent& event)
{
    const QString me = currentUserId(state);
    return changeMessages(
        state, event.messageId, [&](const MessageRecord& m) { return withReactionRemoved(m, event, me); });
}

namespace {

// Reads the signed-in user without checking, so callers must make sure there is one first, as both
// callers below do.
ReactionEvent myReaction(const AppState& state, const QString& messageId, const QString& emoji)
{
    return { messageId, emoji, state.currentUser->id, state.currentUser->name, state.currentUser->avatar };
}

} // namespace

ReactionToggle toggleReaction(const AppState& state, const QString& messageId, const QString& emoji)
{
    // Starts as a result that does nothing: the input state with `applies` false, which the early
    // return hands back.
    ReactionToggle toggle { state, false, false, messageId, emoji, {} };
    const MessagePtr message = findMessage(state, messageId);
    if (!state.currentUser || !message || emoji.isEmpty())
        return toggle;
    const Reactions reactions = message->reactions.value_or(Reactions {});
    const bool mine = reactions.contains(emoji) && reactions.value(emoji).me;
    QString other;
    // Stops at the first emoji marked as the user's own, since a user is meant to hold one at
    // most.
    for (auto it = reactions.cbegin(); it != reactions.cend(); ++it) {
        if (it->me) {
            other = it.key();
            break;
        }
    }
    toggle.applies = true;
    toggle.remove = mine;
    if (mine) {
        toggle.state = applyReactionRemoved(state, myReaction(state, messageId, emoji));
        return toggle;
    }
    AppState next = state;
    if (!other.isEmpty() && other != emoji) {
        toggle.switchedFrom = other;
        // The old reaction goes before the new one is added. A user who holds A and clicks B ends
        // with B alone, and `switchedFrom` keeps A for a possible undo.
        next = applyReactionRemoved(next, myReaction(state, messageId, other));
    }
    toggle.state = applyReactionAdded(next, myReaction(state, messageId, emoji));
    return toggle;
}

AppState undoReactionToggle(const AppState& state, const ReactionToggle& toggle)
{
    if (!toggle.applies || !state.currentUser)
        return state;
    // Reverses the toggle on the state passed in, not on the one saved in it, so changes made in
    // the meantime survive. A removed reaction is added back at the end of the user list.
    if (toggle.remove)
        return applyReactionAdded(state, myReaction(state, toggle.messageId, toggle.emoji));
    // The mirror image of a switch from A to B: B is taken away, then A is restored if there was
    // one.
    AppState next = applyReactionRemoved(state, myReaction(state, toggle.messageId, toggle.emoji));
    if (!toggle.switchedFrom.isEmpty())
        next = applyReactionAdded(next, myReaction(state, toggle.messageId, toggle.switchedFrom));
    return next;
}

AppState setPinnedMessages(const AppState& state, const QString& channelId, std::vector<PinnedMessageRecord> pins)
{
    if (channelId.isEmpty())
        return state;
    // The service's list is newest first; the same bound as local pins keeps the stored copy small.
    if (pins.size() > pinnedMessagesLimit)
        pins.resize(pinnedMessagesLimit);
    const auto held = state.pinnedMessages->constFind(channelId);
    // Compares the pins themselves, so fetching an unchanged list again is a no-op. A channel
    // without an entry gets one even when its list is empty.
    if (held != state.pinnedMessages->constEnd() && **held == pins)
        return state;
    AppState next = state;
    next.pinnedMessages = slice::insert(
        state.pinnedMessages, channelId, pins.empty() ? emptyList<PinnedMessageRecord>() : makeList(std::move(pins)));
    return next;
}

AppState pinMessage(const AppState& state, const QString& channelId, PinnedMessageRecord pin)
{
    if (channelId.isEmpty())
        return state;
    const List<PinnedMessageRecord> held = state.pinnedMessages->value(channelId, emptyList<PinnedMessageRecord>());
    // A second pin of the same message keeps the earlier one, with its place and its pin time.
    if (std::any_of(held->begin(), held->end(), [&](const PinnedMessageRecord& p) { return p.id == pin.id; }))
        return state;
    std::vector<PinnedMessageRecord> pins;
    pins.reserve(std::min(held->size() + 1, pinnedMessagesLimit));
    pins.push_back(std::move(pin));
    // The new pin already takes one place, so with 50 held pins 49 are copied and the last, oldest
    // one falls off.
    for (const PinnedMessageRecord& p : *held) {
        if (pins.size() >= pinnedMessagesLimit)
            break;
        pins.push_back(p);
    }
    AppState next = state;
    next.pinnedMessages = slice::insert(state.pinnedMessages, channelId, makeList(std::move(pins)));
    return next;
}

AppState unpinMessage(const AppState& state, const QString& channelId, const QString& messageId)
{
    const auto held = state.pinnedMessages->constFind(channelId);
    if (held == state.pinnedMessages->constEnd())
        return state;
    const List<PinnedMessageRecord> kept
        = slice::removeIf(*held, [&](const PinnedMessageRecord& p) { return p.id == messageId; });
    // Equality means no pin was removed. When the last pin goes, the channel keeps its entry with
    // an empty list.
    if (kept == *held)
        return state;
    AppState next = state;
    next.pinnedMessages = slice::insert(state.pinnedMessages, channelId, kept);
    return next;
}

// The pin is a snapshot: a later edit changes the message record but not the text copied here.
PinnedMessageRecord pinFromMessage(const MessageRecord& m, qint64 now)
{
    PinnedMessageRecord pin;
    pin.id = m.id;
    pin.userId = m.userId;
    pin.name = m.name;
    pin.avatar = m.avatar;
    pin.avatarFrame = m.avatarFrame;
    pin.text = m.text;
    pin.timestamp = m.timestamp;
    pin.channelId = m.channelId;
    pin.pinnedAt = now;
    return pin;
}

AppState removeRecentDm(const AppState& state, const QString& partnerId)
{
    AppState next = state;
    next.recentDms = slice::remove(state.recentDms, partnerId);
    return next;
}

AppState setTypingUser(
    const AppState& state, const QString& roomId, const QString& userId, std::optional<TypingEntry> entry)
{
    if (roomId.isEmpty() || userId.isEmpty())
        return state;
    const auto room = state.typingUsers->constFind(roomId);
    const bool hasRoom = room != state.typingUsers->constEnd();
    QMap<QString, TypingEntry> users = hasRoom ? *room : QMap<QString, TypingEntry> {};
    if (entry) {
        if (hasRoom && room->contains(userId) && room->value(userId) == *entry)
            return state;
        users.insert(userId, std::move(*entry));
    } else {
        // Clearing an indicator that is not there must not produce a new state.
        if (!users.remove(userId))
            return state;
    }
    AppState next = state;
    // The room's entry goes with its last typing user, so no empty maps build up.
    next.typingUsers = users.isEmpty() ? slice::remove(state.typingUsers, roomId)
                                       : slice::insert(state.typingUsers, roomId, std::move(users));
    return next;
}

AppState expireTypingUser(const AppState& state, const QString& roomId, const QString& userId, qint64 at)
{
    // If a user types at 1000 and again at 4000, the expiry for 1000 finds 4000 stored and leaves
    // the indicator alone; the expiry for 4000 clears it.
    const auto room = state.typingUsers->constFind(roomId);
    if (room == state.typingUsers->constEnd() || !room->contains(userId) || room->value(userId).at != at)
        return state;
    return setTypingUser(state, roomId, userId, std::nullopt);
}

bool typingVisible(const TypingEntry& entry, qint64 now)
{
    // The limit is exclusive: an entry set at 1000 shows at 5999 and is gone at 6000. A time ahead
    // of `now` counts as visible.
    return now - entry.at < typingLifetimeMs;
}

std::vector<MessagePtr> roomMessages(const AppState& state, const QString& roomId)
{
    std::vector<MessagePtr> out;
    std::copy_if(state.messages->begin(), state.messages->end(), std::back_inserter(out),
        [&](const MessagePtr& m) { return m->channelId == roomId; });
    return out;
}

// Returns null for an unknown id, so callers must test the result, as toggleReaction does.
MessagePtr findMessage(const AppState& state, const QString& messageId)
{
    for (const MessagePtr& m : *state.messages) {
        if (m->id == messageId)
            return m;
    }
    return nullptr;
}

namespace frames {

QJsonObject chatMessage(const QString& roomId, const QString& text, const QString& replyTo)
{
    QJsonObject frame { { QLatin1String("type"), QLatin1String("ChatMessage") },
        { QLatin1String("channel_id"), roomId }, { QLatin1String("text"), text } };
    // A message that answers nothing leaves the field out instead of sending it empty.
    if (!replyTo.isEmpty())
        frame.insert(QLatin1String("reply_to"), replyTo);
    return frame;
}

QJsonObject editMessage(const QString& messageId, const QString& newText)
{
    return { { QLatin1String("type"), QLatin1String("EditMessage") }, { QLatin1String("message_id"), messageId },
        { QLatin1String("new_text"), newText } };
}

QJsonObject deleteMessage(const QString& messageId)
{
    return { { QLatin1String("type"), QLatin1String("DeleteMessage") }, { QLatin1String("message_id"), messageId } };
}

} // namespace frames

} // namespace vemra::client
