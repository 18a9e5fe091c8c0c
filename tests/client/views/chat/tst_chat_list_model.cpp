/*
 * Drives the chat list's row model through an AppStore and checks both the resulting rows and the
 * signals that announce them. seed() puts messages into the store, Follower then attaches a model
 * that syncs again on each store change, and Spies records the inserts, removals, data changes and
 * resets that follow. Spies are created after the first sync and cleared between steps, or the
 * counts would mix in earlier signals. The tests expect small, exact signals for changes within a
 * room and a reset when the room changes.
 */
#include "chat_fixture.h"
#include "messages/messages.h"
#include "messages/read_state.h"
#include "state/app_store.h"
#include "test_main.h"
#include "common/reversed_rows.h"
#include "views/chat/chat_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::chat;
using namespace vemra::client::testing::chat;

namespace {

// The rows follow the store the way the chat view's model drives them.
struct Follower {
    AppStore* store;
    QString room;
    ChatContext context;
    // Keeps a pointer to context, so context has to be declared first: it is then built before the
    // model and destroyed after it.
    ChatListModel model { &context };

    Follower(AppStore* s, const QString& roomId)
        : store(s)
        , room(roomId)
    {
        // Pins today to 5 March 2024, which makes day5 "today" and day4 "yesterday" whatever the
        // clock says.
        model.setToday([] { return QDate(2024, 3, 5); });
        // The store was seeded before this object existed, so the first sync is done by hand; the
        // connection only covers later changes.
        model.sync(context.refresh(store->state(), room));
        // The model is the context object, so the connection ends when the model is destroyed. The
        // lambda holds this and reads room at each change, which means a Follower must stay where
        // it was built.
        QObject::connect(store, &AppStore::changed, &model,
            [this](const AppState&, const AppState& now) { model.sync(context.refresh(now, room)); });
    }

    QStringList keys() const
    {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex at = model.index(i);
            out << (at.data(ChatListModel::KindRole).toString() == QLatin1String("day")
                    ? QStringLiteral("D")
                    : at.data(ChatListModel::MessageIdRole).toString());
        }
        return out;
    }
    QVariant role(const QString& messageId, int role) const { return model.index(model.rowOf(messageId)).data(role); }
};

// The tests read signal arguments by position: for rowsInserted and rowsRemoved 1 is the first row
// and 2 the last, for dataChanged 0 is the top left index and 2 the list of roles.
struct Spies {
    QSignalSpy inserted, removed, changed, reset;
    explicit Spies(QAbstractItemModel* model)
        : inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , changed(model, &QAbstractItemModel::dataChanged)
        , reset(model, &QAbstractItemModel::modelReset)
    { }
    void clear()
    {
        inserted.clear();
        removed.clear();
        changed.clear();
        reset.clear();
    }
};

const qint64 day4 = at(2024, 3, 4, 10, 0);
const qint64 day5 = at(2024, 3, 5, 10, 0);

} // namespace

class ChatListModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStore> m_store;

    // Replaces the whole state of the store, not just its messages, so anything set earlier in the
    // test is gone.
    void seed(std::vector<MessagePtr> list)
    {
        AppState state = serverRoom();
        state.messages = messages(std::move(list));
        m_store->apply(state);
    }

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function, so every test gets a store of
    // its own. A Follower is a local of the test and is gone before cleanup() frees the store it
    // points to.
    void init() { m_store = std::make_unique<AppStore>(nullptr); }
    void cleanup() { m_store.reset(); }

    void arrivalsInsertAndRegroupWithoutReset()
    {
        seed({ msg("a", "u2", day4), msg("b", "u2", day5) });
        Follower f(m_store.get(), "c1");
        // Checks the model as its signals arrive and fails the test if row counts or indexes
        // disagree with what was announced.
        QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(f.keys(), (QStringList { "D", "a", "D", "b" }));
        Spies spies(&f.model);

        // Same author: one row more, and the previous row stops ending the group.
        MessageRecord c = *msg("c", "u2", day5 + 1000);
        m_store->apply(addMessage(m_store->state(), c).state);
        QCOMPARE(f.keys(), (QStringList { "D", "a", "D", "b", "c" }));
        QCOMPARE(spies.reset.size(), 0);
        QCOMPARE(spies.inserted.size(), 1);
        // The rows were D, a, D, b at 0 to 3, so "c" goes in at 4; "b" at 3 is the only row whose
        // data changes.
        QCOMPARE(spies.inserted.front().at(1).toInt(), 4);
        QCOMPARE(spies.inserted.front().at(2).toInt(), 4);
        QCOMPARE(spies.changed.size(), 1);
        QCOMPARE(spies.changed.front().at(0).toModelIndex().row(), 3);
        QCOMPARE(f.role("b", ChatListModel::GroupEndRole).toBool(), false);
        QCOMPARE(f.role("c", ChatListModel::GroupEndRole).toBool(), true);
        QCOMPARE(f.role("c", ChatListModel::GroupStartRole).toBool(), false);

        // A message of another room is not this list's business.
        spies.clear();
        // The store does change here and the model does sync, yet nothing may be announced.
        m_store->apply(addMessage(m_store->state(), *msg("x", "u2", day5, {}, "c2")).state);
        QCOMPARE(spies.inserted.size() + spies.removed.size() + spies.changed.size() + spies.reset.size(), 0);
    }

    void olderPageIsPrependedWithItsDays()
    {
        seed({ msg("c", "u2", day5), msg("d", "u3", day5 + 10) });
        Follower f(m_store.get(), "c1");
        QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Spies spies(&f.model);
        m_store->apply(
            prependMessages(m_store->state(), "c1", { *msg("a", "u2", day4), *msg("b", "u2", day5 - 1000) }, true));
        // "b" is on the same day as "c"; "a", "b" and "c" are one author's group across the days.
        QCOMPARE(f.keys(), (QStringList { "D", "a", "D", "b", "c", "d" }));
        QCOMPARE(spies.reset.size(), 0);
        QCOMPARE(spies.removed.size(), 0);
        // The held day row of "c" keeps its identity: the older day goes in before it, "b" after it.
        QCOMPARE(spies.inserted.size(), 2);
        // Starting from D, c, d: rows 0 to 1 (a day and "a") go in first and give D, a, D, c, d;
        // then "b" goes in at row 3, behind the day row that was already there.
        QCOMPARE(spies.inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(spies.inserted.at(0).at(2).toInt(), 1);
        QCOMPARE(spies.inserted.at(1).at(1).toInt(), 3);
        QCOMPARE(spies.inserted.at(1).at(2).toInt(), 3);
        QCOMPARE(f.role("a", ChatListModel::GroupStartRole).toBool(), true);
        QCOMPARE(f.role("b", ChatListModel::GroupStartRole).toBool(), false);
        QCOMPARE(f.role("c", ChatListModel::GroupStartRole).toBool(), false);
    }

    void deletionRemovesTheRowAndAnEmptyDay()
    {
        seed({ msg("a", "u2", day4), msg("b", "u3", day5), msg("c", "u3", day5 + 1) });
        Follower f(m_store.get(), "c1");
        QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Spies spies(&f.model);
        m_store->update(deleteMessage, QStringLiteral("a"));
        QCOMPARE(f.keys(), (QStringList { "D", "b", "c" }));
        QCOMPARE(spies.reset.size(), 0);
        QCOMPARE(spies.removed.size(), 1); // the day and its message in one run
        // Row 0 is the day, row 1 is "a"; with no message left on 4 March its day row goes too.
        QCOMPARE(spies.removed.front().at(1).toInt(), 0);
        QCOMPARE(spies.removed.front().at(2).toInt(), 1);

        spies.clear();
        m_store->update(deleteMessage, QStringLiteral("b"));
        QCOMPARE(f.keys(), (QStringList { "D", "c" }));
        // "b" opened the group of u3, so its removal passes the group start on to "c".
        QCOMPARE(f.role("c", ChatListModel::GroupStartRole).toBool(), true);
        QCOMPARE(spies.reset.size(), 0);
    }

    void editAndReactionChangeOneRow()
    {
        seed({ msg("a", "u2", day5), msg("b", "u3", day5 + 1) });
        Follower f(m_store.get(), "c1");
        Spies spies(&f.model);
        // The nick is "Bobby": the mention is matched without regard to case and links to the user
        // id, not to the name.
        m_store->update(editMessage, QStringLiteral("b"), QStringLiteral("@bobby look"));
        QCOMPARE(spies.changed.size(), 1);
        QCOMPARE(spies.changed.front().at(0).toModelIndex().row(), 2);
        QVERIFY(f.role("b", ChatListModel::RichTextRole).toString().contains("href=\"user:u2\""));

        spies.clear();
        m_store->update(applyReactionAdded, ReactionEvent { "a", "🔥", "u3", "alice", {} });
        QCOMPARE(spies.changed.size(), 1);
        QCOMPARE(spies.changed.front().at(0).toModelIndex().row(), 1);
        const QVariantList reactions = f.role("a", ChatListModel::ReactionsRole).toList();
        QCOMPARE(reactions.size(), 1);
        QCOMPARE(reactions.front().toMap().value("emoji").toString(), QStringLiteral("🔥"));
        QCOMPARE(reactions.front().toMap().value("count").toInt(), 1);
        QCOMPARE(reactions.front().toMap().value("title").toString(), QStringLiteral("alice"));
        QCOMPARE(spies.reset.size(), 0);
    }

    void roomChangeResets()
    {
        seed({ msg("a", "u2", day5), msg("x", "u2", day5, {}, "c2") });
        Follower f(m_store.get(), "c1");
        Spies spies(&f.model);
        // Synced by hand: f.room is still "c1", so a further store change would bring the model
        // back to that room.
        f.model.sync(f.context.refresh(m_store->state(), "c2"));
        QCOMPARE(spies.reset.size(), 1);
        QCOMPARE(f.model.rowCount(), 2);
        QCOMPARE(f.model.messageIdAt(1), QStringLiteral("x"));
    }

    // The list draws the rows newest first: the reversed rows must mirror the rows after every kind
    // of change, with signals a view can follow (the tester checks them against the data).
    void newestFirstMirrorsEveryChange()
    {
        seed({ msg("c", "u2", day5), msg("d", "u3", day5 + 10) });
        Follower f(m_store.get(), "c1");
        ReversedRows newest(&f.model);
        QAbstractItemModelTester tester(&newest, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto mirrored = [&] {
            QStringList out;
            // Walks from the last row to the first, which puts the reversed rows back into the
            // order of keys().
            for (int i = newest.rowCount() - 1; i >= 0; --i) {
                const QModelIndex at = newest.index(i);
                out << (at.data(ChatListModel::KindRole).toString() == QLatin1String("day")
                        ? QStringLiteral("D")
                        : at.data(ChatListModel::MessageIdRole).toString());
            }
            return out;
        };
        QCOMPARE(mirrored(), f.keys());
        Spies spies(&newest);

        // An arrival is the newest row: row 0 here.
        m_store->apply(addMessage(m_store->state(), *msg("e", "u3", day5 + 20)).state);
        QCOMPARE(mirrored(), f.keys());
        QCOMPARE(spies.inserted.size(), 1);
        QCOMPARE(spies.inserted.front().at(1).toInt(), 0);
        QCOMPARE(spies.inserted.front().at(2).toInt(), 0);
        // The source rows are D, c, d, e; "e" is row 3 of 4, so its mirrored row is 4 - 1 - 3 = 0.
        QCOMPARE(newest.fromSource(f.model.rowOf("e")), 0);

        // An older page lands at the far end; an edit changes its own row; a deletion removes it.
        m_store->apply(
            prependMessages(m_store->state(), "c1", { *msg("a", "u2", day4), *msg("b", "u2", day5 - 1000) }, true));
        QCOMPARE(mirrored(), f.keys());
        m_store->update(editMessage, QStringLiteral("a"), QStringLiteral("changed"));
        QCOMPARE(newest.index(newest.fromSource(f.model.rowOf("a"))).data(ChatListModel::TextRole).toString(),
            QStringLiteral("changed"));
        m_store->update(deleteMessage, QStringLiteral("a"));
        m_store->update(deleteMessage, QStringLiteral("d"));
        // Left are the day, "b", "c" and "e": the day of "a" went with its only message, and "d"
        // was taken from the middle.
        QCOMPARE(mirrored(), f.keys());

        // Another room: a reset, mirrored too.
        spies.clear();
        f.model.sync(f.context.refresh(m_store->state(), "c2"));
        QCOMPARE(spies.reset.size(), 1);
        QCOMPARE(mirrored(), f.keys());
        // No row has to stay no row; plain mirroring would turn -1 into the row count, one past
        // the end.
        QCOMPARE(newest.fromSource(-1), -1);
    }

    void ticksFollowOthersReadMarks()
    {
        seed({ msg("mine", "u1", day5), msg("theirs", "u2", day5 + 5) });
        Follower f(m_store.get(), "c1");
        QCOMPARE(f.role("mine", ChatListModel::TicksRole).toString(), QStringLiteral("✓"));
        QCOMPARE(f.role("theirs", ChatListModel::TicksRole).toString(), QString());

        Spies spies(&f.model);
        // The user's own mark does not count; another's mark before the message neither.
        m_store->update(updateRoomRead, QStringLiteral("c1"), QStringLiteral("u1"), day5 + 100);
        m_store->update(updateRoomRead, QStringLiteral("c1"), QStringLiteral("u2"), day5 - 1);
        QCOMPARE(f.role("mine", ChatListModel::TicksRole).toString(), QStringLiteral("✓"));
        // A mark exactly at the message's time already counts as read; one millisecond earlier, as
        // above, does not.
        m_store->update(updateRoomRead, QStringLiteral("c1"), QStringLiteral("u2"), day5);
        QCOMPARE(f.role("mine", ChatListModel::TicksRole).toString(), QStringLiteral("✓✓"));
        QVERIFY(!spies.changed.isEmpty());
        // The change names the ticks role alone, so a view need not redraw the rest of the row.
        QCOMPARE(spies.changed.back().at(2).value<QList<int>>(), QList<int> { ChatListModel::TicksRole });
    }

    void rolesOfOneMessage()
    {
        AppState state = serverRoom();
        MessageRecord reply = *msg("r", "u3", day5 + 1, "https://cdn.test/cat.GIF?x=1");
        reply.replyTo = "a";
        // The messages are not in time order. The model keeps the order of the list, hence the day
        // labels further down come as today, 2023, yesterday.
        state.messages = messages({ msg("a", "u2", day5, "hello there"), std::make_shared<MessageRecord>(reply),
            msg("old", "u2", at(2023, 7, 9, 12, 0), "#general"), msg("y", "u2", at(2024, 3, 4, 9, 0)) });
        state.pinnedMessages = makeMap(QMap<QString, List<PinnedMessageRecord>> {
            { "c1", makeList(std::vector<PinnedMessageRecord> { pinFromMessage(*state.messages->front(), 1) }) } });
        m_store->apply(state);
        Follower f(m_store.get(), "c1");

        QCOMPARE(f.role("a", ChatListModel::AuthorNameRole).toString(), QStringLiteral("Bobby"));
        QCOMPARE(f.role("a", ChatListModel::AuthorColorRole).toString(), QStringLiteral("#ff0000"));
        QCOMPARE(f.role("a", ChatListModel::RoleNameRole).toString(), QStringLiteral("Helpers"));
        QCOMPARE(f.role("a", ChatListModel::PinnedRole).toBool(), true);
        QCOMPARE(f.role("a", ChatListModel::RichTextRole).toString(), QString()); // plain text stays plain
        QCOMPARE(f.role("r", ChatListModel::MediaUrlRole).toString(), QStringLiteral("https://cdn.test/cat.GIF?x=1"));
        QCOMPARE(f.role("r", ChatListModel::MediaVideoRole).toBool(), false);
        QCOMPARE(f.role("r", ChatListModel::ReplyFoundRole).toBool(), true);
        QCOMPARE(f.role("r", ChatListModel::ReplyNameRole).toString(), QStringLiteral("Bobby"));
        QCOMPARE(f.role("r", ChatListModel::ReplyTextRole).toString(), QStringLiteral("hello there"));
        QCOMPARE(f.role("r", ChatListModel::TimeRole).toString(), QStringLiteral("10:00"));
        QVERIFY(f.role("old", ChatListModel::RichTextRole).toString().contains("href=\"channel:c1\""));

        // Day labels: today, yesterday, and a date of another year with the year.
        QStringList labels;
        for (int i = 0; i < f.model.rowCount(); ++i) {
            if (f.model.index(i).data(ChatListModel::KindRole).toString() == QLatin1String("day"))
                labels << f.model.index(i).data(ChatListModel::DayLabelRole).toString();
        }
        QCOMPARE(labels, (QStringList { "Сегодня", "9 июля 2023 г.", "Вчера" }));

        // The reply's target leaves: its block says so, and the row is announced.
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        // The record of "r" is not edited, but its row must still be announced, because its reply
        // block is derived from the message that leaves.
        m_store->update(deleteMessage, QStringLiteral("a"));
        QCOMPARE(f.role("r", ChatListModel::ReplyFoundRole).toBool(), false);
        QCOMPARE(f.role("r", ChatListModel::ReplyNameRole).toString(), QStringLiteral("Ответ"));
        QVERIFY(!changed.isEmpty());

        // Language: the date in English.
        AppState en = m_store->state();
        en.language = "en";
        m_store->apply(en);
        // A day row stands directly before the first message of its day, so the row above "old"
        // holds its label.
        QCOMPARE(f.model.index(f.model.rowOf("old") - 1).data(ChatListModel::DayLabelRole).toString(),
            QStringLiteral("July 9, 2023"));
    }

    void largeRoomArrivalTouchesOnlyTheTail()
    {
        std::vector<MessagePtr> list;
        // One message a minute from 10:00 on 4 March, so the last, m999, is at 02:39 on 5 March.
        // The arrival at 10:00 falls on that same day and needs no day row, which is why a single
        // insert is expected.
        for (int i = 0; i < 1000; ++i)
            list.push_back(msg(QStringLiteral("m%1").arg(i), i % 3 ? "u2" : "u3", day4 + i * 60'000));
        seed(std::move(list));
        Follower f(m_store.get(), "c1");
        Spies spies(&f.model);
        // m999 is by u3 as well (999 % 3 is 0), so the arrival joins its group and m999 is no
        // longer the group's end.
        m_store->apply(addMessage(m_store->state(), *msg("new", "u3", day5 + 1)).state);
        QCOMPARE(spies.reset.size(), 0);
        QCOMPARE(spies.inserted.size(), 1);
        QCOMPARE(spies.removed.size(), 0);
        // At most the previous last row changes (its group end).
        QVERIFY(spies.changed.size() <= 1);
        QCOMPARE(f.model.messageIdAt(f.model.rowCount() - 1), QStringLiteral("new"));
    }
};

VEMRA_TEST_GUILESS_MAIN(ChatListModelTest)
#include "tst_chat_list_model.moc"
