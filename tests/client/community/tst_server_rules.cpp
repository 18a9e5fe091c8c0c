/*
 * Checks the client's rules for servers, channels, folders and chat wallpapers as plain function
 * calls, without a window, a store or a service. The state rules take an AppState and return a new
 * one, so a test chains steps by assigning the result back, or keeps before and after side by
 * side. Lists in the state are shared slices: where a rule has nothing to change, the tests expect
 * the very same slice back, not an equal copy. The wallpaper part goes from stored text to an
 * emoji list and back, then from a server id and a list to glyph positions.
 */
#include "community/server_edits.h"
#include "community/server_folders.h"
#include "community/wallpaper.h"
#include "state/transitions.h"
#include "state_fixtures.h"
#include "test_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;

namespace {

// The name is built from the id, so folder "A" is called "Папка A". The id list is taken by value
// and moved into the record.
ServerFolder folder(const QString& id, QStringList serverIds, bool collapsed = false)
{
    ServerFolder f;
    f.id = id;
    f.name = QStringLiteral("Папка ") + id;
    f.collapsed = collapsed;
    f.serverIds = std::move(serverIds);
    return f;
}

// Servers s1…s3, folder A holds s1 and s2, folder B holds s3.
AppState groupedState()
{
    AppState state;
    state.servers = servers({ server("s1"), server("s2"), server("s3") });
    state.serverFolders = makeList(std::vector<ServerFolder> { folder("A", { "s1", "s2" }), folder("B", { "s3" }) });
    return state;
}

// "A:s1,s2 B:s3" — the folders in order with their servers.
QString describeFolders(const AppState& state)
{
    QStringList parts;
    // The slice is dereferenced without a check, so the state must have its folders set, as
    // groupedState does. A folder without servers still prints its head: an empty B gives "B:".
    for (const ServerFolder& f : *state.serverFolders)
        parts << f.id + QLatin1Char(':') + f.serverIds.join(QLatin1Char(','));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// The pure rules of servers, channels and folders.
class TestServerRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newChannelNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("spaces, capitals, inner space") << "  Общий Чат  "
                                                       << "общий-чат";
        // Four white-space characters in a row, space, tab, newline and space, become a single
        // dash rather than four.
        QTest::newRow("a run of mixed white space is one dash") << "a \t\n b"
                                                                << "a-b";
        QTest::newRow("already normal") << "general"
                                        << "general";
        // Nothing is left after trimming, and no dash or default name takes its place.
        QTest::newRow("blank stays empty") << "   "
                                           << "";
    }
    void newChannelNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(normaliseChannelName(typed), sent);
    }

    void moveServerToFolder_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<bool>("byMenu"); // the menu's choice rather than a plain move
        QTest::addColumn<QString>("expected");
        QTest::newRow("into another folder leaves the first") << "s1"
                                                              << "B" << false << "A:s2 B:s3,s1";
        // An empty folder id means "no folder". s3 leaves B, and B stays in the list with no
        // servers.
        QTest::newRow("out of every folder") << "s3"
                                             << "" << false << "A:s1,s2 B:";
        // A plain move to the holding folder changes nothing, not even the order inside it. The
        // menu row below makes the same choice and gets the opposite result, because there it acts
        // as a toggle.
        QTest::newRow("into its own folder: stays, no duplicate") << "s1"
                                                                  << "A" << false << "A:s1,s2 B:s3";
        QTest::newRow("menu: choosing the holding folder takes it out") << "s1"
                                                                        << "A" << true << "A:s2 B:s3";
        QTest::newRow("menu: choosing another moves it") << "s2"
                                                         << "B" << true << "A:s1 B:s3,s2";
        // Leaving the old folder does not depend on finding the new one: s3 is taken out of B, and
        // no folder Z is created for it.
        QTest::newRow("an unknown folder only takes it out") << "s3"
                                                             << "Z" << false << "A:s1,s2 B:";
    }
    void moveServerToFolder()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, folderId);
        QFETCH(bool, byMenu);
        QFETCH(QString, expected);
        const AppState before = groupedState();
        // The free function needs its full namespace here. Inside the class the plain name finds
        // the test slot moveServerToFolder, which takes no arguments.
        const AppState after = byMenu ? chooseFolderForServer(before, serverId, folderId)
                                      : vemra::client::moveServerToFolder(before, serverId, folderId);
        QCOMPARE(describeFolders(after), expected);
        // Of the rows above, the move of s1 into its own folder A is the one that gets here.
        // Comparing the slices themselves catches a needless copy that equal text would hide.
        if (expected == describeFolders(before))
            QVERIFY(after.serverFolders == before.serverFolders); // nothing changed: the same slice
    }

    void folderLifecycle()
    {
        AppState state = groupedState();
        // A new folder goes to the end of the list, so back() is C in the checks that follow. The
        // spaces around the typed name are cut.
        state = addFolder(state, QStringLiteral("C"), QStringLiteral("  Игры  "));
        QCOMPARE(state.serverFolders->back().name, QStringLiteral("Игры"));
        QVERIFY(!state.serverFolders->back().collapsed);
        QVERIFY(state.serverFolders->back().serverIds.isEmpty());
        // The state with D is read and dropped. The variable still holds A, B and C, which is why
        // back() is C again in the rename below.
        QCOMPARE(addFolder(state, QStringLiteral("D"), QStringLiteral("   ")).serverFolders->back().name,
            QStringLiteral("Новая папка"));

        state = renameFolder(state, QStringLiteral("C"), QStringLiteral(" Работа "));
        QCOMPARE(state.serverFolders->back().name, QStringLiteral("Работа"));
        // A blank name is refused when renaming and the old slice comes back, whereas adding a
        // folder with a blank name falls back to a default.
        const AppState blankRename = renameFolder(state, QStringLiteral("C"), QStringLiteral("  "));
        QVERIFY(blankRename.serverFolders == state.serverFolders);

        state = toggleFolderCollapsed(state, QStringLiteral("A"));
        QVERIFY(state.serverFolders->front().collapsed);
        state = toggleFolderCollapsed(state, QStringLiteral("A"));
        QVERIFY(!state.serverFolders->front().collapsed);

        // Deleting a folder lets its servers go back to no folder; the servers themselves stay.
        state = deleteFolder(state, QStringLiteral("A"));
        QCOMPARE(describeFolders(state), QStringLiteral("B:s3 C:"));
        // A server that is in no folder gives an empty id.
        QCOMPARE(folderOf(state, QStringLiteral("s1")), QString());
        QCOMPARE(state.servers->size(), 3u);
    }

    void newFolderIds()
    {
        // The fixed seed makes the run repeatable. The generator is passed on and advances with
        // each call.
        QRandomGenerator random(7);
        const QString id = newFolderId(1700000000123, random);
        QVERIFY2(QRegularExpression(QStringLiteral("^folder_1700000000123_[0-9a-z]{5}$")).match(id).hasMatch(),
            qPrintable(id));
        // The same millisecond is used twice, so the two ids can differ just by the five random
        // characters at the end.
        QVERIFY(newFolderId(1700000000123, random) != id);
    }

    void pruning()
    {
        AppState state = groupedState();
        QVERIFY(pruneFolders(state).serverFolders == state.serverFolders); // nothing to drop: same slice

        // s3 and s1 are deleted: B becomes empty and stays (hidden in the rail, not removed).
        state = removeServer(state, QStringLiteral("s3"));
        // Removing a server also takes its id out of the folder that held it, with no separate
        // call to pruneFolders.
        state = removeServer(state, QStringLiteral("s1"));
        QCOMPARE(describeFolders(state), QStringLiteral("A:s2 B:"));

        // A refresh that no longer lists s2 prunes it too.
        state = applyServerList(state, servers({ server("s4") }), false);
        // s4 is new and belongs to no folder, so it does not show up here. Both folders outlive
        // their last server.
        QCOMPARE(describeFolders(state), QStringLiteral("A: B:"));
    }

    void serverEdits()
    {
        AppState state = groupedState();
        // The icon is left unset in this edit, to see that a field without a value does not wipe
        // what the server has.
        ServerEdit edit;
        edit.name = QStringLiteral("Новое имя");
        edit.description = QStringLiteral("о нас");
        edit.isPublic = true;
        const AppState next = applyServerEdit(state, QStringLiteral("s2"), edit);
        const ServerPtr edited = findServer(next, QStringLiteral("s2"));
        QCOMPARE(edited->name, QStringLiteral("Новое имя"));
        QCOMPARE(edited->description, QStringLiteral("о нас"));
        QVERIFY(edited->isPublic);
        QCOMPARE(edited->icon, QString()); // not supplied: kept
        // The untouched server is the same object in both states, so an edit replaces one entry
        // and shares the others.
        QVERIFY(findServer(next, QStringLiteral("s1")) == findServer(state, QStringLiteral("s1")));
        // An id that is not in the list changes nothing and gives back the same slice.
        QVERIFY(applyServerEdit(state, QStringLiteral("nope"), edit).servers == state.servers);
    }

    void channelEdits()
    {
        AppState state;
        state.servers = servers({ server("s1", { { "c1", "text" }, { "f1", "forum" } }) });
        ChannelRecord added;
        added.id = QStringLiteral("c2");
        added.name = QStringLiteral("голос");
        added.type = QStringLiteral("voice");
        state = appendChannel(state, QStringLiteral("s1"), added);
        QCOMPARE(findServer(state, QStringLiteral("s1"))->channels->back().id, QStringLiteral("c2"));
        // The second append carries the id c2 again. It must not add a second entry.
        QVERIFY(appendChannel(state, QStringLiteral("s1"), added).servers == state.servers); // held: no copy

        // This rename takes the name as given: "Big Room" keeps its capitals and its space, unlike
        // a new channel's name, which would become "big-room".
        state = renameChannelLocally(state, QStringLiteral("s1"), QStringLiteral("c1"), QStringLiteral("Big Room"));
        QCOMPARE(findServer(state, QStringLiteral("s1"))->findChannel(QStringLiteral("c1"))->name,
            QStringLiteral("Big Room"));

        // The permissions answer: write/speak always taken, the rest only where the answer has them.
        ChannelRecord forum = *findServer(state, QStringLiteral("s1"))->findChannel(QStringLiteral("f1"));
        // The value before any answer arrives is "member", so the "owner" seen later must come
        // from the answer.
        QCOMPARE(forum.createPostsRole, QStringLiteral("member"));
        // The slow mode is set first, so that there is a value to lose if the answer below, which
        // does not mention it, were applied as a whole.
        state = setChannelSlowmodeLocally(state, QStringLiteral("s1"), QStringLiteral("f1"), 30);
        state = applyChannelPerms(state, QStringLiteral("s1"), QStringLiteral("f1"),
            { { "write_role", "moderator" }, { "create_posts_role", "owner" } });
        // The record was copied out of the old state, so it has to be read again from the new one.
        forum = *findServer(state, QStringLiteral("s1"))->findChannel(QStringLiteral("f1"));
        QCOMPARE(forum.writeRole, QStringLiteral("moderator"));
        // The answer has no speak_role, and the field ends up empty: for write and speak a missing
        // value counts as an empty one.
        QCOMPARE(forum.speakRole, QString());
        QCOMPARE(forum.createPostsRole, QStringLiteral("owner"));
        QCOMPARE(forum.slowmode, 30); // absent from the answer: kept
    }

    void invitationLeavesTheInbox()
    {
        AppState state;
        // Invitations stay raw JSON objects in the state and are matched by their "id" value.
        state.serverInvites = makeList(std::vector<QJsonObject> { { { "id", "i1" } }, { { "id", "i2" } } });
        state = removeServerInvite(state, QStringLiteral("i1"));
        QCOMPARE(state.serverInvites->size(), 1u);
        QCOMPARE(state.serverInvites->front().value("id").toString(), QStringLiteral("i2"));
        QVERIFY(removeServerInvite(state, QStringLiteral("i9")).serverInvites == state.serverInvites);
    }

    void wallpaperParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("emojis");
        QTest::newRow("empty") << "" << QStringList {};
        QTest::newRow("not JSON") << "🎮" << QStringList {};
        QTest::newRow("not an object") << R"(["🎮"])" << QStringList {};
        // The key is "emoji", not "emojis", so the object counts as having no list.
        QTest::newRow("no emojis") << R"({"emoji":["🎮"]})" << QStringList {};
        QTest::newRow("empty emojis") << R"({"emojis":[]})" << QStringList {};
        QTest::newRow("two") << R"({"emojis":["🎲","🏆"]})" << QStringList { "🎲", "🏆" };
        QTest::newRow("only the first six")
            << R"({"emojis":["1","2","3","4","5","6","7"]})" << QStringList { "1", "2", "3", "4", "5", "6" };
        // The number 7 is kept as the text "7" rather than skipped.
        QTest::newRow("entries turned into text") << R"({"emojis":[7,"⭐"]})" << QStringList { "7", "⭐" };
    }
    void wallpaperParsing()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, emojis);
        QCOMPARE(parseWallpaper(text), emojis);
    }

    void wallpaperWritingKeepsSix()
    {
        // No emojis give an empty text, not an object with an empty list.
        QCOMPARE(wallpaperText({}), QString());
        const QString seven = wallpaperText({ "a", "b", "c", "d", "e", "f", "g" });
        QCOMPARE(parseWallpaper(seven), (QStringList { "a", "b", "c", "d", "e", "f" }));
        // Parsing cuts at six by itself, so the raw text is compared too: it shows that the
        // seventh entry is already dropped when writing.
        QCOMPARE(seven, QStringLiteral(R"({"emojis":["a","b","c","d","e","f"]})"));
    }

    void wallpaperEditorClicks_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QStringList>("after");
        // An empty pattern is edited as if it held the default ⚡ 🎮 💜, so clicking ⚡ leaves the
        // other two.
        QTest::newRow("empty pattern, a default one clicked: removed") << ""
                                                                       << "⚡" << QStringList { "🎮", "💜" };
        QTest::newRow("empty pattern, another appended") << ""
                                                         << "🔥" << QStringList { "⚡", "🎮", "💜", "🔥" };
        // The editor holds at most four: adding "5" to 1, 2, 3, 4 pushes out "1". The stored text
        // allows six.
        QTest::newRow("four held: the first is dropped")
            << wallpaperText({ "1", "2", "3", "4" }) << "5" << QStringList { "2", "3", "4", "5" };
        QTest::newRow("the last one removed: empty pattern") << wallpaperText({ "🎲" }) << "🎲" << QStringList {};
    }
    void wallpaperEditorClicks()
    {
        QFETCH(QString, before);
        QFETCH(QString, clicked);
        QFETCH(QStringList, after);
        QCOMPARE(parseWallpaper(toggleWallpaperEmoji(before, clicked)), after);
    }

    void wallpaperPresetsAndPalette()
    {
        QCOMPARE(wallpaperPresets().size(), 5u);
        QCOMPARE(wallpaperPalette().size(), 39);
        const WallpaperPreset& space = wallpaperPresets().front();
        QCOMPARE(parseWallpaper(presetWallpaper(space)), (QStringList { "🪐", "⭐", "🌙", "🚀" }));
        QVERIFY(wallpaperIsPreset(presetWallpaper(space), space));
        // The first four emojis match the preset, but the fifth makes it a different pattern; a
        // matching start is not enough.
        QVERIFY(!wallpaperIsPreset(wallpaperText({ "🪐", "⭐", "🌙", "🚀", "🌠" }), space));
    }

    // The published vectors of FNV-1a (32 bit) and mulberry32, and the first glyph for a fixed id.
    void wallpaperLayoutIsDeterministic()
    {
        QCOMPARE(wallpaperSeed(QStringLiteral("abc")), 0x1a47e90bu);
        // With no characters to hash, the result is the starting value of FNV-1a.
        QCOMPARE(wallpaperSeed(QString()), 2166136261u);
        const QStringList emojis { "🎲", "🏆" };
        const auto glyphs = wallpaperLayout(QStringLiteral("srv_1"), emojis, wallpaperChatGlyphs);
        QCOMPARE(glyphs.size(), 26u);
        // Positions are compared to three decimals: 91452 stands for 91.452 percent. Taking the
        // random numbers in another order would change these values and move the patterns people
        // already see.
        QCOMPARE(qRound(glyphs[0].leftPercent * 1000), 91452);
        QCOMPARE(qRound(glyphs[0].topPercent * 1000), 7788);
        QCOMPARE(qRound(glyphs[0].sizePx * 1000), 13682);
        QCOMPARE(qRound(glyphs[0].rotationDeg * 1000), -8264);
        QCOMPARE(qRound(glyphs[0].opacity * 1000), 493);
        // The emojis are dealt out in turn, so with two of them glyph 2 has the first one again.
        QCOMPARE(glyphs[0].emoji, QStringLiteral("🎲"));
        QCOMPARE(glyphs[1].emoji, QStringLiteral("🏆"));
        QCOMPARE(glyphs[2].emoji, QStringLiteral("🎲"));
        // The same id gives the same pattern every time; another id another one; the preview's 18
        // are the chat's first 18.
        QVERIFY(wallpaperLayout(QStringLiteral("srv_1"), emojis, wallpaperChatGlyphs) == glyphs);
        QVERIFY(wallpaperLayout(QStringLiteral("srv_2"), emojis, wallpaperChatGlyphs) != glyphs);
        const auto preview = wallpaperLayout(QStringLiteral("srv_1"), emojis, wallpaperPreviewGlyphs);
        // This form of std::equal reads as many glyphs from the second range as the preview has,
        // so the chat layout must not be the shorter one.
        QVERIFY(std::equal(preview.begin(), preview.end(), glyphs.begin()));
        for (const WallpaperGlyph& g : glyphs) {
            // The lower bounds are included and the upper ones are not.
            QVERIFY(g.leftPercent >= 0 && g.leftPercent < 100);
            QVERIFY(g.sizePx >= 13 && g.sizePx < 39);
            QVERIFY(g.rotationDeg >= -30 && g.rotationDeg < 30);
        }
        QVERIFY(wallpaperLayout(QStringLiteral("srv_1"), {}, wallpaperChatGlyphs).empty());
    }
};

// The main without a GUI is enough here. The moc include has to follow the class, because Q_OBJECT
// is used in a .cpp file.
VEMRA_TEST_GUILESS_MAIN(TestServerRules)
#include "tst_server_rules.moc"
