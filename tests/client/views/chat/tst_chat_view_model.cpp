// The chat view model against a real store and MessageActions talking to a loopback HTTP peer:
// the three history flags, the typing clock, pending scrolls, pins and copying.

#include "chat_fixture.h"
#include "http_test_server.h"
#include "loopback_client.h"
#include "messages/message_actions.h"
#include "net/api.h"
#include "net/api_client.h"
#include "net/node_list.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views/chat/chat_view_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::chat;
using namespace vemra::client::testing::chat;
using vemra::client::net::test::Scripted;
using vemra::client::testing::LoopbackClient;

namespace {

// Timestamps rise by 10 from firstTs in the order of ids, so page({ "m10", "m11", "m12" }, 1000,
// true) gives 1000, 1010 and 1020. The first id is therefore the oldest one, which the
// firstMessageId() checks rely on.
QByteArray page(const QStringList& ids, qint64 firstTs, bool hasMore)
{
    QJsonArray list;
    qint64 ts = firstTs;
    for (const QString& id : ids) {
        list.append(QJsonObject {
            { "id", id }, { "user_id", "u2" }, { "name", "bob" }, { "text", "t " + id }, { "timestamp", ts } });
        ts += 10;
    }
    return QJsonDocument(QJsonObject { { "messages", list }, { "has_more", hasMore } }).toJson();
}

// Registering another answer for the same path later in a test takes its place; historyFlags()
// turns a failing request into a working one that way.
const Scripted failure { 500, R"({"error":"down"})" };

} // namespace

// QtTest calls init() before and cleanup() after every test slot, while the server in m_loop is
// started once for the whole class. Each test keeps its view model on the slot's stack, so the
// model is destroyed before cleanup() releases the store it is attached to.
class ChatViewModelTest : public QObject {
    Q_OBJECT

    LoopbackClient m_loop;

private Q_SLOTS:
    // A failure here makes QtTest skip all the test slots, since none of them could work without
    // the server.
    void initTestCase() { QVERIFY(m_loop.start()); }

    void init()
    {
        m_loop.reset(serverRoom(), Scripted { 404, R"({"error":"no route"})" });
        // Opening a room asks for its pins too, so every test starts with an empty answer ready;
        // pinsAndRights() overrides it with a failure.
        m_loop.server.on("/api/channels/c1/pinned", Scripted { 200, R"({"pinned":[]})" });
        // No gateway connection: everything here goes over REST.
        m_loop.store->setSendWsMessage(nullptr);
    }

    void cleanup() { m_loop.release(); }

    void historyFlags()
    {
        // The answer has to be in place before attach(): the room id is set while there is no
        // store yet, so attaching is what opens the room and sends the first request.
        m_loop.server.on("/api/messages", failure);
        ChatViewModel vm;
        // The spy is made before setRoomId(), so the count of one covers both calls: the id alone
        // must not announce a room, and attaching must do it once.
        QSignalSpy opened(&vm, &ChatViewModel::roomOpened);
        vm.setRoomId("c1");
        vm.attach(m_loop.store.get(), m_loop.actions.get());
        QCOMPARE(opened.size(), 1);
        // Opening reads the room.
        QVERIFY(m_loop.store->state().lastRead->value("c1") > 0);
        QTRY_VERIFY(vm.newestFailed());
        QCOMPARE(vm.messageCount(), 0);

        // The retry clears the error and loads.
        m_loop.server.on("/api/messages", Scripted { 200, page({ "m10", "m11", "m12" }, 1000, true) });
        vm.loadNewest();
        // Checked without letting the event loop run, so the flag must be cleared by the call
        // itself and not by the answer.
        QVERIFY(!vm.newestFailed());
        QTRY_COMPARE(vm.messageCount(), 3);
        QVERIFY(!vm.newestFailed());
        // The page said has_more is true, so history above m10 is still expected.
        QVERIFY(!vm.loadedAll());
        QCOMPARE(vm.firstMessageId(), QStringLiteral("m10"));

        // An older page fails, then arrives and completes the history.
        m_loop.server.on("/api/messages", failure);
        vm.loadOlder();
        // Set inside loadOlder(), before an answer can arrive.
        QVERIFY(vm.fetchingOlder());
        QTRY_VERIFY(vm.olderFailed());
        QVERIFY(!vm.fetchingOlder());
        m_loop.server.on("/api/messages", Scripted { 200, page({ "m1", "m2" }, 10, false) });
        vm.loadOlder();
        QVERIFY(!vm.olderFailed());
        // Three held messages and two older ones make five. Their timestamps, 10 and 20, lie below
        // 1000, so m1 becomes the first id, and has_more being false marks the history as
        // complete.
        QTRY_COMPARE(vm.messageCount(), 5);
        QTRY_VERIFY(!vm.fetchingOlder());
        QVERIFY(vm.loadedAll());
        QCOMPARE(vm.firstMessageId(), QStringLiteral("m1"));

        // At the oldest page, asking again fetches nothing.
        const qsizetype asked = m_loop.server.requestsTo("/api/messages").size();
        vm.loadOlder();
        QVERIFY(!vm.fetchingOlder());
        // Pending events run before the count is taken again, so a request that was merely queued
        // has a chance to show.
        QTest::qWait(0);
        QCOMPARE(m_loop.server.requestsTo("/api/messages").size(), asked);
    }

    void roomChangeDropsTheOldRoomsAnswer()
    {
        m_loop.server.on("/api/messages", Scripted { 500, R"({"error":"slow"})", 150 });
        ChatViewModel vm;
        vm.setRoomId("c1");
        vm.attach(m_loop.store.get(), m_loop.actions.get());
        // Another room opens before the first one's failure comes back: no error is shown for it.
        m_loop.server.on("/api/messages", Scripted { 200, page({}, 0, false) });
        vm.setRoomId("c2");
        // One request for each room. Waiting for both proves that the change of room really
        // fetched, so the last check cannot pass merely because nothing was asked.
        QTRY_COMPARE(m_loop.server.requestsTo("/api/messages").size(), 2);
        QTest::qWait(300); // let the slow answer arrive
        QVERIFY(!vm.newestFailed());
    }

    void typingClockRunsOnlyWithOthersEntries()
    {
        qint64 now = 1'000'000;
        ChatViewModel vm;
        // The clock reads now by reference, so adding to the variable moves the model's time with
        // no real waiting. The variable is declared before the model and so outlives it.
        vm.setClock([&now] { return now; });
        vm.setRoomId("c1");
        vm.attach(m_loop.store.get(), nullptr);
        QVERIFY(!vm.typingClockRunning());

        // The user's own entry neither shows nor wakes the clock.
        m_loop.store->update(setTypingUser, QStringLiteral("c1"), QStringLiteral("u1"), TypingEntry { "Me", {}, now });
        QVERIFY(!vm.typingClockRunning());
        QCOMPARE(vm.typists().size(), 0);

        m_loop.store->update(setTypingUser, QStringLiteral("c1"), QStringLiteral("u2"), TypingEntry { "bob", {}, now });
        // Alice starts 3000 ms old and bob 0. Two steps of 2000 make them 7000 and 4000, so only
        // alice passes the 5 s limit; the third step takes bob to 6000 and he goes as well.
        m_loop.store->update(
            setTypingUser, QStringLiteral("c1"), QStringLiteral("u3"), TypingEntry { "alice", {}, now - 3000 });
        QVERIFY(vm.typingClockRunning());
        QCOMPARE(vm.typists().size(), 2);
        // The entry itself says "bob"; the shown name is the nick that the fixture's server gives
        // u2, so the entry's own name is not what the user sees.
        QCOMPARE(vm.typists().front().toMap().value("name").toString(), QStringLiteral("Bobby"));
        QCOMPARE(vm.typingSuffix(), QStringLiteral("печатают..."));

        // Two clock steps later alice's entry is more than 5 s old; bob's is not yet.
        now += 2000;
        vm.tickTypingClock();
        now += 2000;
        vm.tickTypingClock();
        QCOMPARE(vm.typists().size(), 1);
        // The verb follows the number of typists: plural for two, singular for one, and an empty
        // string when nobody is left.
        QCOMPARE(vm.typingSuffix(), QStringLiteral("печатает..."));
        now += 2000;
        vm.tickTypingClock();
        QCOMPARE(vm.typists().size(), 0);
        QCOMPARE(vm.typingSuffix(), QString());
        QVERIFY(vm.typingClockRunning()); // the stale entries are still held

        // An update with nullopt removes the entry. The clock stops when the store holds no entry
        // of another user, not when the last typist fades from view.
        m_loop.store->update(setTypingUser, QStringLiteral("c1"), QStringLiteral("u2"), std::nullopt);
        m_loop.store->update(setTypingUser, QStringLiteral("c1"), QStringLiteral("u3"), std::nullopt);
        QVERIFY(!vm.typingClockRunning());
    }

    void pendingScrollWaitsForItsRow()
    {
        AppState state = m_loop.store->state();
        state.messages = messages({ msg("m1", "u2", 1000) });
        m_loop.store->apply(state);
        ChatViewModel vm;
        vm.setRoomId("c1");
        vm.attach(m_loop.store.get(), nullptr);
        QSignalSpy scroll(&vm, &ChatViewModel::scrollToRequested);

        AppState target = m_loop.store->state();
        target.pendingScrollTo = "m2";
        m_loop.store->apply(target);
        // No m2 row exists yet, so nothing is requested and the target stays in the store for a
        // later arrival.
        QCOMPARE(scroll.size(), 0);
        QCOMPARE(m_loop.store->state().pendingScrollTo, QStringLiteral("m2"));

        m_loop.store->apply(addMessage(m_loop.store->state(), *msg("m2", "u3", 2000)).state);
        QCOMPARE(scroll.size(), 1);
        QCOMPARE(scroll.front().front().toString(), QStringLiteral("m2"));
        // The target is cleared once used; otherwise a later change of the store could scroll to
        // the same message again.
        QCOMPARE(m_loop.store->state().pendingScrollTo, QString());
    }

    void pinsAndRights()
    {
        AppState state = m_loop.store->state();
        state.messages = messages({ msg("m1", "u2", 1000, "first\nline") });
        PinnedMessageRecord loaded = pinFromMessage(*state.messages->front(), 5);
        PinnedMessageRecord gone;
        // This pin has no message among the loaded ones, while the other is built from m1, which
        // is loaded. The two cases behave differently when unpinned below.
        gone.id = "old";
        gone.userId = "u3";
        gone.name = "stored";
        gone.channelId = "c1";
        state.pinnedMessages = makeMap(QMap<QString, List<PinnedMessageRecord>> {
            { "c1", makeList(std::vector<PinnedMessageRecord> { gone, loaded }) } });
        m_loop.store->apply(state);
        // The pinned list the room asks for on opening fails and leaves the held list alone.
        m_loop.server.on("/api/channels/c1/pinned", failure);

        ChatViewModel vm;
        vm.setRoomId("c1");
        vm.attach(m_loop.store.get(), m_loop.actions.get());
        QVERIFY(!vm.mayPin());
        QCOMPARE(vm.pins().size(), 2);
        // The record holds "stored", but the name comes out as alice, looked up through the user
        // id u3.
        QCOMPARE(vm.pins().at(0).toMap().value("name").toString(), QStringLiteral("alice"));
        // The line break in the message becomes a space, keeping the pin's text on one line.
        QCOMPARE(vm.pins().at(1).toMap().value("text").toString(), QStringLiteral("first line"));
        QCOMPARE(vm.pins().at(1).toMap().value("loaded").toBool(), true);
        // Without the right the panel's button does nothing.
        vm.unpinFromPanel("old");
        QCOMPARE(vm.pins().size(), 2);

        AppState owner = m_loop.store->state();
        // Copying the state still shares its server records, so the role is changed on a fresh
        // copy. Writing to the shared record would alter the store's present state before apply()
        // could announce a change.
        auto server = std::make_shared<ServerRecord>(*owner.servers->front());
        server->myRole = "owner";
        owner.servers = makeList(std::vector<ServerPtr> { server });
        QSignalSpy rights(&vm, &ChatViewModel::rightsChanged);
        m_loop.store->apply(owner);
        QCOMPARE(rights.size(), 1);
        QVERIFY(vm.mayPin() && vm.mayModerate());

        // A pin whose message is not loaded goes from the local list only, without asking.
        m_loop.server.clear();
        vm.unpinFromPanel("old");
        QCOMPARE(vm.pins().size(), 1);
        QTest::qWait(0);
        QCOMPARE(m_loop.server.requestsTo("/api/channels/c1/messages/old/pin").size(), 0);
    }

    void copyShowsToast()
    {
        AppState state = m_loop.store->state();
        state.messages = messages({ msg("m1", "u2", 1000, "копия") });
        m_loop.store->apply(state);
        ChatViewModel vm;
        vm.setRoomId("c1");
        vm.attach(m_loop.store.get(), nullptr);
        vm.copyText("m1");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("копия"));
        // QCOMPARE needs both sides to be of one type, hence the explicit std::size_t.
        QCOMPARE(m_loop.store->state().toasts->size(), std::size_t(1));
        QCOMPARE(m_loop.store->state().toasts->front().text, QStringLiteral("Сообщение скопировано"));
        QCOMPARE(m_loop.store->state().toasts->front().type, QStringLiteral("success"));
    }

    void muteToggleAndHeaderState()
    {
        ChatViewModel vm;
        vm.setRoomId("c1");
        vm.attach(m_loop.store.get(), nullptr);
        QVERIFY(!vm.isDm());
        QCOMPARE(vm.channelName(), QStringLiteral("general"));
        QSignalSpy state(&vm, &ChatViewModel::roomStateChanged);
        vm.toggleMuted();
        // With no actions attached the toggle takes effect on the store alone, at once.
        QVERIFY(vm.muted());
        QCOMPARE(state.size(), 1);
        vm.setRoomId("dm_u1_u2");
        QVERIFY(vm.isDm());
        QCOMPARE(vm.channelName(), QStringLiteral("dm_u1_u2"));
    }
};

// A Q_OBJECT class declared in a .cpp file needs its generated moc source included in that same
// file, which is why the include stands at the end.
VEMRA_TEST_MAIN(ChatViewModelTest)
#include "tst_chat_view_model.moc"
