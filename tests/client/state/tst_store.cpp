/*
 * Drives AppStore through its calls and checks what comes out of it: change signals, writes to
 * storage, slice callbacks, the refresh guard, toast expiry, the outgoing message hook and the
 * signals of StoreBinding. The persistence tests hand the store a CountingStorage and let the
 * event loop turn, because a change schedules a write instead of making it at once; the other
 * tests pass a null storage. Every test builds its own store, so nothing carries over between
 * them. Time is real here, so the toast test takes about six seconds.
 */
#include "test_main.h"
#include "state_fixtures.h"
#include "state/app_store.h"
#include "state/persisted_state.h"
#include "state/slice_watch.h"
#include "state/store_binding.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;

namespace {

// In-memory storage that counts the writes it takes.
class CountingStorage final : public KeyValueStorage {
public:
    std::optional<QString> get(const QString& key) override
    {
        // QMap::value() gives an empty string for a missing key, so the explicit check is what
        // tells "never stored" from "stored as empty".
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    }
    bool set(const QString& key, const QString& value) override
    {
        // Counts calls, not changed values, so rewriting identical text would still show up as an
        // extra write.
        ++writes;
        values.insert(key, value);
        return true;
    }
    bool remove(const QString& key) override { return values.remove(key) > 0; }

    QMap<QString, QString> values;
    int writes = 0;
};

} // namespace

class StoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void changedIsEmittedOncePerChangeAndNeverForNoChange();
    void changesWithinOneTurnAreWrittenOnce();
    void onlyPersistedChangesAreWritten();
    void flushWritesPendingChangeAtOnce();
    void watcherSeesOnlyItsSlice();
    void refreshGuardAllowsOneAtATime();
    void toastsExpireAfterFiveSeconds();
    void sendWsMessageAnswersFalseWithoutConnection();
    void bindingSignalsOnlyChangedSlices();
};

void StoreTest::changedIsEmittedOncePerChangeAndNeverForNoChange()
{
    AppStore store(nullptr);
    // Applied before the connection is made, so loading the fixture is not counted as an emission.
    store.apply(twoServers());
    int emitted = 0;
    AppState seenOld, seenNow;
    connect(&store, &AppStore::changed, this, [&](const AppState& old, const AppState& now) {
        ++emitted;
        seenOld = old;
        seenNow = now;
    });

    store.setActiveServer(QStringLiteral("s1"));
    QCOMPARE(emitted, 1);
    // Server and room move together in one change: the old state has no server, the new one
    // already has room c1, and one emission covers both.
    QVERIFY(seenOld.activeServerId.isEmpty());
    QCOMPARE(seenNow.activeRoom, QStringLiteral("c1"));
    QVERIFY(seenNow == store.state());

    store.setActiveServer(QStringLiteral("s1")); // already there
    // A channel found nowhere, a toast id not in the list and an empty room id leave the state as
    // it was, so the count stays at 1.
    store.openChannel(QStringLiteral("unknown"));
    store.dismissToast(123);
    store.addKnownRoomId(QString());
    QCOMPARE(emitted, 1);
}

void StoreTest::changesWithinOneTurnAreWrittenOnce()
{
    CountingStorage storage;
    AppStore store(&storage);
    QCOMPARE(storage.writes, 0); // nothing stored, nothing to migrate

    // The ids post0 to post49 are all different, so each call really changes the state; a repeated
    // id would be ignored.
    for (int i = 0; i < 50; ++i)
        store.addKnownRoomId(QStringLiteral("post%1").arg(i));
    QCOMPARE(storage.writes, 0); // not before the turn ends
    // QTRY_COMPARE spins the event loop while it waits, which is what lets the scheduled write
    // run.
    QTRY_COMPARE(storage.writes, 1);

    // The write carries the state as it was at the end of the turn.
    const QJsonObject stored = QJsonDocument::fromJson(storage.values.value(storedStateKey).toUtf8()).object();
    QCOMPARE(stored.value(QLatin1String("version")).toInt(), 1);
    QCOMPARE(stored.value(QLatin1String("state")).toObject().value(QLatin1String("knownRoomIds")).toArray().size(), 50);

    // The next turn's burst is a second write, and an idle loop writes nothing more.
    store.addKnownRoomId(QStringLiteral("late1"));
    store.addKnownRoomId(QStringLiteral("late2"));
    QTRY_COMPARE(storage.writes, 2);
    // Gives a stray third write time to appear before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(storage.writes, 2);
}

void StoreTest::onlyPersistedChangesAreWritten()
{
    CountingStorage storage;
    AppStore store(&storage);
    // These four calls change the state but nothing that is stored, so no write follows even after
    // the loop has run for 20 ms.
    store.setCurrentUser(CurrentUser { QStringLiteral("u1") });
    store.setViewProfileId(QStringLiteral("u2"));
    store.openChannel(QStringLiteral("dm_u1_u2"));
    store.pushToast(QStringLiteral("hello"));
    QTest::qWait(20);
    QCOMPARE(storage.writes, 0);
}

void StoreTest::flushWritesPendingChangeAtOnce()
{
    CountingStorage storage;
    AppStore store(&storage);
    store.addKnownRoomId(QStringLiteral("p1"));
    store.flush(); // what quitting does: no event loop turn needed
    QCOMPARE(storage.writes, 1);
    QTest::qWait(20); // the scheduled write finds nothing left to do
    QCOMPARE(storage.writes, 1);
    // With nothing pending, flush does not write, so calling it again is harmless.
    store.flush();
    QCOMPARE(storage.writes, 1);
}

void StoreTest::watcherSeesOnlyItsSlice()
{
    AppStore store(nullptr);
    store.apply(twoServers());
    QList<List<ChannelRecord>> seen;
    // The first lambda picks the slice and the second receives its new value. Registering does not
    // run the callback, as the empty list below shows.
    watchSlice(
        &store, this, [](const AppState& s) { return activeChannels(s); },
        [&](const List<ChannelRecord>& channels) { seen.append(channels); });

    store.addKnownRoomId(QStringLiteral("x")); // unrelated
    store.setActiveServer(QString()); // still no server: the shared empty list
    QVERIFY(seen.isEmpty());

    store.setActiveServer(QStringLiteral("s1"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.front(), findServer(store.state(), QStringLiteral("s1"))->channels);

    store.setActiveRoom(QStringLiteral("c2")); // same server, same channels
    QCOMPARE(seen.size(), 1);
}

void StoreTest::refreshGuardAllowsOneAtATime()
{
    AppStore store(nullptr);
    {
        // The returned ticket holds the guard for as long as it lives; a second attempt meanwhile
        // gets an empty result.
        auto first = store.tryBeginServerRefresh();
        QVERIFY(first);
        QVERIFY(store.serverRefreshRunning());
        QVERIFY(!store.tryBeginServerRefresh());
        // Moving the ticket (into a coroutine frame, say) keeps the guard held.
        auto moved = std::move(*first);
        // Destroying the moved-from ticket must not release the guard, which now belongs to the
        // new one; otherwise a second refresh could start beside the first.
        first.reset();
        QVERIFY(store.serverRefreshRunning());
        QVERIFY(!store.tryBeginServerRefresh());
    }
    // Released however the refresh ended.
    QVERIFY(!store.serverRefreshRunning());
    // This ticket is a temporary, so the guard is free again after the statement.
    QVERIFY(store.tryBeginServerRefresh());
}

void StoreTest::toastsExpireAfterFiveSeconds()
{
    AppStore store(nullptr);
    QElapsedTimer clock;
    clock.start();
    const double first = store.pushToast(QStringLiteral("one"), QStringLiteral("error"));
    // The one-second gap separates the two expiry times, so the toasts can be seen to leave one
    // after the other.
    QTest::qWait(1000);
    store.pushToast(QStringLiteral("two"));
    QCOMPARE(store.state().toasts->size(), std::size_t(2));
    QCOMPARE(store.state().toasts->front().type, QStringLiteral("error"));
    QCOMPARE(store.state().toasts->back().type, QStringLiteral("info"));
    // Ids are on the scale of epoch milliseconds; the minute of slack keeps the check independent
    // of how long the test has run.
    QVERIFY(store.state().toasts->front().id >= double(QDateTime::currentMSecsSinceEpoch() - 60000));

    QTRY_COMPARE_WITH_TIMEOUT(store.state().toasts->size(), std::size_t(1), 6000);
    // The bounds sit 100 ms below the nominal 5000 and 1000 + 5000 ms, so a timer that fires
    // slightly early does not fail the test.
    QVERIFY(clock.elapsed() >= 4900);
    QVERIFY(store.state().toasts->front().id != first);
    QTRY_VERIFY_WITH_TIMEOUT(store.state().toasts->empty(), 2000);
    QVERIFY(clock.elapsed() >= 5900);
}

void StoreTest::sendWsMessageAnswersFalseWithoutConnection()
{
    AppStore store(nullptr);
    QVERIFY(!store.sendWsMessage(QJsonObject { { QLatin1String("type"), QLatin1String("Typing") } }));
    QList<QJsonObject> sent;
    store.setSendWsMessage([&](const QJsonObject& m) {
        sent.append(m);
        return true;
    });
    QVERIFY(store.sendWsMessage(QJsonObject { { QLatin1String("type"), QLatin1String("Typing") } }));
    QCOMPARE(sent.size(), 1);
    // A null function clears the hook, after which sending answers false again.
    store.setSendWsMessage(nullptr);
    QVERIFY(!store.sendWsMessage(QJsonObject {}));
}

void StoreTest::bindingSignalsOnlyChangedSlices()
{
    AppStore store(nullptr);
    store.apply(twoServers());
    StoreBinding binding(&store);
    QSignalSpy server(&binding, &StoreBinding::activeServerIdChanged);
    QSignalSpy room(&binding, &StoreBinding::activeRoomChanged);
    QSignalSpy user(&binding, &StoreBinding::currentUserChanged);
    QSignalSpy toasts(&binding, &StoreBinding::toastsChanged);

    // Channel c2 belongs to s1, so opening it from home changes server and room, and each signal
    // fires once.
    binding.openChannel(QStringLiteral("c2"));
    QCOMPARE(server.size(), 1);
    QCOMPARE(room.size(), 1);
    QCOMPARE(binding.activeServerId(), QStringLiteral("s1"));
    // c1 is on the same server, so the room signal fires alone.
    binding.setActiveRoom(QStringLiteral("c1"));
    QCOMPARE(server.size(), 1);
    QCOMPARE(room.size(), 2);
    binding.openChannel(QStringLiteral("nowhere"));
    QCOMPARE(room.size(), 2);
    QCOMPARE(user.size(), 0);
    // The fixture already carries a user, which is why the binding is signed in without any user
    // signal.
    QVERIFY(binding.signedIn());

    binding.pushToast(QStringLiteral("Готово"), QStringLiteral("success"));
    QCOMPARE(toasts.size(), 1);
    const QVariantMap toast = binding.toasts().value(0).toMap();
    QCOMPARE(toast.value(QStringLiteral("text")).toString(), QStringLiteral("Готово"));
    // The id travels through the QVariantMap as a double and must come back exactly for the toast
    // to be found.
    binding.dismissToast(toast.value(QStringLiteral("id")).toDouble());
    QCOMPARE(toasts.size(), 2);
    QVERIFY(binding.toasts().isEmpty());
}

// The Q_OBJECT class is declared in a source file, so its moc output has to be included below.
VEMRA_TEST_GUILESS_MAIN(StoreTest)
#include "tst_store.moc"
