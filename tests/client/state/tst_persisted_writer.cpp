/*
 * Checks the caching PersistedWriter against encodeStoredEntry, byte for byte, over one sequence
 * of states. history() builds that sequence, and three of the four tests walk it: one through the
 * writer alone, one to measure its cache, one through AppStore and a SQLite file. The order of the
 * steps matters, because each state shares unchanged records with the one before, which is what a
 * cache can reuse. The fourth test looks at the raw column that a UTF-8 write leaves behind.
 */
#include "test_main.h"
#include "state_fixtures.h"
#include "state/app_store.h"
#include "state/key_value_storage.h"
#include "state/persisted_state.h"
#include "state/persisted_writer.h"

#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <set>

using namespace vemra::client;
using namespace vemra::client::testing;

namespace {

// Changes a copy, never the shared record: states from earlier steps still point to the original
// and must keep its old text. The edited message therefore arrives under a new pointer.
MessagePtr edited(const MessagePtr& m, const QString& text)
{
    auto copy = std::make_shared<MessageRecord>(*m);
    copy->text = text;
    return copy;
}

// The text carries quotes, a newline and non-ASCII characters, so escaping is exercised for pins
// as well as for messages. With no ids the channel still gets its map entry, with no pins in it.
List<PinnedMessageRecord> pins(const QString& channel, std::initializer_list<const char*> ids)
{
    std::vector<PinnedMessageRecord> out;
    for (const char* id : ids) {
        PinnedMessageRecord pin;
        pin.id = QString::fromUtf8(id);
        pin.channelId = channel;
        pin.text = QStringLiteral("pinned «%1» \"quoted\"\n").arg(pin.id);
        pin.avatar = QStringLiteral("data:image/png;base64,PIN");
        pin.timestamp = pin.pinnedAt = 1700000000000;
        out.push_back(pin);
    }
    return makeList(std::move(out));
}

// Counts lists by address, not by channel: two channels holding the same list count once. The
// first filled step of history() gives 4, and 3 once one channel is removed.
std::size_t distinctPinLists(const AppState& s)
{
    std::set<const void*> lists;
    for (const auto& list : *s.pinnedMessages)
        lists.insert(list.get());
    return lists.size();
}

// A sequence of states as the store would see them: each step derives from the previous one and
// keeps the pointers of whatever it does not touch.
std::vector<std::pair<const char*, AppState>> history()
{
    std::vector<std::pair<const char*, AppState>> steps;
    AppState s;
    // Stored by value. Later steps replace the slices of s instead of writing into them, so this
    // copy stays as it is now.
    steps.emplace_back("defaults", s);

    auto withImages = std::make_shared<MessageRecord>(*message(QStringLiteral("m2"), QStringLiteral("c1")));
    withImages->avatar = QStringLiteral("data:image/jpeg;base64,AAAA");
    withImages->reactions = Reactions { { QStringLiteral("🔥"),
        ReactionEntry { QStringLiteral("🔥"), 1, true,
            { ReactionUser { QStringLiteral("u1"), QStringLiteral("Me"), QStringLiteral("data:me") } } } } };
    auto unicode = std::make_shared<MessageRecord>(*message(QStringLiteral("m3"), QStringLiteral("канал")));
    // Mixes two-byte letters, a character outside the BMP, a quote, a backslash, a tab and a
    // slash, so a difference in escaping shows up in the byte comparison.
    unicode->text = QStringLiteral("Привет \"мир\" \\ \t 😀 </script>");
    s.messages = makeList(std::vector<MessagePtr> { message(QStringLiteral("m1"), QStringLiteral("c1")), withImages,
        unicode, message(QStringLiteral("m4"), QStringLiteral("c2")) });
    auto srv = std::make_shared<ServerRecord>(*server(QStringLiteral("s1"), { { "c1", "text" }, { "c2", "voice" } }));
    // The stored form drops this icon because it is a data: address, and drops the banner even
    // though it is an https one.
    srv->icon = QStringLiteral("data:image/png;base64,ICON");
    srv->banner = QStringLiteral("https://banners/s1.png");
    s.servers = makeList(std::vector<ServerPtr> { srv, server(QStringLiteral("s2"), { { "c3", "text" } }) });
    // Keys whose order differs between naive byte order and the order of the written object.
    s.pinnedMessages = makeMap(
        QMap<QString, List<PinnedMessageRecord>> { { QStringLiteral("c1"), pins(QStringLiteral("c1"), { "p1", "p2" }) },
            { QStringLiteral("канал"), pins(QStringLiteral("канал"), { "p3" }) },
            { QStringLiteral("Zeta"), pins(QStringLiteral("Zeta"), {}) },
            { QStringLiteral("é"), pins(QStringLiteral("é"), { "p4" }) } });
    s.recentDms = makeMap(QMap<QString, RecentDmEntry> { { QStringLiteral("u2"),
        RecentDmEntry { QStringLiteral("u2"), QStringLiteral("Two"), QStringLiteral("data:dm"), QStringLiteral("ruby"),
            {}, 5 } } });
    s.drafts = makeMap(QMap<QString, QString> { { QStringLiteral("c1"), QStringLiteral("черновик") } });
    // Too large for 32 bits, so narrowing or an exponent form in the written number would be
    // noticed.
    s.lastRead = makeMap(QMap<QString, qint64> { { QStringLiteral("c1"), 1700000000123 } });
    s.userVolumes = makeMap(QMap<QString, double> { { QStringLiteral("u2"), 0.35 } });
    steps.emplace_back("messages, servers, pins and DMs added", s);

    // A copy of the vector of pointers: only entry 0 gets a new record, the other three stay
    // shared with the previous step.
    auto list = *s.messages;
    list[0] = edited(list[0], QStringLiteral("edited text"));
    s.messages = makeList(list);
    steps.emplace_back("one message edited", s);

    // Index 2 is m3, which leaves m1, m2 and m4.
    list.erase(list.begin() + 2);
    s.messages = makeList(list);
    steps.emplace_back("one message removed", s);

    // Only c1 gets a new list. The lists of the two other remaining channels keep their pointers.
    auto pinMap = *s.pinnedMessages;
    pinMap.insert(QStringLiteral("c1"), pins(QStringLiteral("c1"), { "p1", "p2", "p5" }));
    pinMap.remove(QStringLiteral("é"));
    s.pinnedMessages = makeMap(pinMap);
    steps.emplace_back("pins changed", s);

    // Index 1 is still m2, whose avatar was a data: address already. Its pointer changes while its
    // stored text does not.
    auto avatar = std::make_shared<MessageRecord>(*list[1]);
    avatar->avatar = QStringLiteral("data:image/gif;base64,R0lG");
    list[1] = avatar;
    list.push_back(message(QStringLiteral("m5"), QStringLiteral("c2")));
    s.messages = makeList(list);
    steps.emplace_back("avatar set to a data: address, one message added", s);

    s.language = QStringLiteral("en");
    s.micMuted = true;
    s.audioSettings.micVolume = 55;
    steps.emplace_back("only small fields changed", s);

    s.messages = emptyList<MessagePtr>();
    s.servers = emptyList<ServerPtr>();
    s.pinnedMessages = emptyMap<List<PinnedMessageRecord>>();
    s.recentDms = emptyMap<RecentDmEntry>();
    steps.emplace_back("everything cleared", s);
    return steps;
}

QJsonObject storedStateOf(SqliteKeyValueStorage& storage)
{
    const auto text = storage.get(storedStateKey);
    return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject {};
}

} // namespace

class PersistedWriterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesTheReferenceEncoderAcrossChanges();
    void cacheHoldsOnlyTheLastWrittenRecords();
    void utf8WriteIsStoredAsTheSameText();
    void storeWritesWhatTheReferenceEncoderWrites();
};

// One writer serves all steps, so whatever it kept from earlier states is in play. A new writer
// for each step would only test first encodings.
void PersistedWriterTest::matchesTheReferenceEncoderAcrossChanges()
{
    PersistedWriter writer;
    for (const auto& [step, state] : history()) {
        const QByteArray expected = encodeStoredEntry(state);
        // Twice: the second pass runs entirely from the cache.
        for (int pass = 0; pass < 2; ++pass) {
            const QByteArray actual = writer.encode(state);
            // Parsed comparison first: a failure here means different data, while a failure only
            // on the next line means different key order or formatting.
            QVERIFY2(QJsonDocument::fromJson(actual) == QJsonDocument::fromJson(expected), step);
            QVERIFY2(actual == expected, step);
        }
    }
}

// Records dropped or replaced between steps must leave the cache too. After the edit it has to
// hold 4 messages, not 5, and after the removal 3.
void PersistedWriterTest::cacheHoldsOnlyTheLastWrittenRecords()
{
    PersistedWriter writer;
    for (const auto& [step, state] : history()) {
        writer.encode(state);
        const PersistedWriter::CacheSize size = writer.cacheSize();
        QVERIFY2(size.messages == state.messages->size(), step);
        QVERIFY2(size.servers == state.servers->size(), step);
        QVERIFY2(size.pinLists == distinctPinLists(state), step);
    }
    // The last step cleared every large slice.
    QCOMPARE(writer.cacheSize().messages, std::size_t(0));
}

void PersistedWriterTest::utf8WriteIsStoredAsTheSameText()
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("{\"t\":\"Привет 😀 \\\"x\\\"\"}");
    {
        // The scope ends the storage object before a second connection opens the same file.
        SqliteKeyValueStorage storage(dir.path());
        QVERIFY(storage.setUtf8(QStringLiteral("k"), text.toUtf8()));
        QCOMPARE(storage.get(QStringLiteral("k")), std::optional<QString>(text));
    }
    // Stored as text, not as a blob: the column holds what a QString write would have put there.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
    db.setDatabaseName(SqliteKeyValueStorage::fileName(dir.path()));
    QVERIFY(db.open());
    {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT typeof(value), length(value) FROM kv WHERE key = 'k'")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("text"));
        // SQLite counts characters in text but bytes in a blob. This text has 22 code points, 23
        // UTF-16 units and 31 UTF-8 bytes, hence toUcs4() and not size().
        QCOMPARE(query.value(1).toLongLong(), qint64(text.toUcs4().size()));
    }
    db.close();
    // Qt wants no live query or handle on a connection when it is removed: the query went with its
    // scope, and this assignment lets go of the handle.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
}

void PersistedWriterTest::storeWritesWhatTheReferenceEncoderWrites()
{
    QTemporaryDir dir;
    SqliteKeyValueStorage storage(dir.path());
    AppStore store(&storage);
    const auto steps = history();
    // From the first change on: the defaults alone are no change, so nothing is written for them.
    for (auto it = steps.begin() + 1; it != steps.end(); ++it) {
        const auto& [step, state] = *it;
        store.apply(state);
        store.flush();
        const auto written = storage.get(storedStateKey);
        QVERIFY2(written.has_value(), step);
        // Compared with the store's own state, since that is what it writes, not with the state
        // handed to apply().
        QVERIFY2(written->toUtf8() == encodeStoredEntry(store.state()), step);
    }
    // A check that does not lean on the encoder: the language was set one step before the clearing
    // and must outlast it.
    QCOMPARE(storedStateOf(storage).value(QLatin1String("state")).toObject().value(QLatin1String("language")),
        QJsonValue(QStringLiteral("en")));
}

VEMRA_TEST_GUILESS_MAIN(PersistedWriterTest)
#include "tst_persisted_writer.moc"
