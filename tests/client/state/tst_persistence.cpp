/*
 * Checks what an AppStore keeps in its SQLite file and what it makes of the file on the next
 * start. Most tests put an entry or a file in place, construct the storage and then the store,
 * which loads in its constructor, and compare both the live state and the raw entry. Changes reach
 * the file through flush() or through a later turn of the event loop, and the tests use both ways.
 * A restart is played by ending the scope of the first storage and store and opening the same
 * directory again. Storage is declared before the store throughout, so the store, which holds a
 * pointer to it, is destroyed first.
 */
#include "test_main.h"
#include "state_fixtures.h"
#include "state/app_store.h"
#include "state/persisted_state.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;

namespace {

// An Undefined version leaves the key out altogether, which is a different case from version 0:
// the one is merged as it stands, the other is migrated.
QString entryText(const QJsonObject& state, const QJsonValue& version)
{
    QJsonObject entry { { QLatin1String("state"), state } };
    if (!version.isUndefined())
        entry.insert(QLatin1String("version"), version);
    return QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

// A missing entry and one that does not parse both give an empty object, so a following value()
// yields Undefined and toInt() yields 0.
QJsonObject storedState(SqliteKeyValueStorage& storage)
{
    const auto text = storage.get(storedStateKey);
    return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject {};
}

// A backend that refuses every write the way a full disk does, or by throwing.
class RefusingStorage final : public KeyValueStorage {
public:
    // With throws set, both get() and set() throw; without it, get() reports no entry and set()
    // returns false.
    explicit RefusingStorage(bool throws)
        : m_throws(throws)
    { }
    std::optional<QString> get(const QString&) override
    {
        // Reading throws as well, so the store already meets the failure while it is being
        // constructed.
        if (m_throws)
            throw std::runtime_error("unavailable");
        return std::nullopt;
    }
    bool set(const QString&, const QString&) override
    {
        // Counted before the throw, so the tests can wait on attempts in both modes.
        ++attempts;
        if (m_throws)
            throw std::runtime_error("full");
        return false;
    }
    bool remove(const QString&) override { return false; }
    int attempts = 0;

private:
    bool m_throws;
};

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which Qt Test runs once
// per row.
class PersistenceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstStartHasDefaults();
    void unusableEntriesLeaveDefaults_data();
    void unusableEntriesLeaveDefaults();
    void olderVersionIsMigratedAndWrittenBack();
    void entryWithoutVersionIsMergedAsIs();
    void mergeIsShallow_data();
    void mergeIsShallow();
    void imagesNeverReachStorage();
    void dataIconIsGoneAfterRestart();
    void storageRefusingWritesLeavesStateWorking_data();
    void storageRefusingWritesLeavesStateWorking();
    void lockedDatabaseRefusesWritesWithoutLosingTheEntry();
    void persistedRoundTripThroughSqliteFile();
    void damagedFileIsMovedAsideAndStartedAnew_data();
    void damagedFileIsMovedAsideAndStartedAnew();
    void storageFileIsPrivate();
};

// Pins the defaults that other tests here build on, such as language "ru", microphone volume 100
// and key "KeyV". Changing a default means changing those tests too.
void PersistenceTest::firstStartHasDefaults()
{
    QTemporaryDir dir;
    SqliteKeyValueStorage storage(dir.path());
    QVERIFY(storage.isOpen());
    AppStore store(&storage);
    const AppState& s = store.state();
    QCOMPARE(s.language, QStringLiteral("ru"));
    QCOMPARE(s.myStatus, QStringLiteral("online"));
    QCOMPARE(s.closeBehavior, QStringLiteral("tray"));
    QVERIFY(s.soundEnabled);
    QVERIFY(s.showCallButton);
    QVERIFY(!s.autostart);
    QVERIFY(!s.micMuted);
    // This comparison would follow a default changed inside AudioSettings; the literal values
    // below would not, and so catch the change.
    QCOMPARE(s.audioSettings, AudioSettings {});
    QVERIFY(s.audioSettings.echoCancellation && s.audioSettings.autoGainControl);
    QCOMPARE(s.audioSettings.micVolume, 100);
    QCOMPARE(s.audioSettings.voiceThreshold, 12);
    QCOMPARE(s.audioSettings.pttKey, QStringLiteral("KeyV"));
    QVERIFY(!s.audioSettings.inputDeviceId && !s.audioSettings.outputDeviceId);
    QCOMPARE(s.hotkeys, Hotkeys {});
    QVERIFY(!s.currentUser);
    QVERIFY(s.servers->empty() && s.messages->empty() && s.knownRoomIds->empty());
    // Nothing is written just for starting.
    QVERIFY(!storage.get(storedStateKey));
}

void PersistenceTest::unusableEntriesLeaveDefaults_data()
{
    QTest::addColumn<QString>("entry");
    // Cut off before its closing braces, like a text that was only partly written.
    QTest::newRow("not JSON") << "{\"state\": {\"language\": \"en\"";
    QTest::newRow("JSON array") << "[1, 2]";
    // Valid JSON with a current version, so only the type of "state" makes it unusable.
    QTest::newRow("state not an object") << "{\"state\": 5, \"version\": 1}";
    QTest::newRow("empty text") << "";
}

// An entry that cannot be used must neither change the defaults nor be overwritten by loading. The
// first real change then replaces it with a valid one.
void PersistenceTest::unusableEntriesLeaveDefaults()
{
    QFETCH(QString, entry);
    QTemporaryDir dir;
    SqliteKeyValueStorage storage(dir.path());
    // Must be in place before the store is constructed, because that is when it is read.
    QVERIFY(storage.set(storedStateKey, entry));

    AppStore store(&storage);
    QVERIFY(store.state() == AppState {});
    // Left as it is until the next write replaces it.
    QCOMPARE(*storage.get(storedStateKey), entry);
    // The active server is not part of the stored state; the room id added next is what changes a
    // stored field.
    store.setActiveServer(QString());
    store.addKnownRoomId(QStringLiteral("p1"));
    store.flush();
    // An unreadable entry would give 0 here, so 1 shows that a whole new entry has taken its
    // place.
    QCOMPARE(storedState(storage).value(QLatin1String("version")).toInt(), 1);
}

// Version 0 is below the current 1, so loading strips embedded images from messages, reactions and
// servers, then stores the result under the new version. The input pairs addresses that must go
// with ones that must stay.
void PersistenceTest::olderVersionIsMigratedAndWrittenBack()
{
    QTemporaryDir dir;
    SqliteKeyValueStorage storage(dir.path());
    const QJsonObject old {
        { QLatin1String("language"), QLatin1String("en") },
        { QLatin1String("messages"),
            QJsonArray { QJsonObject {
                { QLatin1String("id"), QLatin1String("m1") },
                { QLatin1String("channelId"), QLatin1String("c1") },
                { QLatin1String("avatar"), QLatin1String("data:image/png;base64,AAAA") },
                { QLatin1String("avatarFrame"), QLatin1String("neon") },
                { QLatin1String("reactions"),
                    QJsonObject { { QStringLiteral("👍"),
                        QJsonObject { { QLatin1String("emoji"), QStringLiteral("👍") }, { QLatin1String("count"), 2 },
                            { QLatin1String("users"),
                                QJsonArray { QJsonObject { { QLatin1String("id"), QLatin1String("u2") },
                                                 { QLatin1String("avatar"), QLatin1String("data:x") } },
                                    QJsonObject { { QLatin1String("id"), QLatin1String("u3") },
                                        { QLatin1String("avatar"), QLatin1String("https://a/3") } } } } } } } },
            } } },
        { QLatin1String("servers"),
            QJsonArray { QJsonObject { { QLatin1String("id"), QLatin1String("s1") },
                { QLatin1String("icon"), QLatin1String("data:image/png;base64,BBBB") },
                { QLatin1String("banner"), QLatin1String("https://b/1") } } } },
    };
    QVERIFY(storage.set(storedStateKey, entryText(old, 0)));

    AppStore store(&storage);
    const AppState& s = store.state();
    QCOMPARE(s.language, QStringLiteral("en"));
    QCOMPARE(s.messages->size(), std::size_t(1));
    const MessageRecord& m = *s.messages->front();
    // The data: avatar is emptied, while the frame is a plain name and is kept.
    QCOMPARE(m.avatar, QString());
    QCOMPARE(m.avatarFrame, QStringLiteral("neon"));
    // Decided for each user of a reaction: the data: address of the first goes, the https address
    // of the second stays.
    QCOMPARE(m.reactions->value(QStringLiteral("👍")).users.at(0).avatar, QString());
    QCOMPARE(m.reactions->value(QStringLiteral("👍")).users.at(1).avatar, QStringLiteral("https://a/3"));
    QCOMPARE(s.servers->front()->icon, QString());
    // The banner goes even though it is an https address; for banners the scheme makes no
    // difference.
    QCOMPARE(s.servers->front()->banner, QString());

    // Written back at once, before any turn of the event loop.
    const QJsonObject written = storedState(storage);
    QCOMPARE(written.value(QLatin1String("version")).toInt(), 1);
    const QJsonObject writtenMessage
        = written.value(QLatin1String("state")).toObject().value(QLatin1String("messages")).toArray().at(0).toObject();
    // toString() is empty for an absent key too, so this holds whether the avatar is written empty
    // or left out. The id check below proves that the message itself is there.
    QCOMPARE(writtenMessage.value(QLatin1String("avatar")).toString(), QString());
    QCOMPARE(writtenMessage.value(QLatin1String("id")).toString(), QStringLiteral("m1"));
}

// A missing version is not taken for an old one: the field is merged over the defaults and the
// entry keeps its exact text.
void PersistenceTest::entryWithoutVersionIsMergedAsIs()
{
    QTemporaryDir dir;
    SqliteKeyValueStorage storage(dir.path());
    const QString entry
        = entryText(QJsonObject { { QLatin1String("myStatus"), QLatin1String("dnd") } }, QJsonValue::Undefined);
    QVERIFY(storage.set(storedStateKey, entry));
    AppStore store(&storage);
    QCOMPARE(store.state().myStatus, QStringLiteral("dnd"));
    QCOMPARE(*storage.get(storedStateKey), entry); // no write-back
}

// The columns hold the stored fields and what should come out of them. The first row is the
// baseline in which nothing is stored.
void PersistenceTest::mergeIsShallow_data()
{
    QTest::addColumn<QJsonObject>("stored");
    QTest::addColumn<Hotkeys>("hotkeys");
    QTest::addColumn<int>("micVolume");
    QTest::addColumn<bool>("pttEnabled");

    QTest::newRow("no hotkeys stored") << QJsonObject {} << Hotkeys {} << 100 << false;
    // The two keys missing from the stored record are expected to come out empty.
    QTest::newRow("hotkeys without leaveVoice")
        << QJsonObject { { QLatin1String("hotkeys"),
               QJsonObject { { QLatin1String("toggleMic"), QLatin1String("KeyM") },
                   { QLatin1String("toggleDeafen"), QLatin1String("KeyD") } } } }
        << Hotkeys { QStringLiteral("KeyM"), QStringLiteral("KeyD"), QString(), QString() } << 100 << false;
    // The volume of 150 lies above the default of 100 and has to come through unclamped.
    QTest::newRow("audio settings record replaced") << QJsonObject { { QLatin1String("audioSettings"),
        QJsonObject { { QLatin1String("micVolume"), 150 }, { QLatin1String("pttEnabled"), true } } } }
                                                    << Hotkeys {} << 150 << true;
}

// Calls loadStoredEntry directly, with neither storage nor store. The entry has version 1, so no
// write-back may be asked for.
void PersistenceTest::mergeIsShallow()
{
    QFETCH(QJsonObject, stored);
    QFETCH(Hotkeys, hotkeys);
    QFETCH(int, micVolume);
    QFETCH(bool, pttEnabled);

    const LoadedState loaded = loadStoredEntry(entryText(stored, 1));
    QVERIFY(!loaded.writeBack);
    QCOMPARE(loaded.state.hotkeys, hotkeys);
    QCOMPARE(loaded.state.audioSettings.micVolume, micVolume);
    QCOMPARE(loaded.state.audioSettings.pttEnabled, pttEnabled);
    // None of the rows stores a push-to-talk key or a language, so both must come from the
    // defaults, even where an audioSettings record is stored without the key.
    QCOMPARE(loaded.state.audioSettings.pttKey, QStringLiteral("KeyV"));
    QCOMPARE(loaded.state.language, QStringLiteral("ru"));
}

// Puts a data: address in each kind of record that carries an avatar, and in one frame, then
// encodes the state once. Addresses of other kinds sit beside them to show that the encoder does
// not simply drop every image field.
void PersistenceTest::imagesNeverReachStorage()
{
    AppState s;
    auto m = std::make_shared<MessageRecord>(*message(QStringLiteral("m1"), QStringLiteral("c1")));
    m->avatar = QStringLiteral("data:image/jpeg;base64,ZZZ");
    m->avatarFrame = QStringLiteral("data:frame");
    m->reactions = Reactions { { QStringLiteral("🔥"),
        ReactionEntry { QStringLiteral("🔥"), 1, true,
            { ReactionUser { QStringLiteral("u1"), QStringLiteral("Me"), QStringLiteral("data:me") } } } } };
    s.messages = makeList(std::vector<MessagePtr> { m });
    PinnedMessageRecord pin;
    pin.id = QStringLiteral("m1");
    pin.avatar = QStringLiteral("data:pin");
    // A frame given as a name, in contrast to the data: frame of the message above; it is expected
    // in the output.
    pin.avatarFrame = QStringLiteral("gold");
    s.pinnedMessages
        = makeMap(QMap<QString, List<PinnedMessageRecord>> { { QStringLiteral("c1"), makeList(std::vector { pin }) } });
    s.recentDms = makeMap(QMap<QString, RecentDmEntry> { { QStringLiteral("u2"),
        RecentDmEntry { QStringLiteral("u2"), QStringLiteral("Two"), QStringLiteral("data:dm"), QStringLiteral("ruby"),
            {}, 1 } } });
    auto srv = std::make_shared<ServerRecord>(*server(QStringLiteral("s1"), { { "c1", "text" } }));
    // Icon and banner are both https addresses, yet only the icon is stored.
    srv->icon = QStringLiteral("https://icons/s1.png");
    srv->banner = QStringLiteral("https://banners/s1.png");
    s.servers = makeList(std::vector<ServerPtr> { srv });

    const QByteArray text = encodeStoredEntry(s);
    // One search over the whole text covers every place at once. A JSON key called data would not
    // match, since a quote would stand between the name and the colon.
    QVERIFY(!text.contains("data:"));
    const QJsonObject state = QJsonDocument::fromJson(text).object().value(QLatin1String("state")).toObject();
    // Only four slices are set above, so the count shows that fields at their defaults are written
    // too. Adding or removing a stored field changes this number.
    QCOMPARE(state.keys().size(), 23);
    const QJsonObject storedServer = state.value(QLatin1String("servers")).toArray().at(0).toObject();
    QCOMPARE(storedServer.value(QLatin1String("icon")).toString(), QStringLiteral("https://icons/s1.png"));
    QCOMPARE(storedServer.value(QLatin1String("banner")).toString(), QString());
    QCOMPARE(state.value(QLatin1String("pinnedMessages"))
                 .toObject()
                 .value(QLatin1String("c1"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QLatin1String("avatarFrame"))
                 .toString(),
        QStringLiteral("gold"));
    // The live state keeps its images.
    QCOMPARE(s.messages->front()->avatar, QStringLiteral("data:image/jpeg;base64,ZZZ"));
}

// The running store keeps the icon and banner it was given, even after writing. Only the next
// start, which has nothing but the file, sees them empty.
void PersistenceTest::dataIconIsGoneAfterRestart()
{
    QTemporaryDir dir;
    {
        SqliteKeyValueStorage storage(dir.path());
        AppStore store(&storage);
        auto srv = std::make_shared<ServerRecord>(*server(QStringLiteral("s1"), { { "c1", "text" } }));
        srv->icon = QStringLiteral("data:image/png;base64,CCCC");
        srv->banner = QStringLiteral("https://banners/s1.png");
        store.applyServerList(makeList(std::vector<ServerPtr> { srv }));
        // Runs the event loop until the entry appears, so this covers the write the store makes by
        // itself, without flush().
        QTRY_VERIFY(storage.get(storedStateKey).has_value());
        QCOMPARE(store.state().servers->front()->icon, QStringLiteral("data:image/png;base64,CCCC"));
        QCOMPARE(store.state().servers->front()->banner, QStringLiteral("https://banners/s1.png"));
    }
    // The scope above has ended both first objects, so from here on everything comes from the
    // file.
    SqliteKeyValueStorage storage(dir.path());
    AppStore store(&storage);
    QCOMPARE(store.state().servers->size(), std::size_t(1));
    QCOMPARE(store.state().servers->front()->icon, QString());
    QCOMPARE(store.state().servers->front()->banner, QString());
    // Losing the images must not cost the server its other data.
    QCOMPARE(store.state().servers->front()->channels->front().id, QStringLiteral("c1"));
}

void PersistenceTest::storageRefusingWritesLeavesStateWorking_data()
{
    QTest::addColumn<bool>("throws");
    QTest::newRow("write refused") << false;
    QTest::newRow("storage throws") << true;
}

// Failing writes must not undo changes in memory, must not let an exception out of the store, and
// must raise a single error toast. Both kinds of refusal go through the same steps.
void PersistenceTest::storageRefusingWritesLeavesStateWorking()
{
    QFETCH(bool, throws);
    RefusingStorage storage(throws);
    AppStore store(&storage);
    store.apply(twoServers());
    // Choosing the server also selects a room, which is checked below as "c1".
    store.setActiveServer(QStringLiteral("s1"));
    store.addKnownRoomId(QStringLiteral("p7"));
    // Waits for an attempt the store makes on its own before flush() forces another, so both paths
    // meet the refusal.
    QTRY_VERIFY(storage.attempts >= 1);
    store.flush();
    QCOMPARE(store.state().activeRoom, QStringLiteral("c1"));
    QCOMPARE(toStringList(store.state().knownRoomIds), QStringList { QStringLiteral("p7") });
    // The user hears of it once, however many writes fail after.
    const auto errorToasts = [&store] {
        // Reads the toasts from the store on each call, because the list may have been replaced
        // since the last one. Each comparison adds 0 or 1.
        int n = 0;
        for (const ToastRecord& t : *store.state().toasts)
            n += t.type == QLatin1String("error") && t.text.contains(QStringLiteral("сохранить данные"));
        return n;
    };
    QTRY_COMPARE(errorToasts(), 1);
    // Remembered so that the wait below proves another write was tried and refused after the toast
    // had been shown.
    const int attempts = storage.attempts;
    store.addKnownRoomId(QStringLiteral("p8"));
    QTRY_VERIFY(storage.attempts > attempts);
    // Leaves time for a second toast to turn up; checked at once, the count could still be 1
    // merely because nothing had run yet.
    QTest::qWait(50);
    QCOMPARE(errorToasts(), 1);
}

// Runs through three writes: one before the lock, one refused during it and one after it. The file
// has to go from the first straight to the third, while the state in memory holds all the changes.
void PersistenceTest::lockedDatabaseRefusesWritesWithoutLosingTheEntry()
{
    QTemporaryDir dir;
    SqliteKeyValueStorage storage(dir.path());
    AppStore store(&storage);
    store.addKnownRoomId(QStringLiteral("before"));
    store.flush();
    const QString before = *storage.get(storedStateKey);

    {
        // Another connection holds the write lock: our writes are refused, not waited for forever.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        other.setDatabaseName(SqliteKeyValueStorage::fileName(dir.path()));
        QVERIFY(other.open());
        QSqlQuery lock(other);
        // An exclusive transaction can shut out readers as well as writers, depending on the
        // journal mode, so the stored entry is looked at only after the ROLLBACK.
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        store.addKnownRoomId(QStringLiteral("during"));
        // Has to return although the write cannot succeed; the added id stays in memory.
        store.flush();
        QCOMPARE(toStringList(store.state().knownRoomIds),
            (QStringList { QStringLiteral("before"), QStringLiteral("during") }));
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        // Releases the statement before the connection is closed. The scope then destroys the
        // query and the handle, which must be gone before removeDatabase().
        lock.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    // The earlier entry is intact; the next write catches up.
    QCOMPARE(*storage.get(storedStateKey), before);
    store.addKnownRoomId(QStringLiteral("after"));
    store.flush();
    // Each write holds the whole list and not just the latest change, so the refused id arrives
    // with the next one: before, during and after make 3.
    QCOMPARE(storedState(storage)
                 .value(QLatin1String("state"))
                 .toObject()
                 .value(QLatin1String("knownRoomIds"))
                 .toArray()
                 .size(),
        3);
}

// Gives the stored fields values that differ from their defaults, since a field lost on the way
// would otherwise come back looking right. A new stored field needs a value in the first half and
// a check in the second.
void PersistenceTest::persistedRoundTripThroughSqliteFile()
{
    QTemporaryDir dir;
    // Declared outside the scope, as it must outlive the first store.
    AppState saved;
    {
        SqliteKeyValueStorage storage(dir.path());
        AppStore store(&storage);
        AppState s = twoServers();
        // These two and the unread counts are not stored. They are filled in so that finding them
        // empty after the restart means something.
        s.activeServerId = QStringLiteral("s1");
        s.activeRoom = QStringLiteral("c1");
        s.unreadCounts = makeMap(QMap<QString, int> { { QStringLiteral("c1"), 2 } });
        s.closeBehavior = QStringLiteral("exit");
        s.autostart = true;
        s.audioSettings.micVolume = 80;
        s.audioSettings.inputDeviceId = QStringLiteral("mic-2");
        s.micMuted = true;
        s.soundEnabled = false;
        s.showCallButton = false;
        s.mutedRooms = makeMap(QMap<QString, bool> { { QStringLiteral("s2"), true } });
        auto m = std::make_shared<MessageRecord>(*message(QStringLiteral("m1"), QStringLiteral("c1")));
        m->replyTo = QStringLiteral("m0");
        m->isSelf = true;
        m->reactions = Reactions { { QStringLiteral("👍"),
            ReactionEntry { QStringLiteral("👍"), 1, false,
                { ReactionUser { QStringLiteral("u2"), QStringLiteral("Two"), QStringLiteral("https://a/2") } } } } };
        // The second message has no reactions, to check that their absence is not turned into an
        // empty set.
        s.messages = makeList(std::vector<MessagePtr> { m, message(QStringLiteral("m2"), QStringLiteral("dm_u1_u2")) });
        s.lastRead = makeMap(QMap<QString, qint64> { { QStringLiteral("c1"), 1700000000123 } });
        s.roomReads = makeMap(QMap<QString, QMap<QString, qint64>> {
            { QStringLiteral("c1"), { { QStringLiteral("u2"), 1700000000001 } } } });
        s.recentDms = makeMap(QMap<QString, RecentDmEntry> { { QStringLiteral("u2"),
            RecentDmEntry { QStringLiteral("u2"), QStringLiteral("Two"), QStringLiteral("https://a/2"),
                QStringLiteral("ruby"), QStringLiteral("dev"), 99 } } });
        PinnedMessageRecord pin;
        pin.id = QStringLiteral("m1");
        pin.channelId = QStringLiteral("c1");
        pin.badge = QStringLiteral("staff");
        pin.pinnedAt = 1700000000999;
        s.pinnedMessages = makeMap(
            QMap<QString, List<PinnedMessageRecord>> { { QStringLiteral("c1"), makeList(std::vector { pin }) } });
        s.myStatus = QStringLiteral("dnd");
        s.myActivity = QStringLiteral("Chess");
        s.myCustomStatus = QStringLiteral("Back soon");
        s.language = QStringLiteral("en");
        s.userVolumes = makeMap(QMap<QString, double> { { QStringLiteral("u2"), 1.25 } });
        s.serverFolders = makeList(std::vector<ServerFolder> { ServerFolder {
            QStringLiteral("folder_1_abcde"), QStringLiteral("Games"), true, { QStringLiteral("s2") } } });
        s.knownRoomIds = ids({ QStringLiteral("p1") });
        s.lastRoomByServer = makeMap(QMap<QString, QString> { { QStringLiteral("s1"), QStringLiteral("c2") } });
        s.drafts = makeMap(QMap<QString, QString> { { QStringLiteral("c1"), QStringLiteral("half a thought") } });
        s.hotkeys.toggleMic = QStringLiteral("F13");
        store.apply(s);
        // Taken from the store after apply(), so the comparisons use the state it really held.
        saved = store.state();
        QTRY_VERIFY(storage.get(storedStateKey).has_value());
    }

    SqliteKeyValueStorage storage(dir.path());
    AppStore store(&storage);
    const AppState& r = store.state();
    QCOMPARE(r.closeBehavior, QStringLiteral("exit"));
    QVERIFY(r.autostart && r.micMuted && !r.soundEnabled && !r.showCallButton);
    QCOMPARE(r.audioSettings, saved.audioSettings);
    QCOMPARE(*r.mutedRooms, *saved.mutedRooms);
    QCOMPARE(r.servers->size(), saved.servers->size());
    // Loaded records are new objects, so they are compared by value through their pointers. The
    // size check above keeps the index valid in both lists.
    for (std::size_t i = 0; i < r.servers->size(); ++i)
        QVERIFY(*(*r.servers)[i] == *(*saved.servers)[i]);
    QCOMPARE(r.messages->size(), std::size_t(2));
    QVERIFY(*r.messages->front() == *saved.messages->front());
    QVERIFY(*r.messages->back() == *saved.messages->back());
    QVERIFY(!r.messages->back()->reactions); // absent stays absent
    QCOMPARE(*r.lastRead, *saved.lastRead);
    QCOMPARE(*r.roomReads, *saved.roomReads);
    QCOMPARE(*r.recentDms, *saved.recentDms);
    QCOMPARE(*r.pinnedMessages->value(QStringLiteral("c1")), *saved.pinnedMessages->value(QStringLiteral("c1")));
    QCOMPARE(r.myStatus, QStringLiteral("dnd"));
    QCOMPARE(r.myActivity, QStringLiteral("Chess"));
    QCOMPARE(r.myCustomStatus, QStringLiteral("Back soon"));
    QCOMPARE(r.language, QStringLiteral("en"));
    QCOMPARE(*r.userVolumes, *saved.userVolumes);
    QCOMPARE(*r.serverFolders, *saved.serverFolders);
    QCOMPARE(toStringList(r.knownRoomIds), QStringList { QStringLiteral("p1") });
    QCOMPARE(*r.lastRoomByServer, *saved.lastRoomByServer);
    QCOMPARE(*r.drafts, *saved.drafts);
    QCOMPARE(r.hotkeys, saved.hotkeys);
    // What is not persisted starts from its default.
    QVERIFY(!r.currentUser);
    // All of these had values before the restart.
    QVERIFY(r.activeServerId.isEmpty() && r.activeRoom.isEmpty());
    QVERIFY(r.unreadCounts->isEmpty());
    QVERIFY(r.forumPosts->isEmpty());
    // Loading does not write.
    QTest::qWait(20);
    // The wait lets the event loop run, so a write set off by loading would have happened by now.
    // The text must also equal the reference encoding of the saved state.
    QCOMPARE(storage.get(storedStateKey), std::optional(QString::fromUtf8(encodeStoredEntry(saved))));
}

// The rows fail at different depths: two have no SQLite header at all, the third has one but no
// readable schema behind it.
void PersistenceTest::damagedFileIsMovedAsideAndStartedAnew_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("garbage") << QByteArray(8192, 'g');
    QTest::newRow("zeros") << QByteArray(8192, '\0');
    // A real header followed by pages of noise: the schema cannot be read.
    QByteArray header("SQLite format 3\0", 16);
    // 16 + 8 + 76 bytes make the 100-byte header of an SQLite file. The noise fills up the
    // remaining 8092, so all rows are 8192 bytes long.
    header += QByteArray::fromHex("1000010100402020") + QByteArray(76, '\0');
    QTest::newRow("header then noise") << header + QByteArray(8192 - header.size(), '\x5a');
}

// Opening storage on a damaged file must move it aside, report the rebuild and leave a working
// database, all within the constructor. A second opening must then be an ordinary one.
void PersistenceTest::damagedFileIsMovedAsideAndStartedAnew()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = SqliteKeyValueStorage::fileName(dir.path());
    {
        // The scope closes the file, so its bytes are written out before the storage opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    {
        SqliteKeyValueStorage storage(dir.path());
        QVERIFY(storage.isOpen());
        QVERIFY(storage.rebuilt());
        QVERIFY(storage.set(QStringLiteral("k"), QStringLiteral("v")));
    }
    // The damaged bytes are kept beside it for a look.
    const QStringList aside = QDir(dir.path()).entryList({ QStringLiteral("storage.sqlite.broken-*") });
    // Exactly one file: the damage is set aside once, under a name that begins with that of the
    // storage.
    QCOMPARE(aside.size(), 1);
    QFile kept(QDir(dir.path()).filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Byte for byte what was there before, so the rebuild may not write into the old file first.
    QCOMPARE(kept.readAll(), content);
    // The next start finds a sound file with what was written.
    SqliteKeyValueStorage again(dir.path());
    QVERIFY(again.isOpen());
    // rebuilt() speaks of this opening only and does not carry over from the last one.
    QVERIFY(!again.rebuilt());
    QCOMPARE(again.get(QStringLiteral("k")), std::optional<QString>(QStringLiteral("v")));
}

// The message cache holds direct messages: the file is its owner's alone, whatever mode it had.
void PersistenceTest::storageFileIsPrivate()
{
    QTemporaryDir dir;
    // On Unix, Qt reports the rights of the owner and those of the current user as separate flags.
    // Both are needed for an exact comparison when the process owns the file.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser;
    {
        SqliteKeyValueStorage storage(dir.path());
        QVERIFY(storage.set(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(QFile::permissions(SqliteKeyValueStorage::fileName(dir.path())), ownerOnly);
    }
    // Opened up for others while no storage object holds it, so the check below shows that opening
    // an existing file narrows its mode, not just creating one.
    QFile::setPermissions(SqliteKeyValueStorage::fileName(dir.path()), ownerOnly | QFileDevice::ReadOther);
    SqliteKeyValueStorage again(dir.path());
    QVERIFY(again.isOpen());
    QCOMPARE(QFile::permissions(SqliteKeyValueStorage::fileName(dir.path())), ownerOnly);
}

// The class is declared in a source file, so its moc output has to be included here, after the
// class, for Q_OBJECT to link.
VEMRA_TEST_GUILESS_MAIN(PersistenceTest)
#include "tst_persistence.moc"
