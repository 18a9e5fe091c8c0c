/*
 * Checks the functions that take an AppState and give back the next one: arrivals, history pages,
 * edits, reactions, pins and typing entries. The tests build a small state by hand, call one
 * function or a short chain, and compare the result with the input or with an expectation computed
 * separately. No store, server or clock takes part, since times are passed in as plain numbers.
 * Two themes recur: lists stay within fixed limits, and a call that has nothing to do returns a
 * state equal to the one it was given.
 */
#include "messages/messages.h"
#include "state_fixtures.h"
#include "test_main.h"

#include <QJsonDocument>
#include <QTest>
#include <algorithm>

using namespace vemra::client;
using namespace vemra::client::testing;

namespace {

// Dereferences the fixture's record to copy it before setting the timestamp, so the shared fixture
// object is not changed.
MessagePtr at(const QString& id, const QString& room, qint64 ts, const QString& userId = QStringLiteral("u2"))
{
    auto m = std::make_shared<MessageRecord>(*message(id, room, userId));
    m->timestamp = ts;
    return m;
}

// The same record by value, for the functions that take an incoming message rather than a held
// one.
MessageRecord record(const QString& id, const QString& room, qint64 ts, const QString& userId = QStringLiteral("u2"))
{
    return *at(id, room, ts, userId);
}

List<MessagePtr> list(std::vector<MessagePtr> items)
{
    return makeList(std::move(items));
}

// Lists ids in list order, so the comparisons below also catch a wrong order or a repeated
// message.
QStringList idsOf(const List<MessagePtr>& messages)
{
    QStringList out;
    for (const MessagePtr& m : *messages)
        out << m->id;
    return out;
}

QStringList idsOf(const std::vector<MessagePtr>& messages)
{
    QStringList out;
    for (const MessagePtr& m : messages)
        out << m->id;
    return out;
}

// Pads the number to two digits: reactor(1) has the id r01, which is how the data rows name listed
// users.
ReactionUser reactor(int i)
{
    return { QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("R%1").arg(i), QString() };
}

// A message m1 in c1 whose 👍 entry lists `listed` users (r00…) and counts `count`.
AppState withReaction(int listed, int count, bool me = false)
{
    AppState state = twoServers();
    auto m = std::make_shared<MessageRecord>(*message(QStringLiteral("m1"), QStringLiteral("c1")));
    ReactionEntry entry;
    entry.emoji = QStringLiteral("👍");
    // The count is set apart from the number of listed users, because an entry can count more
    // people than it names, for example 30 with 25 listed.
    entry.count = count;
    entry.me = me;
    for (int i = 0; i < listed; ++i)
        entry.users.push_back(reactor(i));
    m->reactions = Reactions { { entry.emoji, entry } };
    state.messages = list({ m });
    return state;
}

// Gives nullopt alike for an unknown message, a message without reactions and an absent emoji, so
// a removed entry and one that was not there look the same.
std::optional<ReactionEntry> entryOf(
    const AppState& state, const QString& emoji, const QString& id = QStringLiteral("m1"))
{
    const MessagePtr m = findMessage(state, id);
    if (!m || !m->reactions || !m->reactions->contains(emoji))
        return std::nullopt;
    return m->reactions->value(emoji);
}

// Counts the emojis of m1 marked as mine. The rule is one reaction per user, so a result of 2
// would mean that a switch had left the old one behind.
int myReactionCount(const AppState& state)
{
    const MessagePtr m = findMessage(state, QStringLiteral("m1"));
    if (!m || !m->reactions)
        return 0;
    return static_cast<int>(
        std::count_if(m->reactions->begin(), m->reactions->end(), [](const ReactionEntry& e) { return e.me; }));
}

// A higher number means a later pin, and the ids p1, p2 and so on follow the same order.
PinnedMessageRecord pin(int i)
{
    PinnedMessageRecord p;
    p.id = QStringLiteral("p%1").arg(i);
    p.channelId = QStringLiteral("c1");
    p.pinnedAt = i;
    return p;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs a slot once per row of the slot
// with the same name plus _data.
class MessagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void arrivalCap_data();
    void arrivalCap();
    void arrivalOfHeldIdChangesNothing();
    void gatewayMessageWithoutIdIsStoredOnce();

    void mergeHistoryOverlaysAndAppends();
    void mergeHistoryOfSamePageKeepsList();
    void historyPageKeepsWhatItLacks();
    void historyCap_data();
    void historyCap();
    void prependAddsOnlyNewAndSorts();

    void editAndDelete();

    void reactionEvents_data();
    void reactionEvents();
    void twentySixthReactorThenListedUserLeaves();
    void reactionToggle_data();
    void reactionToggle();

    void pins();
    void typingIndicators();
};

// Trimming on arrival needs two things at once: more than 800 messages in total after the arrival,
// and more than 400 of them outside the open room. The open room itself is not shortened.
void MessagesTest::arrivalCap_data()
{
    QTest::addColumn<int>("others"); // records of other rooms before the arrival
    QTest::addColumn<int>("active"); // records of the active room before the arrival
    QTest::addColumn<bool>("arrivesInActive");
    QTest::addColumn<bool>("trims");

    // 500 others and 301 in the open room make 801. The others are cut to 400, which leaves 701.
    QTest::newRow("801 with 500 others: others trimmed to 400") << 500 << 300 << true << true;
    QTest::newRow("801 with 300 others: nothing trimmed") << 300 << 500 << true << false;
    QTest::newRow("801 with exactly 400 others: nothing trimmed") << 400 << 400 << true << false;
    // The arrival itself counts as an other here and tips them from 400 to 401, so the oldest one
    // goes.
    QTest::newRow("arrival in another room makes 401 others") << 400 << 400 << false << true;
    // 600 others are well above 400, yet the total is exactly 800 and so nothing is cut.
    QTest::newRow("800 after the arrival: below the cap") << 600 << 199 << true << false;
    QTest::newRow("no active room: all are others") << 800 << 0 << false << true;
}

void MessagesTest::arrivalCap()
{
    QFETCH(int, others);
    QFETCH(int, active);
    QFETCH(bool, arrivesInActive);
    QFETCH(bool, trims);

    AppState state = twoServers();
    // Left empty in the last row alone, which has no messages in an open room and an arrival
    // elsewhere.
    state.activeRoom = active > 0 || arrivesInActive ? QStringLiteral("c1") : QString();
    std::vector<MessagePtr> before;
    // Interleave the rooms and scramble timestamps, with collisions so that ties fall to the id.
    int o = 0, a = 0;
    // Even steps add an other and odd steps an active message until one kind runs out; the
    // remaining steps then add the kind that is left.
    for (int i = 0; o < others || a < active; ++i) {
        // Timestamps run from 1000 to 1249 in scrambled order: 1000, 1169, 1088 and so on. They
        // repeat after 250 steps, so larger lists contain equal timestamps that have to be ordered
        // by id.
        const qint64 ts = 1000 + (static_cast<qint64>(i) * 7919) % 250;
        if ((i % 2 == 0 && o < others) || a >= active) {
            // Spreads the others over a channel and a DM, as both kinds count towards the same
            // 400.
            const QString room = o % 3 == 0 ? QStringLiteral("c2") : QStringLiteral("dm_u1_u2");
            // Zero padding makes the text order of the ids match their number: o0009 sorts before
            // o0010, whereas o9 would sort after o10.
            before.push_back(at(QStringLiteral("o%1").arg(o, 4, 10, QLatin1Char('0')), room, ts));
            ++o;
        } else {
            before.push_back(at(QStringLiteral("a%1").arg(a, 4, 10, QLatin1Char('0')), QStringLiteral("c1"), ts));
            ++a;
        }
    }
    state.messages = list(before);
    // A timestamp of 1100 lies in the middle of the range. In the last row that is too old for the
    // newest 400, so the arrival is itself among the dropped messages; being new does not protect
    // it.
    const MessageRecord arriving
        = record(QStringLiteral("new"), arrivesInActive ? QStringLiteral("c1") : QStringLiteral("c2"), 1100);

    const AppState next = addMessage(state, arriving).state;
    std::vector<MessagePtr> all = before;
    all.push_back(std::make_shared<const MessageRecord>(arriving));

    // Without trimming the list is not sorted either: the arrival goes to the end, whatever its
    // timestamp.
    if (!trims) {
        QCOMPARE(idsOf(next.messages), idsOf(all));
        return;
    }
    // Expected: the 400 newest others by (timestamp, id), then the active room in list order.
    std::vector<MessagePtr> expectedOthers, expectedActive;
    // The extra test for an empty room name keeps a state with no open room from treating messages
    // without a room as active.
    for (const MessagePtr& m : all)
        (m->channelId == state.activeRoom && !state.activeRoom.isEmpty() ? expectedActive : expectedOthers)
            .push_back(m);
    // Ids are unique in this list, so time and id together leave no ties and the expected order is
    // exact.
    std::stable_sort(expectedOthers.begin(), expectedOthers.end(), [](const MessagePtr& x, const MessagePtr& y) {
        return x->timestamp != y->timestamp ? x->timestamp < y->timestamp : x->id < y->id;
    });
    // Needs at least 400 entries to step back over. The rows that trim have 500, 401 and 801
    // others, so the range is valid.
    expectedOthers.erase(expectedOthers.begin(), expectedOthers.end() - 400);
    QStringList expected = idsOf(expectedOthers) + idsOf(expectedActive);
    QCOMPARE(next.messages->size(), std::size_t(400) + expectedActive.size());
    QCOMPARE(idsOf(next.messages), expected);
}

// Replayed messages are normal after a reconnect, so an arrival with a held id must leave the
// list, the unread counts and the read marks alone and produce no frames.
void MessagesTest::arrivalOfHeldIdChangesNothing()
{
    AppState state = twoServers();
    state.activeRoom = QStringLiteral("c1");
    state.messages = list({ at(QStringLiteral("m1"), QStringLiteral("c2"), 10) });
    // Starts at 3, so counting the repeat again would show up as 4.
    state.unreadCounts = makeMap(QMap<QString, int> { { QStringLiteral("c2"), 3 } });

    const Outcome again = addMessage(state, record(QStringLiteral("m1"), QStringLiteral("c2"), 10));
    QVERIFY(again.state == state);
    QCOMPARE(again.state.messages, state.messages);
    QVERIFY(again.frames.empty());

    // Also for the open room: no read mark and no "MessageRead" for a held id.
    state.messages = list({ at(QStringLiteral("m2"), QStringLiteral("c1"), 10) });
    // The repeat carries 99 where the held copy has 10. If it were handled as new, the read mark
    // of the open room would move.
    const Outcome open = addMessage(state, record(QStringLiteral("m2"), QStringLiteral("c1"), 99));
    QVERIFY(open.frames.empty());
    QCOMPARE(open.state.lastRead, state.lastRead);
}

// An event without an id gets one made of its timestamp and author. The same event therefore
// yields the same id twice, and the second copy is recognised as held.
void MessagesTest::gatewayMessageWithoutIdIsStoredOnce()
{
    const QJsonObject event { { QStringLiteral("user_id"), QStringLiteral("u2") },
        { QStringLiteral("timestamp"), qint64(1700000000123) }, { QStringLiteral("channel_id"), QStringLiteral("c2") },
        { QStringLiteral("text"), QStringLiteral("hi") } };
    AppState state = twoServers();
    state = addMessage(state, MessageRecord::fromWire(event, QStringLiteral("u1"))).state;
    state = addMessage(state, MessageRecord::fromWire(event, QStringLiteral("u1"))).state;
    QCOMPARE(idsOf(state.messages), QStringList { QStringLiteral("1700000000123-u2") });
    // One unread message, not two: the count follows the stored message and not the number of
    // deliveries.
    QCOMPARE(state.unreadCounts->value(QStringLiteral("c2")), 1);
}

// A history page is laid over the held list. Known messages are updated where they stand, and new
// ones go to the end in the order of the page.
void MessagesTest::mergeHistoryOverlaysAndAppends()
{
    AppState state = twoServers();
    auto held = std::make_shared<MessageRecord>(record(QStringLiteral("m1"), QStringLiteral("c1"), 10));
    held->reactions = Reactions { { QStringLiteral("👍"), ReactionEntry { QStringLiteral("👍"), 1, false, {} } } };
    state.messages = list({ held, at(QStringLiteral("x1"), QStringLiteral("c2"), 5) });

    // The page's records have an empty room, so the room passed to mergeHistory() has to be
    // written into them.
    MessageRecord edited = record(QStringLiteral("m1"), QString(), 10);
    edited.text = QStringLiteral("edited");
    const Outcome merged = mergeHistory(state, QStringLiteral("c1"),
        { record(QStringLiteral("m3"), QString(), 30), edited, record(QStringLiteral("m2"), QString(), 20) });

    const auto& out = *merged.state.messages;
    QCOMPARE(idsOf(merged.state.messages), (QStringList { "m1", "x1", "m3", "m2" })); // page order, not sorted
    QCOMPARE(out[0]->text, QStringLiteral("edited"));
    QVERIFY(out[0]->reactions.has_value()); // the page lacked them: the held ones stay
    QCOMPARE(out[0]->reactions->value(QStringLiteral("👍")).count, 1);
    QCOMPARE(out[2]->channelId, QStringLiteral("c1"));
    QCOMPARE(out[1], state.messages->at(1)); // untouched records keep their identity
}

// A page whose messages lack some fields (a lighter answer, an older node) overlays only what it
// carries: the held avatar, badge, reply and reactions stay.
void MessagesTest::historyPageKeepsWhatItLacks()
{
    // The held message is given a value in each field the page will leave out, so that a lost
    // field differs from the default.
    AppState state = twoServers();
    auto held = std::make_shared<MessageRecord>(record(QStringLiteral("m1"), QStringLiteral("c1"), 10));
    held->avatar = QStringLiteral("https://cdn/a.png");
    held->avatarFrame = QStringLiteral("gold");
    held->badge = QStringLiteral("dev");
    held->replyTo = QStringLiteral("m0");
    held->name = QStringLiteral("Анна");
    held->reactions = Reactions { { QStringLiteral("👍"), ReactionEntry { QStringLiteral("👍"), 1, false, {} } } };
    state.messages = list({ held });

    // Parsed from JSON text so that name arrives as a real null, distinct from the fields that are
    // missing altogether.
    const QJsonObject wire = QJsonDocument::fromJson(
        R"({"id":"m1","user_id":")" + held->userId.toUtf8() + R"(","text":"правка","timestamp":10,"name":null})")
                                 .object();
    // Passes a patch instead of a full record. A patch covers just the fields that the page
    // carried, so a missing avatar does not arrive as an empty string and wipe the held one.
    const Outcome merged = mergeHistory(state, QStringLiteral("c1"),
        std::vector<MessagePatch> { MessagePatch::fromWire(wire, QStringLiteral("me"), QStringLiteral("c1")) });
    const MessageRecord& out = *merged.state.messages->at(0);
    QCOMPARE(out.text, QStringLiteral("правка"));
    QCOMPARE(out.avatar, held->avatar);
    QCOMPARE(out.avatarFrame, held->avatarFrame);
    QCOMPARE(out.badge, held->badge);
    QCOMPARE(out.replyTo, held->replyTo);
    QCOMPARE(out.name, held->name); // null is no value either
    QCOMPARE(out.reactions, held->reactions);
    QCOMPARE(out.channelId, QStringLiteral("c1"));
}

// Loading a page that brings nothing new must give back an equal state. The empty room in the
// page's record is filled in before the comparison, so it does not count as a difference.
void MessagesTest::mergeHistoryOfSamePageKeepsList()
{
    AppState state = twoServers();
    state.messages = list({ at(QStringLiteral("m1"), QStringLiteral("c1"), 10) });
    const Outcome merged = mergeHistory(state, QStringLiteral("c1"), { record(QStringLiteral("m1"), QString(), 10) });
    QCOMPARE(merged.state.messages, state.messages);
    QVERIFY(merged.state == state);
}

// A history page allows 1000 messages in total, more than an arrival does. The loaded room is kept
// whole even beyond that, and other rooms share what is left: 1000 minus the page, or nothing.
void MessagesTest::historyCap_data()
{
    QTest::addColumn<int>("others");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("keptOthers");

    QTest::newRow("below the cap") << 500 << 500 << 500;
    // 900 and 200 make 1100, which is 100 too many. The others lose their first 100, leaving o100
    // to o899.
    QTest::newRow("others keep their last ones in list order") << 900 << 200 << 800;
    // The 1200 messages of the page all stay, although they exceed the limit by themselves.
    QTest::newRow("the room alone holds 1200") << 300 << 1200 << 0;
    QTest::newRow("the room alone holds exactly 1000") << 10 << 1000 << 0;
}

void MessagesTest::historyCap()
{
    QFETCH(int, others);
    QFETCH(int, page);
    QFETCH(int, keptOthers);

    AppState state = twoServers();
    std::vector<MessagePtr> held;
    // List position and timestamp rise together here, so the last others in the list are also the
    // newest.
    for (int i = 0; i < others; ++i)
        held.push_back(at(QStringLiteral("o%1").arg(i), i % 2 ? QStringLiteral("c2") : QStringLiteral("dm_u1_u2"), i));
    state.messages = list(held);
    std::vector<MessageRecord> records;
    for (int i = 0; i < page; ++i)
        records.push_back(record(QStringLiteral("p%1").arg(i), QString(), 100000 + i));

    // The protected room is the one being loaded, as named in the call. The test does not make it
    // the open room.
    const AppState next = mergeHistory(state, QStringLiteral("f-room"), records).state;
    QStringList expected;
    // With 900 others and 800 kept, the expectation starts at o100; with none kept, the loop does
    // not run.
    for (int i = others - keptOthers; i < others; ++i)
        expected << QStringLiteral("o%1").arg(i);
    for (int i = 0; i < page; ++i)
        expected << QStringLiteral("p%1").arg(i);
    QCOMPARE(idsOf(next.messages), expected);
}

// Paging back differs from mergeHistory() in two ways: a message already held is left as it is,
// and the whole list is sorted afterwards.
void MessagesTest::prependAddsOnlyNewAndSorts()
{
    AppState state = twoServers();
    // Kept in a variable so that the test can later check that this very record is still the one
    // in the list.
    auto held5 = at(QStringLiteral("m5"), QStringLiteral("c1"), 50);
    state.messages = list({ held5, at(QStringLiteral("x"), QStringLiteral("c2"), 45),
        at(QStringLiteral("m6"), QStringLiteral("c1"), 60) });

    MessageRecord repeated = record(QStringLiteral("m5"), QString(), 50);
    repeated.text = QStringLiteral("should not replace");
    const AppState next = prependMessages(state, QStringLiteral("c1"),
        { record(QStringLiteral("m3"), QString(), 30), repeated, record(QStringLiteral("m4"), QString(), 40),
            record(QStringLiteral("m4b"), QString(), 40) },
        true);
    // The order is by time across both rooms: 30, 40, 40, 45, 50, 60. The x of c2 therefore moves
    // ahead of m5, which it followed before.
    QCOMPARE(idsOf(next.messages), (QStringList { "m3", "m4", "m4b", "x", "m5", "m6" }));
    QCOMPARE(findMessage(next, QStringLiteral("m5")), held5);
    QCOMPARE(findMessage(next, QStringLiteral("m3"))->channelId, QStringLiteral("c1"));
    // The flag is the reverse of the last argument: more to come means not loaded completely. The
    // default of true makes a missing entry fail.
    QCOMPARE(next.historyLoadedAll->value(QStringLiteral("c1"), true), false);

    // An empty last page still has a result: it changes no messages but records that the room is
    // complete.
    const AppState last = prependMessages(next, QStringLiteral("c1"), {}, false);
    QCOMPARE(last.messages, next.messages);
    QCOMPARE(last.historyLoadedAll->value(QStringLiteral("c1")), true);
}

// Edits and deletions touch the one message with the given id. An unknown id, or an edit to the
// text already held, leaves the list as it was.
void MessagesTest::editAndDelete()
{
    AppState state = twoServers();
    state.messages = list(
        { at(QStringLiteral("m1"), QStringLiteral("c1"), 1), at(QStringLiteral("m2"), QStringLiteral("c1"), 2) });

    const AppState edited = editMessage(state, QStringLiteral("m2"), QStringLiteral("new"));
    QCOMPARE(findMessage(edited, QStringLiteral("m2"))->text, QStringLiteral("new"));
    // The edit leaves a mark that survives a restart; a page that does not say otherwise keeps it.
    QVERIFY(!findMessage(state, QStringLiteral("m2"))->edited);
    QVERIFY(findMessage(edited, QStringLiteral("m2"))->edited);
    QVERIFY(MessageRecord::fromStored(findMessage(edited, QStringLiteral("m2"))->toStored()).edited);
    // This page says nothing about editing, so laying it over the held message must not reset the
    // mark.
    const QJsonObject page { { "id", "m2" }, { "text", "new" } };
    QVERIFY(MessagePatch::fromWire(page, {}, QStringLiteral("c1"))
                .overlaidOn(*findMessage(edited, QStringLiteral("m2")))
                .edited);
    // The wire form has no plain flag in this case; the presence of an edit time is what sets the
    // mark.
    QVERIFY(MessageRecord::fromWire(QJsonObject { { "id", "m3" }, { "edited_at", 5 } }, {}).edited);
    // Messages other than the edited one are carried over as they are.
    QCOMPARE(edited.messages->at(0), state.messages->at(0));
    QCOMPARE(editMessage(edited, QStringLiteral("m2"), QStringLiteral("new")).messages, edited.messages);
    QCOMPARE(editMessage(state, QStringLiteral("nope"), QStringLiteral("x")).messages, state.messages);

    const AppState deleted = deleteMessage(state, QStringLiteral("m1"));
    QCOMPARE(idsOf(deleted.messages), QStringList { QStringLiteral("m2") });
    QCOMPARE(deleteMessage(state, QStringLiteral("nope")).messages, state.messages);
}

// An entry holds a count and a list of at most 25 users. An add raises the count by one, even when
// the list is full, while a removal sets the count to the length of the remaining list.
void MessagesTest::reactionEvents_data()
{
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("me");
    QTest::addColumn<bool>("add"); // else remove
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("emoji");
    QTest::addColumn<int>("expectedCount"); // -1: the entry is gone
    QTest::addColumn<int>("expectedListed");
    QTest::addColumn<bool>("expectedMe");
    QTest::addColumn<bool>("unchanged");

    // Zero listed users stands for a message without reactions, so the add has to create the
    // entry.
    QTest::newRow("first reaction makes an entry") << 0 << 0 << false << true << "u2"
                                                   << "🎉" << 1 << 1 << false << false;
    QTest::newRow("my first reaction sets me") << 0 << 0 << false << true << "u1"
                                               << "🎉" << 1 << 1 << true << false;
    QTest::newRow("another user joins") << 2 << 2 << false << true << "u7"
                                        << "👍" << 3 << 3 << false << false;
    QTest::newRow("25th user still listed") << 24 << 24 << false << true << "u7"
                                            << "👍" << 25 << 25 << false << false;
    // The count goes on to 26, while the list stays at 25 by dropping its first user, r00.
    QTest::newRow("26th user drops the oldest listed") << 25 << 25 << false << true << "u7"
                                                       << "👍" << 26 << 25 << false << false;
    // A repeated add is recognised by the user being listed, so a replayed event does not raise
    // the count.
    QTest::newRow("listed user again changes nothing") << 3 << 3 << false << true << "r01"
                                                       << "👍" << 3 << 3 << false << true;
    QTest::newRow("listed user removes") << 3 << 3 << false << false << "r01"
                                         << "👍" << 2 << 2 << false << false;
    QTest::newRow("last user removes: entry goes") << 1 << 1 << false << false << "r00"
                                                   << "👍" << -1 << 0 << false << false;
    // u9 is not among the 25 listed, so the list stays as it is. The count still drops from 30 to
    // 25, because it is taken from the list.
    QTest::newRow("unlisted user removes: count follows the list") << 25 << 30 << false << false << "u9"
                                                                   << "👍" << 25 << 25 << false << false;
    // For unchanged rows the expected figures are not read; the whole list is compared instead.
    QTest::newRow("removal of an absent emoji") << 3 << 3 << false << false << "r01"
                                                << "🎉" << -1 << 0 << false << true;
    // List and count are both 2 and already agree, so this removal has nothing to alter.
    QTest::newRow("removal when nothing differs") << 2 << 2 << false << false << "u9"
                                                  << "👍" << 2 << 2 << false << true;
}

void MessagesTest::reactionEvents()
{
    QFETCH(int, listed);
    QFETCH(int, count);
    QFETCH(bool, me);
    QFETCH(bool, add);
    QFETCH(QString, user);
    QFETCH(QString, emoji);
    QFETCH(int, expectedCount);
    QFETCH(int, expectedListed);
    QFETCH(bool, expectedMe);
    QFETCH(bool, unchanged);

    // An entry with no users would be a different case from no entry, hence the separate branch
    // for zero.
    AppState state = listed > 0 ? withReaction(listed, count, me) : twoServers();
    if (listed == 0)
        state.messages = list({ message(QStringLiteral("m1"), QStringLiteral("c1")) });
    const ReactionEvent event { QStringLiteral("m1"), emoji, user, QStringLiteral("N"), QString() };
    const AppState next = add ? applyReactionAdded(state, event) : applyReactionRemoved(state, event);

    if (unchanged) {
        QCOMPARE(next.messages, state.messages);
        return;
    }
    const auto entry = entryOf(next, emoji);
    // An entry left without users must be gone, not kept with a count of 0.
    if (expectedCount < 0) {
        QVERIFY(!entry);
        return;
    }
    QVERIFY(entry);
    QCOMPARE(entry->count, expectedCount);
    QCOMPARE(static_cast<int>(entry->users.size()), expectedListed);
    QCOMPARE(entry->me, expectedMe);
    if (add)
        QCOMPARE(entry->users.back().id, user); // newest last
    if (add && listed == 25)
        QCOMPARE(entry->users.front().id, reactor(1).id); // the oldest listed went
}

// Shows both counting rules in a row. The 26th user brings the count to 26 with 25 listed; then
// r05 leaves, 24 remain listed, and the count becomes 24 rather than 25.
void MessagesTest::twentySixthReactorThenListedUserLeaves()
{
    AppState state = withReaction(25, 25);
    state = applyReactionAdded(state, { QStringLiteral("m1"), QStringLiteral("👍"), QStringLiteral("u26"), {}, {} });
    QCOMPARE(entryOf(state, QStringLiteral("👍"))->count, 26);
    QCOMPARE(entryOf(state, QStringLiteral("👍"))->users.size(), std::size_t(25));
    state = applyReactionRemoved(state, { QStringLiteral("m1"), QStringLiteral("👍"), reactor(5).id, {}, {} });
    QCOMPARE(entryOf(state, QStringLiteral("👍"))->count, 24);
}

// One click can mean three things, depending on my current reaction: add one, take it back, or
// move it. A move reports the old emoji in switchedFrom, which the undo needs in order to restore
// it.
void MessagesTest::reactionToggle_data()
{
    QTest::addColumn<QString>("mineBefore"); // the emoji I reacted with, or empty
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("switchedFrom");

    QTest::newRow("add a first reaction") << ""
                                          << "❤" << false << "";
    QTest::newRow("take my reaction back") << "👍"
                                           << "👍" << true << "";
    QTest::newRow("switch to another emoji") << "👍"
                                             << "❤" << false << "👍";
}

// Applies a click, checks the local result, then undoes it and compares with the state before the
// click.
void MessagesTest::reactionToggle()
{
    QFETCH(QString, mineBefore);
    QFETCH(QString, clicked);
    QFETCH(bool, remove);
    QFETCH(QString, switchedFrom);

    // Two others reacted 👍; I may have too.
    AppState state = withReaction(2, 2);
    // With mine added the 👍 counts 3, the two others and me; otherwise it stays at 2.
    if (!mineBefore.isEmpty())
        state = applyReactionAdded(state, { QStringLiteral("m1"), mineBefore, QStringLiteral("u1"), {}, {} });

    const ReactionToggle toggle = toggleReaction(state, QStringLiteral("m1"), clicked);
    QVERIFY(toggle.applies);
    QCOMPARE(toggle.remove, remove);
    QCOMPARE(toggle.switchedFrom, switchedFrom);
    // One reaction per user, applied at once.
    QCOMPARE(myReactionCount(toggle.state), remove ? 0 : 1);
    if (!remove)
        QVERIFY(entryOf(toggle.state, clicked)->me);
    // Moving away from 👍 takes the count from 3 back to the two others.
    if (!switchedFrom.isEmpty())
        QCOMPARE(entryOf(toggle.state, switchedFrom)->count, 2);

    // The service refused: everything is as before.
    const AppState undone = undoReactionToggle(toggle.state, toggle);
    const MessagePtr before = findMessage(state, QStringLiteral("m1"));
    const MessagePtr after = findMessage(undone, QStringLiteral("m1"));
    // Both emojis are compared, so an entry that the click created has to be gone again and not
    // just empty.
    for (const QString& emoji : { QStringLiteral("👍"), QStringLiteral("❤") }) {
        const auto b = entryOf(state, emoji);
        const auto a = entryOf(undone, emoji);
        QCOMPARE(a.has_value(), b.has_value());
        if (a) {
            QCOMPARE(a->count, b->count);
            QCOMPARE(a->me, b->me);
            QCOMPARE(a->users.size(), b->users.size());
        }
    }
    QVERIFY(before && after);

    // A toggle on an unknown message or without a signed-in user does nothing.
    QVERIFY(!toggleReaction(state, QStringLiteral("nope"), clicked).applies);
    // Without a user there is nobody to own the reaction, so the toggle reports that it does not
    // apply.
    AppState signedOut = state;
    signedOut.currentUser = nullptr;
    QVERIFY(!toggleReaction(signedOut, QStringLiteral("m1"), clicked).applies);
}

// Pins are kept per room, newest first and at most 50. A new pin enters at the front and pushes
// the oldest off the end.
void MessagesTest::pins()
{
    AppState state = twoServers();
    for (int i = 1; i <= 50; ++i)
        state = pinMessage(state, QStringLiteral("c1"), pin(i));
    const auto& fifty = *state.pinnedMessages->value(QStringLiteral("c1"));
    QCOMPARE(fifty.size(), std::size_t(50));
    QCOMPARE(fifty.front().id, QStringLiteral("p50")); // newest first

    const AppState fiftyOne = pinMessage(state, QStringLiteral("c1"), pin(51));
    const auto& capped = *fiftyOne.pinnedMessages->value(QStringLiteral("c1"));
    QCOMPARE(capped.size(), std::size_t(50));
    QCOMPARE(capped.front().id, QStringLiteral("p51"));
    QCOMPARE(capped.back().id, QStringLiteral("p2")); // p1, the oldest pin, went

    // Pinning p30 again neither moves it to the front nor adds a second copy.
    QVERIFY(pinMessage(fiftyOne, QStringLiteral("c1"), pin(30)) == fiftyOne);
    const AppState unpinned = unpinMessage(fiftyOne, QStringLiteral("c1"), QStringLiteral("p30"));
    QCOMPARE(unpinned.pinnedMessages->value(QStringLiteral("c1"))->size(), std::size_t(49));
    QVERIFY(unpinMessage(unpinned, QStringLiteral("c1"), QStringLiteral("p30")) == unpinned);
    // A room without a pin list is accepted, and no empty entry is created for it.
    QVERIFY(unpinMessage(unpinned, QStringLiteral("c9"), QStringLiteral("p1")) == unpinned);

    // A list set as a whole goes through the same limit: 60 pins come in and 50 are kept.
    std::vector<PinnedMessageRecord> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(pin(i));
    QCOMPARE(setPinnedMessages(state, QStringLiteral("c2"), many).pinnedMessages->value(QStringLiteral("c2"))->size(),
        std::size_t(50));

    // Deleting a pinned message's record and pin, as "MessageDeleted" does.
    AppState withMessage = fiftyOne;
    // The message has the id of the newest pin, so removing both must make p50 the first pin
    // again.
    withMessage.messages = list({ at(QStringLiteral("p51"), QStringLiteral("c1"), 1) });
    const AppState gone
        = unpinMessage(deleteMessage(withMessage, QStringLiteral("p51")), QStringLiteral("c1"), QStringLiteral("p51"));
    QVERIFY(gone.messages->empty());
    QCOMPARE(gone.pinnedMessages->value(QStringLiteral("c1"))->front().id, QStringLiteral("p50"));
}

// Expiry works by comparing times. A timer passes the time of the entry it was started for, and
// the entry is removed only if it still has that time.
void MessagesTest::typingIndicators()
{
    AppState state = twoServers();
    state = setTypingUser(
        state, QStringLiteral("c1"), QStringLiteral("u2"), TypingEntry { QStringLiteral("Bob"), {}, 1000 });
    // Refreshed before the first timer fires.
    state = setTypingUser(
        state, QStringLiteral("c1"), QStringLiteral("u2"), TypingEntry { QStringLiteral("Bob"), {}, 3000 });
    // The timer for 1000 finds an entry refreshed at 3000 and leaves it, so the state stays equal.
    const AppState afterFirst = expireTypingUser(state, QStringLiteral("c1"), QStringLiteral("u2"), 1000);
    QVERIFY(afterFirst == state);
    const AppState afterSecond = expireTypingUser(afterFirst, QStringLiteral("c1"), QStringLiteral("u2"), 3000);
    QVERIFY(!afterSecond.typingUsers->contains(QStringLiteral("c1"))); // an empty room entry goes too

    // An entry is visible for less than 5000 ms: at 5999 its age is 4999 and it still shows, at
    // 6000 the age is exactly 5000 and it does not.
    QVERIFY(typingVisible(TypingEntry { {}, {}, 1000 }, 5999));
    QVERIFY(!typingVisible(TypingEntry { {}, {}, 1000 }, 6000));
    // Passing nullopt clears the user's entry. With nothing to clear, the result equals the input
    // and no empty room entry appears.
    QVERIFY(setTypingUser(afterSecond, QStringLiteral("c1"), QStringLiteral("u2"), std::nullopt) == afterSecond);
}

VEMRA_TEST_GUILESS_MAIN(MessagesTest)
#include "tst_messages.moc"
