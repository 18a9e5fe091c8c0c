/*
 * Runs the message actions against a scripted loopback HTTP server and a recorded gateway. A test
 * scripts answers or seeds the store, then awaits an action or hands an event to one of the
 * receive calls. It then compares three outcomes: the store's state, the HTTP requests that
 * reached the server, and the gateway frames written. The tests share one m_loop, which init()
 * resets, so scripted routes must be set inside the test that needs them. Answers that may land
 * after an action has returned are polled with QTRY, since a plain comparison could run too early.
 */
#include "http_test_server.h"
#include "loopback_client.h"
#include "messages/message_actions.h"
#include "net/api.h"
#include "net/node_list.h"
#include "state_fixtures.h"
#include "test_main.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;
using vemra::client::net::test::Scripted;

namespace {

// Builds a history answer whose messages are 10 apart: three ids from 1000 get 1000, 1010 and
// 1020. The messages name no room, so the client has to take it from its own request.
QByteArray page(const QStringList& ids, qint64 firstTs, bool hasMore)
{
    QJsonArray messages;
    qint64 ts = firstTs;
    for (const QString& id : ids) {
        messages.append(QJsonObject {
            { "id", id }, { "user_id", "u2" }, { "name", "Bob" }, { "text", "t " + id }, { "timestamp", ts } });
        ts += 10;
    }
    return QJsonDocument(QJsonObject { { "messages", messages }, { "has_more", hasMore } }).toJson();
}

// The author is u1, the local user in these tests, which is why the stored copy is expected to
// have isSelf set.
QByteArray sentMessage(const QString& id, const QString& room, qint64 ts)
{
    return QJsonDocument(QJsonObject { { "message",
                             QJsonObject { { "id", id }, { "user_id", "u1" }, { "name", "Me" }, { "text", "hi" },
                                 { "timestamp", ts }, { "room_id", room } } } })
        .toJson();
}

// Keeps the order roomMessages() gives, so a comparison with the result checks order and
// duplicates as well as membership.
QStringList roomIds(const AppState& state, const QString& room)
{
    QStringList out;
    for (const MessagePtr& m : roomMessages(state, room))
        out << m->id;
    return out;
}

// Counts plays instead of making a sound, so that a test can tell one cue from two.
class CountingCue : public MessageCue {
public:
    void play() override { ++plays; }
    int plays = 0;
};

// Keeps title and room as one string, for example "Bob@c2", and ignores the other two arguments.
// The list also shows how often a notification was raised.
class RecordingNotifier : public Notifier {
public:
    void notify(const QString& title, const QString&, const QString& roomId, const QString&) override
    {
        calls << title + "@" + roomId;
    }
    QStringList calls;
};

// Answers with a fixed value, which lets a data row decide whether the window counts as out of
// view.
class FixedView : public WindowView {
public:
    bool outOfView() const override { return out; }
    bool out = false;
};

} // namespace

// Qt Test calls initTestCase() once, and init() and cleanup() around each test function and each
// data row. State left by one row therefore does not reach the next through the store.
class MessageActionsTest : public QObject {
    Q_OBJECT

    LoopbackClient m_loop;

    // Puts records in the cache as a history page would, without sending anything.
    void seed(const QString& room, std::vector<MessageRecord> records)
    {
        // Takes just the state of the merge result and drops its frames. The merge also writes the
        // room into the records, so the seeded ones need no channel_id.
        m_loop.store->apply(mergeHistory(m_loop.store->state(), room, std::move(records)).state);
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the remaining tests, none of which could work without the
    // server.
    void initTestCase() { QVERIFY(m_loop.start()); }

    void init()
    {
        // The tests start with c1 as the open room, which decides between marking read and
        // counting unread. The 404 answer makes a request nobody scripted fail visibly.
        AppState state = twoServers();
        state.activeServerId = "s1";
        state.activeRoom = "c1";
        m_loop.reset(state, Scripted { 404, R"({"error":"no route"})" });
    }

    void cleanup() { m_loop.release(); }

    // Follows one room from its first page to the start of its history: the newest page, then an
    // older one that overlaps it, then a call that must not reach the server.
    void historyLoadsThenPagesBack()
    {
        m_loop.server.on("/api/messages", Scripted { 200, page({ "m10", "m11", "m12" }, 1000, true) });
        m_loop.server.on("/api/channels/c1/pinned",
            Scripted { 200, R"({"pinned":[{"id":"m11","user_id":"u2","channel_id":"c1","pinned_at":77}]})" });
        QVERIFY(QCoro::waitFor(m_loop.actions->loadHistory("c1")));
        QCOMPARE(roomIds(m_loop.store->state(), "c1"), (QStringList { "m10", "m11", "m12" }));
        // The default is true, the opposite of the expected value, so a missing entry fails the
        // check too. The entry must exist and say that older messages remain.
        QCOMPARE(m_loop.store->state().historyLoadedAll->value("c1", true), false);
        // The first page is asked for without a limit or a cursor; paging back adds both.
        QCOMPARE(m_loop.server.requestsTo("/api/messages").front().target, QByteArray("/api/messages?room_id=c1"));
        // The open room was read up to the page's newest message.
        QCOMPARE(m_loop.store->state().lastRead->value("c1"), qint64(1020));
        // The pins come from a request of their own and may land after loadHistory() has returned,
        // hence the polling. The emptyList default gives the arrow something to point at until
        // then.
        QTRY_COMPARE(m_loop.store->state().pinnedMessages->value("c1", emptyList<PinnedMessageRecord>())->size(),
            std::size_t(1));
        QCOMPARE(m_loop.store->state().pinnedMessages->value("c1")->front().pinnedAt, qint64(77));

        // An older page that overlaps what is held.
        m_loop.server.clear();
        // Three ids from 980 give 980, 990 and 1000, so the repeated m10 has the same timestamp as
        // the held copy.
        m_loop.server.on("/api/messages", Scripted { 200, page({ "m8", "m9", "m10" }, 980, false) });
        QCOMPARE(QCoro::waitFor(m_loop.actions->loadOlderMessages("c1")), MessageActions::PageResult::Loaded);
        // The cursor is the oldest message held for the room, m10, and the page size is 50.
        QCOMPARE(m_loop.server.requestsTo("/api/messages").front().target,
            QByteArray("/api/messages?room_id=c1&limit=50&before=m10"));
        // The overlap leaves one m10, and the older messages stand before the ones already held.
        QCOMPARE(roomIds(m_loop.store->state(), "c1"), (QStringList { "m8", "m9", "m10", "m11", "m12" }));
        QCOMPARE(m_loop.store->state().historyLoadedAll->value("c1"), true);

        // Complete: no further request.
        m_loop.server.clear();
        QCOMPARE(QCoro::waitFor(m_loop.actions->loadOlderMessages("c1")), MessageActions::PageResult::Skipped);
        QVERIFY(m_loop.server.requests().isEmpty());
    }

    // Checks the per-room guard around paging: a second call during a running one is turned away,
    // and a failed request releases the guard so that the room can be paged again.
    void pagingRunsOnceAndRecoversFromFailure()
    {
        // One held message is needed here, because paging takes its cursor from the oldest message
        // of the room.
        seed(QStringLiteral("c1"),
            std::vector<MessageRecord> { MessageRecord::fromWire(
                QJsonObject { { "id", "m5" }, { "user_id", "u2" }, { "timestamp", 500 } }, "u1") });
        // A room with no held messages offers no cursor, so the call ends as Skipped rather than
        // Failed.
        QVERIFY(QCoro::waitFor(m_loop.actions->loadOlderMessages("dm_nothing_held"))
            == MessageActions::PageResult::Skipped);

        m_loop.server.on("/api/messages", Scripted { 500, R"({"error":"boom"})", 200 });
        // The coroutine runs up to its first suspension as soon as it is called. That is why
        // pagingRunning() is already true on the next line, before anything awaits the task.
        auto first = m_loop.actions->loadOlderMessages("c1");
        QVERIFY(m_loop.actions->pagingRunning("c1"));
        QCOMPARE(QCoro::waitFor(m_loop.actions->loadOlderMessages("c1")), MessageActions::PageResult::Skipped);
        // A QCoro task can be moved but not copied, so the pending one is handed over to
        // waitFor().
        QCOMPARE(QCoro::waitFor(std::move(first)), MessageActions::PageResult::Failed);
        QVERIFY(!m_loop.actions->pagingRunning("c1"));
        // One request for two calls shows that the skipped one sent nothing.
        QCOMPARE(m_loop.server.requestsTo("/api/messages").size(), 1);
        QCOMPARE(roomIds(m_loop.store->state(), "c1"), QStringList { "m5" });

        // The flag was cleared: a retry goes out.
        m_loop.server.on("/api/messages", Scripted { 200, page({ "m4" }, 400, false) });
        // Scripting a path again replaces its earlier answer, so this call meets the 200 and not
        // the 500.
        QCOMPARE(QCoro::waitFor(m_loop.actions->loadOlderMessages("c1")), MessageActions::PageResult::Loaded);
        QCOMPARE(roomIds(m_loop.store->state(), "c1"), (QStringList { "m4", "m5" }));
    }

    void historyFailureChangesNothing()
    {
        m_loop.server.on("/api/messages", Scripted { 503, "" });
        // Held by value, so that changes the store makes during the call cannot show up in the
        // baseline as well.
        const AppState before = m_loop.store->state();
        QVERIFY(!QCoro::waitFor(m_loop.actions->loadHistory("c2")));
        QCOMPARE(m_loop.store->state().messages, before.messages);
        QCOMPARE(m_loop.store->state().historyLoadedAll, before.historyLoadedAll);
    }

    // The rows pair a kind of room with the gateway's state. Text channels prefer the gateway and
    // fall back to REST, a DM uses REST even while the gateway is open, and a voice channel is
    // refused on both roads.
    void sendingRoads_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("gatewayOpen");
        QTest::addColumn<QByteArray>("restPath"); // empty: no REST call
        QTest::addColumn<bool>("gatewayFrame");

        QTest::newRow("text channel over the gateway") << "c1" << true << QByteArray() << true;
        QTest::newRow("text channel, gateway down: REST")
            << "c1" << false << QByteArray("/api/channels/c1/messages") << false;
        QTest::newRow("forum post, gateway down: REST")
            << "p1" << false << QByteArray("/api/forums/posts/p1/messages") << false;
        QTest::newRow("DM always REST") << "dm_u1_u2" << true << QByteArray("/api/dms/dm_u1_u2/messages") << false;
        QTest::newRow("voice channel: not this road") << "v1" << true << QByteArray() << false;
    }

    // Sends one message per row and checks that exactly the expected road was used, then what the
    // store holds afterwards. Over the gateway the store stays empty until the event comes back,
    // while a REST answer is stored at once.
    void sendingRoads()
    {
        QFETCH(QString, room);
        QFETCH(bool, gatewayOpen);
        QFETCH(QByteArray, restPath);
        QFETCH(bool, gatewayFrame);

        m_loop.gatewayOpen = gatewayOpen;
        if (!restPath.isEmpty())
            m_loop.server.on(restPath, Scripted { 201, sentMessage("srv-1", room, 4242) });
        // The spy has to be connected before the send, since it records just the signals emitted
        // after its creation.
        QSignalSpy forumBumps(m_loop.actions.get(), &MessageActions::forumReplySent);

        const bool sent = QCoro::waitFor(m_loop.actions->sendMessage(room, "hi", "m0"));
        // Success means that one of the two roads took the message. For the voice row both are
        // absent, so false is expected.
        QCOMPARE(sent, gatewayFrame || !restPath.isEmpty());
        QCOMPARE(m_loop.frameTypes().contains("ChatMessage"), gatewayFrame);
        if (gatewayFrame) {
            QCOMPARE(m_loop.frames.front().value("channel_id").toString(), room);
            QCOMPARE(m_loop.frames.front().value("reply_to").toString(), QStringLiteral("m0"));
            // Nothing is inserted before the service has it.
            QVERIFY(m_loop.store->state().messages->empty());
        }
        QCOMPARE(m_loop.server.requestsTo(restPath).size(), restPath.isEmpty() ? 0 : 1);
        if (!restPath.isEmpty()) {
            // Found under the id the service gave it, which shows that the REST answer itself was
            // stored and not a local draft.
            const MessagePtr added = findMessage(m_loop.store->state(), "srv-1");
            QVERIFY(added);
            QVERIFY(added->isSelf);
            QCOMPARE(added->channelId, room);
            // The gateway echo of the same message is not stored twice.
            m_loop.actions->receiveChatMessage(*added);
            QCOMPARE(m_loop.store->state().messages->size(), std::size_t(1));
            // Counted after the echo as well, so an echo that emitted the signal a second time
            // would turn the forum row's 1 into 2.
            QCOMPARE(forumBumps.size(), room == "p1" ? 1 : 0);
        }
    }

    // A refused send is reported in three ways. A channel shows a fixed text whatever the service
    // wrote, a forum post shows the service's text or a fixed one if there is none, and a DM
    // writes a warning to the log.
    void sendFailureToasts_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast"); // empty: only logged

        QTest::newRow("text channel") << "c1" << QByteArray("/api/channels/c1/messages")
                                      << QByteArray(R"({"error":"Медленный режим"})")
                                      << "Не удалось отправить сообщение — проверьте соединение";
        QTest::newRow("forum post shows the service's text")
            << "p1" << QByteArray("/api/forums/posts/p1/messages") << QByteArray(R"({"error":"Пост закрыт"})")
            << "Пост закрыт";
        QTest::newRow("forum post without a text") << "p1" << QByteArray("/api/forums/posts/p1/messages")
                                                   << QByteArray("") << "Не удалось отправить сообщение";
        QTest::newRow("DM only logs") << "dm_u1_u2" << QByteArray("/api/dms/dm_u1_u2/messages")
                                      << QByteArray(R"({"error":"x"})") << "";
    }

    void sendFailureToasts()
    {
        QFETCH(QString, room);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);

        // With the gateway closed the text channel takes the REST road too, where the scripted 403
        // can meet it.
        m_loop.gatewayOpen = false;
        m_loop.server.on(path, Scripted { 403, body });
        // The expectation must be registered before the send. Qt Test fails the row if the warning
        // does not appear, so this also checks that the DM failure is logged.
        if (toast.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, "sendDMMessage failed: x");
        QVERIFY(!QCoro::waitFor(m_loop.actions->sendMessage(room, "hi")));
        const auto& toasts = *m_loop.store->state().toasts;
        QCOMPARE(toasts.size(), toast.isEmpty() ? std::size_t(0) : std::size_t(1));
        if (!toast.isEmpty()) {
            QCOMPARE(toasts.front().text, toast);
            QCOMPARE(toasts.front().type, QStringLiteral("error"));
        }
        // A refused message leaves nothing behind in the store.
        QVERIFY(m_loop.store->state().messages->empty());
    }

    // Contrasts the two roads for changes to existing messages: channels write gateway frames and
    // wait for the event, DMs make REST calls and write no frames.
    void editsAndDeletions()
    {
        // Channel: gateway only; nothing without a connection, and the list waits for the event.
        seed(QStringLiteral("c1"),
            std::vector<MessageRecord> {
                MessageRecord::fromWire(QJsonObject { { "id", "m1" }, { "text", "old" } }, "u1") });
        m_loop.gatewayOpen = false;
        QVERIFY(!QCoro::waitFor(m_loop.actions->sendEdit("c1", "m1", "new")));
        QVERIFY(m_loop.frames.isEmpty());
        m_loop.gatewayOpen = true;
        QVERIFY(QCoro::waitFor(m_loop.actions->sendEdit("c1", "m1", "new")));
        QVERIFY(QCoro::waitFor(m_loop.actions->sendDelete("c1", "m1")));
        // Two frames exactly: the edit refused while the gateway was closed was not kept back and
        // sent once it opened.
        QCOMPARE(m_loop.frameTypes(), (QStringList { "EditMessage", "DeleteMessage" }));
        QCOMPARE(m_loop.frames[0].value("new_text").toString(), QStringLiteral("new"));
        QCOMPARE(findMessage(m_loop.store->state(), "m1")->text, QStringLiteral("old"));
        QVERIFY(m_loop.server.requests().isEmpty());

        // DM: REST.
        m_loop.server.on("/api/dms/dm_u1_u2/messages/m9", Scripted { 200, "{}" });
        // Edit and delete share one path and one scripted answer, so the checks below tell them
        // apart by their HTTP method.
        QVERIFY(QCoro::waitFor(m_loop.actions->sendEdit("dm_u1_u2", "m9", "x")));
        QVERIFY(QCoro::waitFor(m_loop.actions->sendDelete("dm_u1_u2", "m9")));
        const auto calls = m_loop.server.requestsTo("/api/dms/dm_u1_u2/messages/m9");
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].method, QByteArray("PATCH"));
        QCOMPARE(calls[1].method, QByteArray("DELETE"));
        // Still the two channel frames, although the gateway was open during both DM calls.
        QCOMPARE(m_loop.frames.size(), 2);
    }

    // Covers the optimistic side of reactions. A click changes the store before the service
    // answers, and a refusal has to restore the exact earlier entries, including counts and listed
    // users.
    void reactionSwitchUndoneWhenRefused()
    {
        // The 👍 starts with two users, u3 and the local u1. After the switch to ❤ it must show a
        // count of 1 without me, and after the refusal a count of 2 with me again.
        seed(QStringLiteral("c2"),
            std::vector<MessageRecord> { MessageRecord::fromWire(
                QJsonObject { { "id", "m1" }, { "user_id", "u2" },
                    { "reactions",
                        QJsonObject { { "👍",
                            QJsonObject { { "emoji", "👍" }, { "count", 2 }, { "me", true },
                                { "users",
                                    QJsonArray { QJsonObject { { "id", "u3" }, { "name", "C" } },
                                        QJsonObject { { "id", "u1" }, { "name", "Me" } } } } } } } } },
                "u1") });
        // The reactions are copied out of the record, so the comparison after the undo is by
        // content.
        const Reactions before = *findMessage(m_loop.store->state(), "m1")->reactions;

        m_loop.server.on("/api/messages/m1/reactions", Scripted { 400, R"({"error":"Реакции отключены"})", 100 });
        // Left unawaited, so the checks below see the state between the local change and the
        // service's answer.
        auto click = m_loop.actions->toggleReaction("m1", "❤");
        // Applied locally at once: moved from 👍 to ❤.
        const Reactions local = *findMessage(m_loop.store->state(), "m1")->reactions;
        QVERIFY(local.value("❤").me);
        QVERIFY(!local.value("👍").me);
        QCOMPARE(local.value("👍").count, 1);
        QVERIFY(!QCoro::waitFor(std::move(click)));

        // Only the add went out, and the refusal restored the first reaction.
        QCOMPARE(m_loop.server.requests().size(), 1);
        QCOMPARE(m_loop.server.requests().front().method, QByteArray("POST"));
        QCOMPARE(*findMessage(m_loop.store->state(), "m1")->reactions, before);
        QCOMPARE(m_loop.store->state().toasts->back().text, QStringLiteral("Реакции отключены"));

        // Accepted: the click stands; taking it back sends only the removal.
        m_loop.server.on("/api/messages/m1/reactions/%F0%9F%91%8D", Scripted { 200, "{}" });
        // Forgets the requests recorded so far but keeps the scripted routes; the removal just
        // scripted must still be answered.
        m_loop.server.clear();
        // The undo made 👍 mine again, so clicking it is a removal. The entry itself stays because
        // u3 still has it.
        QVERIFY(QCoro::waitFor(m_loop.actions->toggleReaction("m1", "👍")));
        QCOMPARE(m_loop.server.requests().front().method, QByteArray("DELETE"));
        QVERIFY(!findMessage(m_loop.store->state(), "m1")->reactions->value("👍").me);
    }

    // Pinning waits for the service, unlike a reaction: the list gains the pin after a 200, and a
    // refusal leaves the room without an entry and shows the service's text.
    void pinsFromTheView()
    {
        seed(QStringLiteral("c1"),
            std::vector<MessageRecord> {
                MessageRecord::fromWire(QJsonObject { { "id", "m1" }, { "text", "x" } }, "u1") });
        m_loop.server.on("/api/channels/c1/messages/m1/pin", Scripted { 403, R"({"error":"Нет прав"})" });
        QVERIFY(!QCoro::waitFor(m_loop.actions->pinFromView("c1", "m1")));
        QVERIFY(!m_loop.store->state().pinnedMessages->contains("c1"));
        QCOMPARE(m_loop.store->state().toasts->back().text, QStringLiteral("Нет прав"));

        m_loop.server.on("/api/channels/c1/messages/m1/pin", Scripted { 200, "{}" });
        QVERIFY(QCoro::waitFor(m_loop.actions->pinFromView("c1", "m1")));
        QCOMPARE(m_loop.store->state().pinnedMessages->value("c1")->front().id, QStringLiteral("m1"));

        // "MessageDeleted" naming the room takes the pin too.
        m_loop.actions->receiveMessageDeleted("m1", "c1");
        QVERIFY(m_loop.store->state().messages->empty());
        QVERIFY(m_loop.store->state().pinnedMessages->value("c1")->empty());
    }

    // The local list is emptied even if the service refuses one of the removals. With b failing,
    // three requests still go out, so the failure does not stop the loop either.
    void unpinAllIgnoresFailures()
    {
        std::vector<PinnedMessageRecord> pins(3);
        pins[0].id = "a";
        pins[1].id = "b";
        pins[2].id = "c";
        m_loop.store->update(setPinnedMessages, QStringLiteral("c1"), pins);
        m_loop.server.on("/api/channels/c1/messages/b/pin", Scripted { 500, "" });
        // Answers the removals of a and c; the route scripted for b takes precedence over the
        // fallback.
        m_loop.server.setFallback(Scripted { 200, "{}" });
        QCoro::waitFor(m_loop.actions->unpinAll("c1"));
        QCOMPARE(m_loop.server.requests().size(), 3);
        QVERIFY(m_loop.store->state().pinnedMessages->value("c1")->empty());
    }

    // Checks that a typing entry lives for 5 s after its latest event, although each event starts
    // a timer of its own. A timer may remove just the entry it was started for.
    void typingIndicatorExpires()
    {
        // The clock supplies the entry's time when an event carries none. The expiry timers run in
        // real time regardless, so the test has to wait in earnest.
        qint64 clock = 10000;
        m_loop.actions->setClock([&clock] { return clock; });
        // Neither a name nor a time is given: the entry gets the placeholder name and the clock's
        // 10000.
        m_loop.actions->receiveTyping("c2", "u2", "", "", std::nullopt);
        m_loop.actions->receiveTyping("c2", "u1", "Me", "", std::nullopt); // my own: ignored
        m_loop.actions->receiveTyping("", "u3", "X", "", 5);
        QCOMPARE(m_loop.store->state().typingUsers->value("c2").keys(), QStringList { "u2" });
        QCOMPARE(m_loop.store->state().typingUsers->value("c2").value("u2").name, QStringLiteral("Кто-то"));
        QCOMPARE(m_loop.store->state().typingUsers->value("c2").value("u2").at, qint64(10000));

        // u2 refreshes 2.5 s later; u4 starts and is not refreshed.
        QTest::qWait(2500);
        m_loop.actions->receiveTyping("c2", "u2", "Bob", "", 12500);
        m_loop.actions->receiveTyping("c2", "u4", "Ann", "", 12500);
        // The first timer of u2 fires at 5 s and must leave the refreshed entry.
        QTest::qWait(3000);
        // About 5.5 s have passed. The first timer fired at 5 s for the entry of 10000, but the
        // entry now says 12500, so it stayed. The second timer is due at about 7.5 s, within the
        // 3.5 s allowed below.
        QVERIFY(m_loop.store->state().typingUsers->value("c2").contains("u2"));
        // A message from the typist clears it at once.
        m_loop.actions->receiveChatMessage(MessageRecord::fromWire(
            QJsonObject { { "id", "z" }, { "user_id", "u4" }, { "channel_id", "c2" }, { "timestamp", 1 } }, "u1"));
        QVERIFY(!m_loop.store->state().typingUsers->value("c2").contains("u4"));
        // Not refreshed again: gone 5 s after its last "Typing".
        QTRY_VERIFY_WITH_TIMEOUT(!m_loop.store->state().typingUsers->contains("c2"), 3500);
    }

    // A DM list entry needs a name before the profile is known. The partner is the id in the room
    // name that is not mine: u7 in dm_u1_u7.
    void partnerPlaceholderThenNickname()
    {
        m_loop.server.on(
            "/api/users/u7", Scripted { 200, R"({"user":{"id":"u7","nickname":"Вера","avatar":"a.png"}})", 100 });
        // My own message in a DM with a partner nobody named yet.
        m_loop.actions->receiveChatMessage(MessageRecord::fromWire(
            QJsonObject { { "id", "d1" }, { "user_id", "u1" }, { "channel_id", "dm_u1_u7" }, { "timestamp", 5 } },
            "u1"));
        // Checked directly, without polling: the placeholder must stand as soon as the message is
        // stored.
        QCOMPARE(m_loop.store->state().recentDms->value("u7").name, QStringLiteral("Пользователь"));
        QTRY_COMPARE(m_loop.store->state().recentDms->value("u7").name, QStringLiteral("Вера"));
        QCOMPARE(m_loop.store->state().recentDms->value("u7").avatar, QStringLiteral("a.png"));
        // A single profile request, so storing the placeholder and then the nickname does not ask
        // again.
        QCOMPARE(m_loop.server.requestsTo("/api/users/u7").size(), 1);
    }

    // An arrival leads to a sound or a notification, not both. Being out of view decides it, even
    // for the open room.
    void arrivalNotifiesOrCues_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("outOfView");
        QTest::addColumn<QStringList>("notified");
        QTest::addColumn<int>("cues");

        QTest::newRow("other room in view: cue") << "c2" << false << QStringList {} << 1;
        QTest::newRow("other room minimised: notification") << "c2" << true << QStringList { "Bob@c2" } << 0;
        QTest::newRow("open room minimised: notification, marked read")
            << "c1" << true << QStringList { "Bob@c1" } << 0;
    }

    void arrivalNotifiesOrCues()
    {
        QFETCH(QString, room);
        QFETCH(bool, outOfView);
        QFETCH(QStringList, notified);
        QFETCH(int, cues);

        // The actions are given plain pointers to these locals, so the three objects must outlive
        // the arrivals below.
        RecordingNotifier notifier;
        CountingCue cue;
        FixedView view;
        view.out = outOfView;
        m_loop.actions->setNotifier(&notifier);
        m_loop.actions->setMessageCue(&cue);
        m_loop.actions->setWindowView(&view);
        const MessageRecord m
            = MessageRecord::fromWire(QJsonObject { { "id", "n1" }, { "user_id", "u2" }, { "name", "Bob" },
                                          { "channel_id", room }, { "timestamp", 777 } },
                "u1");
        m_loop.actions->receiveChatMessage(m);
        m_loop.actions->receiveChatMessage(m); // a replayed copy neither notifies nor counts again
        QCOMPARE(notifier.calls, notified);
        QCOMPARE(cue.plays, cues);
        if (room == "c1") {
            // The read mark takes the message's own timestamp, 777, and not the current time. One
            // frame for two deliveries shows that the repeat marks nothing.
            QCOMPARE(m_loop.store->state().lastRead->value("c1"), qint64(777));
            QCOMPARE(m_loop.frameTypes(), QStringList { "MessageRead" });
        } else {
            QCOMPARE(m_loop.store->state().unreadCounts->value(room), 1);
        }
    }

    // Checks the order after signing in: held read marks go out first, then the service's marks
    // are merged in, then the unread counts are fetched. The counts wait so that the service can
    // take in the marks first.
    void readSyncOnIdentification()
    {
        // Just the resulting state is applied, so the frame that marking read would send does not
        // get into the checks.
        m_loop.store->apply(markRead(m_loop.store->state(), "c2", 5000).state);
        m_loop.server.on("/api/reads", Scripted { 200, R"({"reads":[{"room_id":"c1","timestamp":900}]})" });
        m_loop.server.on(
            "/api/unread", Scripted { 200, R"({"unread":[{"room_id":"c1","count":3},{"room_id":"c2","count":0}]})" });
        QList<QJsonObject> direct;
        QElapsedTimer sinceSync;
        sinceSync.start();
        // The callback writes straight to the connection and reports success. It collects into a
        // local list, apart from the frames m_loop records.
        m_loop.actions->runReadSync([&](const QJsonObject& frame) {
            direct << frame;
            return true;
        });
        // Checked without waiting, so the frame has to be written during the call itself.
        QCOMPARE(direct.size(), 1);
        QCOMPARE(direct.front().value("type").toString(), QStringLiteral("SyncReads"));
        QCOMPARE(direct.front().value("reads").toArray().size(), 1); // the marks held before getReads answered
        QTRY_COMPARE(m_loop.store->state().lastRead->value("c1"), qint64(900));
        QTRY_COMPARE(m_loop.store->state().unreadCounts->value("c1"), 3);
        // A count of zero is stored as no entry, not as an entry of 0.
        QVERIFY(!m_loop.store->state().unreadCounts->contains("c2"));
        // getUnread waited for the pause after "SyncReads".
        QVERIFY(sinceSync.elapsed() >= syncUnreadDelayMs);

        // Without marks nothing is written and the counts are asked at once.
        m_loop.store->apply([&] {
            // Changes a copy of the current state and applies it whole, leaving the other fields
            // as the first half of the test left them.
            AppState s = m_loop.store->state();
            s.lastRead = emptyMap<qint64>();
            return s;
        }());
        m_loop.server.clear();
        direct.clear();
        m_loop.server.on("/api/reads", Scripted { 500, "" });
        m_loop.actions->runReadSync([&](const QJsonObject& frame) {
            direct << frame;
            return true;
        });
        QVERIFY(direct.isEmpty());
        // The unread route scripted earlier is still in place, so just the reads request fails
        // here.
        QTRY_COMPARE(m_loop.server.requestsTo("/api/unread").size(), 1);
        QTRY_COMPARE(m_loop.server.requestsTo("/api/reads").size(), 1);
        QVERIFY(m_loop.store->state().lastRead->isEmpty()); // the failed getReads changed nothing
    }

    // Marking a room read sets the local mark and sends a frame with the same time. The mark does
    // not depend on the connection.
    void actionsSendReadFrames()
    {
        qint64 clock = 123456;
        // The lambda captures the variable by reference, so assigning to clock later moves the
        // time the actions see.
        m_loop.actions->setClock([&clock] { return clock; });
        m_loop.actions->markRead("c2");
        QCOMPARE(m_loop.frames.size(), 1);
        QCOMPARE(m_loop.frames.front(), frames::messageRead("c2", 123456));
        // Without an open connection nothing is queued, but the mark is still set.
        m_loop.gatewayOpen = false;
        clock = 200000;
        m_loop.actions->markRead("c1");
        m_loop.gatewayOpen = true;
        // Opening the gateway again does not send the frame that was skipped while it was closed.
        QCOMPARE(m_loop.frames.size(), 1);
        QCOMPARE(m_loop.store->state().lastRead->value("c1"), qint64(200000));
    }
};

// The .moc include that follows is required because a Q_OBJECT class is defined in a .cpp file;
// without it the class has no meta-object code to link.
VEMRA_TEST_GUILESS_MAIN(MessageActionsTest)
#include "tst_message_actions.moc"
