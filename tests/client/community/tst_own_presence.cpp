// The own presence rules: the line under the own name, the user record after a profile update,
// and the foreground-game lookup through the host bridge.

#include "community/activity_probe.h"
#include "community/own_presence.h"
#include "test_main.h"

#include <QJsonObject>
#include <QTest>
#include <host_bridge.h>

using namespace vemra::client;
using vemra::host::HostBridge;
using vemra::host::HostReply;

// The foregroundGame table keeps HostReply values in a test column, and QTest stores columns
// through the Qt meta-type system, so the type has to be declared there. The macro specialises a
// Qt template and therefore stands at global scope, before the class that uses the column.
Q_DECLARE_METATYPE(vemra::host::HostReply)

class TestOwnPresence : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix an order of precedence: a custom status first, then a game unless the status is
    // offline, then the word for the status itself. The language picks the wording of the last
    // two, while the custom text is only put between guillemets.
    void ownStatusLine_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("customStatus");
        QTest::addColumn<QString>("line");
        // The custom status wins over everything, also over a game and in the invisible mode.
        QTest::newRow("custom over game") << "ru"
                                          << "online"
                                          << "CS2"
                                          << "в отпуске"
                                          << "«в отпуске»";
        QTest::newRow("custom while invisible") << "en"
                                                << "offline"
                                                << "CS2"
                                                << "away"
                                                << "«away»";
        QTest::newRow("game online") << "ru"
                                     << "online"
                                     << "Dota 2"
                                     << ""
                                     << "🎮 Играет в Dota 2";
        // "Do not disturb" still counts as visible, so the game replaces the status word. Compare
        // the "dnd en" row, where the same status without a game gives "Do Not Disturb".
        QTest::newRow("game dnd") << "en"
                                  << "dnd"
                                  << "Dota 2"
                                  << ""
                                  << "🎮 Playing Dota 2";
        // Invisible: the game is not shown, the offline word is.
        QTest::newRow("game while invisible") << "ru"
                                              << "offline"
                                              << "Dota 2"
                                              << ""
                                              << "не в сети";
        QTest::newRow("online") << "ru"
                                << "online"
                                << ""
                                << ""
                                << "в сети";
        QTest::newRow("dnd") << "ru"
                             << "dnd"
                             << ""
                             << ""
                             << "не беспокоить";
        QTest::newRow("offline en") << "en"
                                    << "offline"
                                    << ""
                                    << ""
                                    << "Offline";
        QTest::newRow("dnd en") << "en"
                                << "dnd"
                                << ""
                                << ""
                                << "Do Not Disturb";
        QTest::newRow("online en") << "en"
                                   << "online"
                                   << ""
                                   << ""
                                   << "Online";
    }
    void ownStatusLine()
    {
        QFETCH(QString, language);
        QFETCH(QString, status);
        QFETCH(QString, activity);
        QFETCH(QString, customStatus);
        // The slot has the same name as the function under test. Without the namespace the call
        // would find the member, which takes no arguments, and would not compile.
        QTEST(vemra::client::ownStatusLine(language, status, activity, customStatus), "line");
    }

    // Setting online on a fresh state must leave the status equal to the default one, so a changed
    // default shows up here too.
    void statusTransitionsKeepTheStateWhenNothingChanges()
    {
        AppState state;
        QCOMPARE(setMyStatus(state, "online").myStatus, state.myStatus);
        const AppState dnd = setMyStatus(state, "dnd");
        QCOMPARE(dnd.myStatus, QStringLiteral("dnd"));
        // Both calls start from the same const dnd state, so the activity comes back in a new
        // value. The pair shows that giving a game changes the activity and leaves the status at
        // dnd.
        QCOMPARE(setMyActivity(dnd, "CS2").myActivity, QStringLiteral("CS2"));
        QCOMPARE(setMyActivity(dnd, "CS2").myStatus, QStringLiteral("dnd"));
    }

    // The columns hold what the merged user must look like. The avatar has no column, because its
    // exact value is not compared, only that there is one.
    void profileReply_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatarFrame");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("callsDisabled");
        QTest::addColumn<QString>("friendRequestsPolicy");
        QTest::addColumn<QString>("callPolicy");

        // The name, frame, banner and both policies differ from those of the old user in
        // profileReply(), so a field left at its old value fails the row. Only callsDisabled is
        // true on both sides, and the bare row below covers it.
        const QJsonObject full { { "id", "u1" }, { "nickname", "Новое" }, { "avatar", "data:image/png;base64,AA==" },
            { "avatarFrame", "neon" }, { "banner", "data:image/png;base64,BB==" }, { "callsDisabled", true },
            { "friendRequestsPolicy", "friends_of_friends" }, { "callPolicy", "nobody" } };
        QTest::newRow("everything given") << full << "Новое"
                                          << "neon"
                                          << "data:image/png;base64,BB==" << true << "friends_of_friends"
                                          << "nobody";
        // Frame and banner go empty when absent; the policies fall back to the old values.
        const QJsonObject bare { { "id", "u1" }, { "nickname", "Голое" } };
        // The old user has callsDisabled set to true and the reply does not mention it, yet false
        // is expected. A missing flag is thus read as false and not kept, unlike the two policies.
        QTest::newRow("policies absent keep the old ones") << bare << "Голое"
                                                           << ""
                                                           << "" << false << "friends"
                                                           << "friends_of_friends";
    }
    // Merges the row's reply into one fixed old user. Each old field has a value of its own, so
    // the result shows whether it came from the reply, from the old user or from a default.
    void profileReply()
    {
        QFETCH(QJsonObject, reply);
        CurrentUser old;
        old.id = "u1";
        old.name = "Старое";
        old.avatarFrame = "gold";
        old.banner = "data:image/png;base64,CC==";
        old.callsDisabled = true;
        old.friendRequestsPolicy = "friends";
        old.callPolicy = "friends_of_friends";
        old.badge = "partner";

        const CurrentUser user = profileReplyUser(old, reply);
        QCOMPARE(user.id, QStringLiteral("u1"));
        QTEST(user.name, "name");
        QTEST(user.avatarFrame, "avatarFrame");
        QTEST(user.banner, "banner");
        QTEST(user.callsDisabled, "callsDisabled");
        QTEST(user.friendRequestsPolicy, "friendRequestsPolicy");
        QTEST(user.callPolicy, "callPolicy");
        // The badge comes only from badge changes; a user without a picture gets the generated one.
        QCOMPARE(user.badge, QStringLiteral("partner"));
        QVERIFY(!user.avatar.isEmpty());
    }

    // The last step of the policy fallback: the reply is asked first, then the old user, and with
    // both silent the result is "everyone". The reply has no id either, so the id must come from
    // the old user.
    void policiesWithoutOldValuesAreEveryone()
    {
        CurrentUser old;
        old.id = "u1";
        // Cleared by hand so that the test does not depend on the values a new CurrentUser starts
        // with.
        old.friendRequestsPolicy.clear();
        old.callPolicy.clear();
        const CurrentUser user = profileReplyUser(old, QJsonObject { { "nickname", "x" } });
        QCOMPARE(user.id, QStringLiteral("u1"));
        QCOMPARE(user.friendRequestsPolicy, QStringLiteral("everyone"));
        QCOMPARE(user.callPolicy, QStringLiteral("everyone"));
    }

    // The lookup ignores case and drops one final ".exe" before it compares whole names. "Cs2.EXE"
    // becomes "cs2" and gives "CS2", while "cs2.exe.exe" still ends in ".exe" after the cut and
    // gives an empty title.
    void gameTable_data()
    {
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("title");
        QTest::newRow("cs2") << "cs2"
                             << "CS2";
        QTest::newRow("CS2 capitals") << "CS2"
                                      << "CS2";
        QTest::newRow("cs2.exe") << "cs2.exe"
                                 << "CS2";
        QTest::newRow("Cs2.EXE") << "Cs2.EXE"
                                 << "CS2";
        QTest::newRow("name with blanks") << "League of Legends"
                                          << "League of Legends";
        // The process name and the title need not resemble each other, so the title has to come
        // from the table and cannot be derived from the file name.
        QTest::newRow("long executable") << "FortniteClient-Win64-Shipping.exe"
                                         << "Fortnite";
        QTest::newRow("steam") << "steam"
                               << "Steam";
        QTest::newRow("last row") << "rainbow six siege.exe"
                                  << "Rainbow Six Siege";
        // Only one final ".exe" goes; anything else is unknown.
        QTest::newRow("exe twice") << "cs2.exe.exe"
                                   << "";
        QTest::newRow("unknown") << "notepad"
                                 << "";
        // A part of a known name is not enough: "cs" must not find "cs2".
        QTest::newRow("prefix of a known name") << "cs"
                                                << "";
        // Blanks around the name are not trimmed, although blanks inside it are allowed, as in
        // "League of Legends".
        QTest::newRow("blank around") << " cs2 "
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void gameTable()
    {
        QFETCH(QString, process);
        QTEST(gameTitleForProcess(process), "title");
    }

    // A known game is the only case with a title. Every other outcome, a failed command included,
    // ends in an empty string, so a caller needs no separate error path.
    void foregroundGame_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<HostReply>("reply");
        QTest::addColumn<QString>("title");
        QTest::newRow("known game") << true << HostReply::result(QStringLiteral("Dota2.exe")) << "Dota 2";
        QTest::newRow("other program") << true << HostReply::result(QStringLiteral("code")) << "";
        QTest::newRow("no answer") << true << HostReply::result() << "";
        // The number must not be converted to the text "42" and looked up; a reply that is not a
        // string counts as no game.
        QTest::newRow("not a text") << true << HostReply::result(42) << "";
        QTest::newRow("command failed") << true << HostReply::failure("powershell missing") << "";
        // The reply here only fills the column, since no command is registered that could return
        // it.
        QTest::newRow("host without the command") << false << HostReply::result() << "";
    }
    void foregroundGame()
    {
        QFETCH(bool, registered);
        QFETCH(HostReply, reply);
        // A new bridge for each row, so a command registered for one row cannot answer in the next
        // one.
        HostBridge bridge;
        int calls = 0;
        if (registered) {
            // The handler captures the locals by reference. That works because
            // foregroundGameTitle() returns its result directly, while bridge, reply and calls are
            // all still in scope.
            bridge.addCommand("detect_foreground_game", {}, [&](const QJsonObject&) {
                ++calls;
                return reply;
            });
        }
        QTEST(foregroundGameTitle(HostApi(&bridge)), "title");
        // The host is asked exactly once when the command exists, also when the reply is a failure
        // or of the wrong type, so there is no second try. Without the command the counter stays
        // at 0.
        QCOMPARE(calls, registered ? 1 : 0);
        // Outside the desktop host nothing is asked.
        QCOMPARE(foregroundGameTitle(HostApi()), QString());
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output is included after it, at the very
// end. Without that include the slots could not be found and linking would fail.
VEMRA_TEST_GUILESS_MAIN(TestOwnPresence)
#include "tst_own_presence.moc"
