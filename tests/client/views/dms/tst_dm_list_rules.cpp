// Who the DM list shows, in which order, with which presence and which line under the name.

#include "test_main.h"
#include "dm_fixture.h"
#include "views/dms/dm_list_rules.h"

#include <QTest>

// Test columns carry their values as QVariant, which needs AppState as a metatype. The macro
// specialises a Qt template, so it has to stand outside the namespaces.
Q_DECLARE_METATYPE(vemra::client::AppState)

using namespace vemra::client;
using namespace vemra::client::dms;
using namespace vemra::client::testing::dms;

namespace {

// Keeps the order of the entries, so one list comparison checks membership, order and duplicates
// together.
QStringList ids(const std::vector<DmEntry>& entries)
{
    QStringList out;
    for (const DmEntry& e : entries)
        out << e.id;
    return out;
}

// A fixed clock in milliseconds, handed to dmStatusLine, keeps "5 minutes ago" the same on every
// run.
const qint64 kNow = 1'700'000'000'000;
const qint64 kMinute = 60'000;

} // namespace

// Qt Test runs a slot once per row of the table filled by the slot with the same name plus _data.
class DmListRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entriesAndOrder_data()
    {
        QTest::addColumn<AppState>("state");
        QTest::addColumn<QStringList>("order");

        // Bob (100) and Zoe (no conversation) are online, so both stand above Carl (900) and Anna
        // (500). Within each group the later time comes first.
        QTest::newRow("online friends first, then latest conversation, then name")
            << people({ friendOf("f1", "Zoe", true), friendOf("f2", "Anna"), friendOf("f3", "Bob", true) },
                   { recent("f2", "Anna", 500), recent("r1", "Carl", 900), recent("f3", "Bob", 100) })
            << QStringList { "f3", "f1", "r1", "f2" };
        // A friend never written to sorts after every partner with activity, by name among equals.
        QTest::newRow("friend without conversation last")
            << people({ friendOf("f1", "Adam"), friendOf("f2", "Ben") }, { recent("r1", "Zed", 5) })
            << QStringList { "r1", "f1", "f2" };
        // With nobody online and no conversations only the name decides: "Z" has a lower code than
        // "a", which gives Zeta, alpha, beta. A case-insensitive sort would put Zeta last.
        QTest::newRow("names in plain string order: capitals before small letters")
            << people({ friendOf("f1", "beta"), friendOf("f2", "Zeta"), friendOf("f3", "alpha") }, {})
            << QStringList { "f2", "f3", "f1" };
        // The two records differ in name and share the id, so the id must be what joins them.
        QTest::newRow("a recent partner who is a friend is listed once")
            << people({ friendOf("f1", "Anna") }, { recent("f1", "Anna old", 10) }) << QStringList { "f1" };
        QTest::newRow("nobody") << people({}, {}) << QStringList {};
    }
    void entriesAndOrder()
    {
        QFETCH(AppState, state);
        QFETCH(QStringList, order);
        QCOMPARE(ids(dmEntries(state)), order);
    }

    void friendEntryTakesConversationTime()
    {
        const auto entries = dmEntries(people({ friendOf("f1", "Anna") }, { recent("f1", "Anna old", 42) }));
        // QCOMPARE returns from the slot on a mismatch, so entries[0] is read only when there is
        // one entry.
        QCOMPARE(entries.size(), 1u);
        QVERIFY(entries[0].isFriend);
        QCOMPARE(entries[0].lastTs, 42);
        QCOMPARE(entries[0].name, QStringLiteral("Anna")); // the friend record names the friend
    }

    void presence_data()
    {
        QTest::addColumn<AppState>("state");
        QTest::addColumn<QString>("presence");

        // No live entry here, so the friend record alone decides.
        const auto friendOnly = [](bool online, const char* status) {
            return people({ friendOf("p", "P", online, QString::fromLatin1(status)) }, {});
        };
        // The friend's own flag stays false, so a result of "online" or "dnd" can come only from
        // the live entry.
        const auto withLive = [](bool isFriend, const char* status) {
            QMap<QString, UserStatusEntry> st { { QStringLiteral("p"), live(QString::fromLatin1(status)) } };
            return isFriend ? people({ friendOf("p", "P", false) }, {}, st) : people({}, { recent("p", "P", 1) }, st);
        };
        QTest::newRow("friend online, no status") << friendOnly(true, "") << "online";
        QTest::newRow("friend online, dnd") << friendOnly(true, "dnd") << "dnd";
        QTest::newRow("friend online, idle reads online") << friendOnly(true, "idle") << "online";
        QTest::newRow("friend online flag with offline status") << friendOnly(true, "offline") << "offline";
        QTest::newRow("friend not online, dnd status ignored") << friendOnly(false, "dnd") << "offline";
        QTest::newRow("live entry outranks friend record") << withLive(true, "dnd") << "dnd";
        QTest::newRow("live online for offline friend") << withLive(true, "online") << "online";
        QTest::newRow("stranger with live entry") << withLive(false, "offline") << "offline";
        QTest::newRow("stranger with live idle") << withLive(false, "idle") << "online";
        // With neither a friend record nor a live entry the answer is "unknown", not "offline";
        // the status line words the two differently.
        QTest::newRow("stranger without entry") << people({}, { recent("p", "P", 1) }) << "unknown";
    }
    void presence()
    {
        QFETCH(AppState, state);
        QFETCH(QString, presence);
        const auto entries = dmEntries(state);
        QCOMPARE(entries.size(), 1u);
        QCOMPARE(dmPresence(state, entries[0]), presence);
    }

    void statusLine_data()
    {
        QTest::addColumn<AppState>("state");
        QTest::addColumn<QString>("line");

        // Activity and custom text are read as UTF-8 because rows pass Cyrillic, while the status
        // words are plain ASCII.
        const auto friendWith = [](bool online, const char* status, const char* activity, const char* custom,
                                    qint64 lastSeen) {
            FriendProfile f = friendOf("p", "P", online, QString::fromLatin1(status));
            f.activity = QString::fromUtf8(activity);
            f.customStatus = QString::fromUtf8(custom);
            f.lastSeen = lastSeen;
            return people({ f }, {});
        };
        QTest::newRow("dnd wins over activity")
            << friendWith(true, "dnd", "Chess", "busy", 0) << QStringLiteral("не беспокоить");
        // Both texts are set, so this row also fixes that the activity goes before the custom
        // status.
        QTest::newRow("online playing") << friendWith(true, "", "Chess", "busy", 0)
                                        << QStringLiteral("🎮 Играет в Chess");
        QTest::newRow("online custom status") << friendWith(true, "", "", "на обеде", 0)
                                              << QStringLiteral("на обеде");
        QTest::newRow("online plain") << friendWith(true, "", "", "", 0) << QStringLiteral("в сети");
        // kNow minus 300,000 ms reads as five minutes. The activity is set too, and does not show
        // while offline.
        QTest::newRow("offline with last seen")
            << friendWith(false, "", "Chess", "", kNow - 5 * kMinute)
            << QStringLiteral("не в сети · был(а) в сети 5 минут назад");
        // A last-seen time of 0 means none is known, so the second half of the line is dropped.
        QTest::newRow("offline never seen") << friendWith(false, "", "", "", 0) << QStringLiteral("не в сети");

        // The live entry's activity is the newer one.
        AppState liveActivity = friendWith(true, "", "Chess", "", 0);
        // The friend record still says Chess, so "Go" can come only from the live entry.
        liveActivity.userStatuses = makeMap(QMap<QString, UserStatusEntry> {
            { QStringLiteral("p"), live(QStringLiteral("online"), QStringLiteral("Go")) } });
        QTest::newRow("live activity") << liveActivity << QStringLiteral("🎮 Играет в Go");
        // A live entry without a last-seen time keeps the friend record's.
        AppState liveOffline = friendWith(true, "", "", "", kNow - 3 * kMinute);
        // live() leaves lastSeen at 0, which must not overwrite the record's time. Three minutes
        // also takes another Russian plural form than five.
        liveOffline.userStatuses = makeMap(
            QMap<QString, UserStatusEntry> { { QStringLiteral("p"), live(QStringLiteral("offline")) } });
        QTest::newRow("live offline keeps record's last seen")
            << liveOffline << QStringLiteral("не в сети · был(а) в сети 3 минуты назад");

        QTest::newRow("stranger without presence")
            << people({}, { recent("p", "P", 1) }) << QStringLiteral("не в друзьях");
        // Once a live entry gives a presence, a stranger gets the same kind of line as a friend,
        // here the custom status.
        QTest::newRow("stranger online")
            << people({}, { recent("p", "P", 1) },
                   { { QStringLiteral("p"), live(QStringLiteral("online"), {}, QStringLiteral("тут")) } })
            << QStringLiteral("тут");

        AppState english = friendWith(false, "", "", "", kNow - 5 * kMinute);
        // The language is read from the state; the rows above leave it unset and expect Russian.
        english.language = QStringLiteral("en");
        QTest::newRow("english offline") << english << QStringLiteral("offline · last seen 5 minutes ago");
        AppState englishStranger = people({}, { recent("p", "P", 1) });
        englishStranger.language = QStringLiteral("en");
        QTest::newRow("english stranger") << englishStranger << QStringLiteral("not a friend");
    }
    void statusLine()
    {
        QFETCH(AppState, state);
        QFETCH(QString, line);
        const auto entries = dmEntries(state);
        QCOMPARE(entries.size(), 1u);
        // The presence is worked out first and passed in, from the same state that gave the entry,
        // so a wrong presence fails these rows too.
        QCOMPARE(dmStatusLine(state, entries[0], dmPresence(state, entries[0]), kNow), line);
    }
};

VEMRA_TEST_GUILESS_MAIN(DmListRulesTest)
#include "tst_dm_list_rules.moc"
