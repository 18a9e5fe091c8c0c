/*
 * Runs table-driven Qt Test checks on the composer's logic: emoji set and search, "@" and "#"
 * suggestions, text limits, typing notices, drafts and GIF answers. Slots whose names end in _data
 * build rows, and Qt Test runs the slot of the same base name once per row, reading columns by
 * name through QFETCH. A column's name and type must therefore agree in both halves. Suggestion
 * tests share the chat state built below, which a test may alter before asking for candidates.
 * Expected labels and messages are literal Russian text, so a wording change in the code under
 * test has to be repeated here.
 */
#include "test_main.h"
#include "state_fixtures.h"
#include "i18n/translate.h"
#include "state/transitions.h"
#include "views/composer/composer_logic.h"
#include "views/composer/emoji_set.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::composer;
using namespace vemra::client::testing;

namespace {

// An empty nick, the default, leaves the plain name as the one to be suggested; "Bobby" is the one
// nick in the base fixture.
MemberRecord member(const QString& id, const QString& name, const QString& nick = {})
{
    MemberRecord m;
    m.id = id;
    m.name = name;
    m.serverNick = nick;
    return m;
}

// Server s1 with channels general, random, voice-room, news and members Alice, Bob (nick
// "Bobby"), Alina, Albert, Alexey, Alfred, Alla, Carl; the current user u1 ("Me") is not a member.
AppState chatState()
{
    AppState s;
    auto srv = std::make_shared<ServerRecord>();
    srv->id = QStringLiteral("s1");
    std::vector<ChannelRecord> channels;
    // Ids get an "id-" prefix so that they differ from the names; a lookup that mixed up the two
    // would not pass unnoticed.
    for (const char* name : { "general", "random", "voice-room", "news" }) {
        ChannelRecord c;
        c.id = QStringLiteral("id-") + QLatin1String(name);
        c.name = QLatin1String(name);
        channels.push_back(c);
    }
    srv->channels = makeList(std::move(channels));
    s.servers = servers({ srv });
    // This id selects the entry of serverMembers used for suggestions, so it has to equal the map
    // key below. Clearing it is how the suggestion tests switch to a direct message.
    s.activeServerId = QStringLiteral("s1");
    s.currentUser = user(QStringLiteral("u1"));
    // The order of the rows matters: it isn't alphabetical, and the expected lists repeat it.
    // Seven of the names contain an "l", one more than a suggestion list may hold.
    s.serverMembers = makeMap(QMap<QString, List<MemberRecord>> { { QStringLiteral("s1"),
        makeList(std::vector<MemberRecord> { member("m1", "Alice"), member("m2", "Bob", "Bobby"), member("m3", "Alina"),
            member("m4", "Albert"), member("m5", "Alexey"), member("m6", "Alfred"), member("m7", "Alla"),
            member("m8", "Carl") }) } });
    return s;
}

// Flattens candidates to the text they show, keeping their order, so one QCOMPARE checks content,
// order and length together.
QStringList names(const std::vector<SuggestionCandidate>& list)
{
    QStringList out;
    for (const SuggestionCandidate& c : list)
        out << c.name;
    return out;
}

// Kept outside the test class: moc skips a class body holding a raw string with a double slash.
const QByteArray kNumericIdGif
    = R"({"gifs":[{"id":7,"title":"","preview":"http://127.0.0.1/p.gif","url":"http://127.0.0.1/g.gif"}]})";

// Keeps the order of the categories, so comparing the result also catches a reordered or dropped
// category.
QStringList categoryIds(const std::vector<emoji::EmojiCategory>& list)
{
    QStringList out;
    for (const emoji::EmojiCategory& c : list)
        out << c.id;
    return out;
}

} // namespace

class ComposerLogicTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emojiSetShape()
    {
        const auto& set = emoji::categories();
        // These lists are parallel: index i in each describes the same category. Adding or moving
        // a category means editing all of them.
        const QStringList ids { "smileys", "gestures", "hearts", "symbols", "animals", "food", "activity", "objects" };
        // The Russian name is also the lookup key for the English one, so renaming a category here
        // goes together with its phrase dictionary entry.
        const QStringList ru { "Смайлы", "Жесты", "Сердца", "Символы", "Животные", "Еда", "Активности", "Объекты" };
        const QStringList en { "Smileys", "Gestures", "Hearts", "Symbols", "Animals", "Food", "Activities", "Objects" };
        // The counts add up to 288, the total checked below and expected again by the empty
        // search. Adding one emoji changes three numbers in this test class.
        const QList<int> counts { 74, 21, 33, 42, 30, 31, 28, 29 };
        const QStringList firstEmoji { "😀", "👍", "❤️", "✅", "🐶", "🍎", "⚽", "📱" };
        // Comes first because a failed QCOMPARE leaves the slot: past this point the set has
        // exactly eight categories, and indexing the other lists with i stays in range.
        QCOMPARE(categoryIds(set), ids);
        // Declared outside the loop, so an emoji may not appear twice even in two different
        // categories.
        QSet<QString> seen;
        int total = 0;
        for (int i = 0; i < int(set.size()); ++i) {
            const emoji::EmojiCategory& c = set[std::size_t(i)];
            QCOMPARE(c.name, ru[i]);
            // The English name comes from the phrase dictionary, not from this table.
            QCOMPARE(i18n::translatePhrase(QStringLiteral("en"), c.name), en[i]);
            QCOMPARE(int(c.entries.size()), counts[i]);
            QCOMPARE(c.entries.front().emoji, firstEmoji[i]);
            for (const emoji::EmojiEntry& e : c.entries) {
                QVERIFY2(!seen.contains(e.emoji), qPrintable("twice: " + e.emoji));
                seen.insert(e.emoji);
                QVERIFY(!e.keywords.isEmpty());
                // simplified() trims the ends and turns each run of whitespace into one space, so
                // equality means the stored keywords are already in that form.
                QCOMPARE(e.keywords, e.keywords.simplified());
            }
            total += int(c.entries.size());
        }
        QCOMPARE(total, 288);
        // Spot checks across the table, including the last entry and shared keyword texts.
        QCOMPARE(set[0].entries[3].keywords, QStringLiteral("улыбка радость смех"));
        // Shares the word "смех" with entry 3: unlike the emoji, keywords may repeat.
        QCOMPARE(set[0].entries[7].keywords, QStringLiteral("смех каток"));
        QCOMPARE(set[3].entries[2].emoji, QStringLiteral("❎"));
        QCOMPARE(set[7].entries.back().emoji, QStringLiteral("🛠️"));
        QCOMPARE(set[7].entries.back().keywords, QStringLiteral("инструменты"));
        QCOMPARE(set[2].entries[19].keywords, QStringLiteral("огненное сердце"));
    }

    void emojiSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("firstEmojiPerCategory");
        QTest::addColumn<int>("total");

        // The total counts matching entries over all returned categories, so 18 here means 18
        // hearts whose keywords contain the word.
        QTest::newRow("hearts only") << "сердце" << QStringList { "hearts" } << QStringList { "❤️" } << 18;
        QTest::newRow("trimmed and lower-cased")
            << "  СЕРДЦЕ \t" << QStringList { "hearts" } << QStringList { "❤️" } << 18;
        // The query is compared with the emoji itself too, not just with its keywords.
        QTest::newRow("an emoji finds itself") << "🐙" << QStringList { "animals" } << QStringList { "🐙" } << 1;
        // One hit in each category; the results follow the order of the full set, animals before
        // objects.
        QTest::newRow("keyword in two categories")
            << "мышь" << QStringList { "animals", "objects" } << QStringList { "🐭", "🖱️" } << 2;
        QTest::newRow("latin keyword") << "zzz" << QStringList { "hearts" } << QStringList { "💤" } << 1;
        QTest::newRow("word inside a keyword text")
            << "музыка" << QStringList { "activity" } << QStringList { "🎧" } << 3;
        // Categories without a hit are left out, so the result is an empty list and not eight
        // empty categories.
        QTest::newRow("no match") << "абракадабра" << QStringList {} << QStringList {} << 0;
        // Blanks are trimmed before the query is judged, so three spaces count as no query and
        // give back the whole set.
        QTest::newRow("empty is everything")
            << "   "
            << QStringList { "smileys", "gestures", "hearts", "symbols", "animals", "food", "activity", "objects" }
            << QStringList { "😀", "👍", "❤️", "✅", "🐶", "🍎", "⚽", "📱" } << 288;
    }
    void emojiSearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, categories);
        QFETCH(QStringList, firstEmojiPerCategory);
        QFETCH(int, total);
        const auto found = emoji::search(query);
        QCOMPARE(categoryIds(found), categories);
        QStringList firsts;
        int count = 0;
        for (const auto& c : found) {
            // front() needs at least one entry, which holds as long as search leaves out
            // categories without hits.
            firsts << c.entries.front().emoji;
            count += int(c.entries.size());
        }
        QCOMPARE(firsts, firstEmojiPerCategory);
        QCOMPARE(count, total);
    }

    void suggestionRequests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prefix"); // empty: no request
        QTest::addColumn<QString>("query");
        QTest::newRow("mention") << "hello @al"
                                 << "@"
                                 << "al";
        QTest::newRow("channel") << "see #gen"
                                 << "#"
                                 << "gen";
        // At least one character has to follow the prefix before a request is made.
        QTest::newRow("prefix alone") << "hello @"
                                      << ""
                                      << "";
        // Only the piece at the end of the text counts, so an earlier "@al" no longer asks for
        // anything once another word follows.
        QTest::newRow("not the last piece") << "@al hello"
                                            << ""
                                            << "";
        QTest::newRow("trailing space ends it") << "@alice "
                                                << ""
                                                << "";
        // A line break separates pieces just as a space does.
        QTest::newRow("after a line break") << "line\n@bo"
                                            << "@"
                                            << "bo";
        // The prefix has to be the first character of its piece; here the last piece is the whole
        // of "mail@host", which starts with "m".
        QTest::newRow("inside a word") << "mail@host"
                                       << ""
                                       << "";
        // One prefix character is taken off and the rest is passed on unchanged, giving the query
        // "@x".
        QTest::newRow("double prefix keeps the rest") << "@@x"
                                                      << "@"
                                                      << "@x";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void suggestionRequests()
    {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        QFETCH(QString, query);
        const auto request = suggestionRequest(text);
        // Presence is checked before the value is read, so a row with an empty prefix passes only
        // when no request comes back.
        QCOMPARE(request.has_value(), !prefix.isEmpty());
        if (request)
            QCOMPARE(*request, (SuggestionRequest { prefix, query }));
    }

    void suggestionLists_data()
    {
        QTest::addColumn<bool>("inServer");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Matching looks anywhere in the name, so "l" finds seven members. Carl, the seventh, is
        // cut by the limit of six, and the others stay in member order instead of being sorted.
        QTest::newRow("at most six, in order")
            << true << "@"
            << "l" << QStringList { "Alice", "Alina", "Albert", "Alexey", "Alfred", "Alla" };
        QTest::newRow("ignores case") << true << "@"
                                      << "ALI" << QStringList { "Alice", "Alina" };
        // "bobb" isn't part of "Bob", so the match can come only from the nick.
        QTest::newRow("nick before name") << true << "@"
                                          << "bobb" << QStringList { "Bobby" };
        // Both the name and the nick contain "bob", yet the member appears once, under the nick.
        QTest::newRow("name hidden behind a nick") << true << "@"
                                                   << "bob" << QStringList { "Bobby" };
        QTest::newRow("the current user when not a member") << true << "@"
                                                            << "me" << QStringList { "Me" };
        // "e" is found inside "general", "voice-room" and "news" but not in "random"; channel
        // order is kept.
        QTest::newRow("channels") << true << "#"
                                  << "e" << QStringList { "general", "voice-room", "news" };
        // Without an active server the current user is the one candidate for "@", and the query
        // still filters it, as the next row shows.
        QTest::newRow("dm: only me") << false << "@"
                                     << "m" << QStringList { "Me" };
        QTest::newRow("dm: me filtered out") << false << "@"
                                             << "alice" << QStringList {};
        QTest::newRow("dm: no channels") << false << "#"
                                         << "g" << QStringList {};
    }
    void suggestionLists()
    {
        QFETCH(bool, inServer);
        QFETCH(QString, prefix);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        AppState state = chatState();
        if (!inServer)
            state.activeServerId.clear();
        QCOMPARE(names(suggestionCandidates(state, { prefix, query })), expected);
    }

    void currentUserListedOnce()
    {
        AppState state = chatState();
        // Copies the member vector, extends the copy and puts it into a new map, leaving the list
        // held by the state untouched.
        std::vector<MemberRecord> members = *state.serverMembers->value("s1");
        members.push_back(member("u1", "Me on the server", "Boss"));
        state.serverMembers = makeMap(QMap<QString, List<MemberRecord>> { { "s1", makeList(std::move(members)) } });
        // The member row (with its nick) stands for the current user; no second "Me".
        QCOMPARE(names(suggestionCandidates(state, { "@", "bo" })), (QStringList { "Bobby", "Boss" }));
        // The row's name "Me on the server" contains "me", but its nick "Boss" replaces it for
        // matching. An empty result also shows that the account name "Me" isn't added beside the
        // row.
        QCOMPARE(names(suggestionCandidates(state, { "@", "me" })), QStringList {});
    }

    void applyingSuggestions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("last piece replaced") << "hi @al"
                                             << "@"
                                             << "Alice"
                                             << "hi @Alice ";
        // The text is rebuilt from its pieces joined by single spaces, so the user's line breaks
        // are lost, including the empty line between "two" and "three".
        QTest::newRow("line breaks become spaces") << "one\ntwo\n\nthree @al"
                                                   << "@"
                                                   << "Alice"
                                                   << "one two three @Alice ";
        QTest::newRow("runs of blanks collapse") << "a   b\t@al"
                                                 << "@"
                                                 << "Alice"
                                                 << "a b @Alice ";
        QTest::newRow("channel") << "#gen"
                                 << "#"
                                 << "general"
                                 << "#general ";
    }
    void applyingSuggestions()
    {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(applySuggestion(text, prefix, name), expected);
        QVERIFY(!suggestionRequest(expected)); // the trailing space ends the request
    }

    void textRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("sent");
        // Blank text may be typed, but what would be sent is empty.
        QTest::newRow("spaces only") << "   \n\t " << true << "";
        QTest::newRow("word with spaces") << "  hello  " << true << "hello";
        // Trimming touches only the two ends; line breaks between words survive.
        QTest::newRow("inner line break kept") << "\na\nb\n" << true << "a\nb";
        QTest::newRow("500 characters") << QString(500, QLatin1Char('x')) << true << QString(500, QLatin1Char('x'));
        // The limit lies between 500 and 501 characters. sendableText doesn't enforce it and
        // returns all 501, so refusing long text is left to acceptsText.
        QTest::newRow("501st refused") << QString(501, QLatin1Char('x')) << false << QString(501, QLatin1Char('x'));
    }
    void textRules()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, sent);
        QCOMPARE(acceptsText(text), accepted);
        QCOMPARE(sendableText(text), sent);
    }

    void replyPreviewIsSixtyCharacters()
    {
        // 59 + 2 = 61 characters, one over the limit. The preview keeps the "b" in position 60 and
        // drops the "c", with no ellipsis added.
        const QString long_ = QString(59, QLatin1Char('a')) + QStringLiteral("bc");
        QCOMPARE(replyPreview(long_), QString(59, QLatin1Char('a')) + QStringLiteral("b"));
        QCOMPARE(replyPreview(QStringLiteral("short")), QStringLiteral("short"));
    }

    void typingThrottle()
    {
        // A key every 100 ms for 6 s: notices at 0, 2600 and 5200 ms.
        TypingThrottle throttle;
        QList<qint64> sent;
        // The first key passes at 0. At 2500 the gap is exactly the interval and is refused, so
        // the next notice goes out at 2600; likewise 5100 is refused and 5200 passes. Refused keys
        // don't move the starting point, or steady typing would never send a second notice.
        for (qint64 t = 0; t < 6000; t += 100) {
            if (throttle.tryNotice(t))
                sent << t;
        }
        QCOMPARE(sent, (QList<qint64> { 0, 2600, 5200 }));
        // Exactly 2500 ms later is not "more than" 2500 ms.
        QVERIFY(!throttle.tryNotice(5200 + typingIntervalMs));
        // After a send the next key announces at once.
        throttle.reset();
        // Just 600 ms after the notice at 5200, so this passes only because of the reset.
        QVERIFY(throttle.tryNotice(5800));
        // The notice at 5800 starts a new interval, so a key 100 ms later is held back again.
        QVERIFY(!throttle.tryNotice(5900));
    }

    void drafts_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys"); // "room=text" after the change
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("set") << "c2"
                             << "new" << QStringList { "c1=held", "c2=new" } << false;
        QTest::newRow("replace") << "c1"
                                 << "other" << QStringList { "c1=other" } << false;
        QTest::newRow("same text") << "c1"
                                   << "held" << QStringList { "c1=held" } << true;
        // An empty draft isn't stored as an empty string; its key disappears.
        QTest::newRow("empty removes") << "c1"
                                       << "" << QStringList {} << false;
        QTest::newRow("empty on absent room") << "c9"
                                              << "" << QStringList { "c1=held" } << true;
        // Text for an empty room id is ignored, so no entry with an empty key appears.
        QTest::newRow("empty room id") << ""
                                       << "text" << QStringList { "c1=held" } << true;
    }
    void drafts()
    {
        QFETCH(QString, room);
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QFETCH(bool, unchanged);
        AppState state = twoServers();
        // Each row starts from this one draft. The fixture brings none of its own, as "empty
        // removes" expects an empty list afterwards.
        state = setDraft(state, "c1", "held");
        const AppState next = setDraft(state, room, text);
        QStringList got;
        for (auto it = next.drafts->begin(); it != next.drafts->end(); ++it)
            got << it.key() + "=" + it.value();
        QCOMPARE(got, keys);
        // Checks the drafts member itself, apart from the entries listed above: setting the same
        // text, or clearing a room without a draft, must leave it equal to the previous state's.
        QCOMPARE(next.drafts == state.drafts, unchanged);
    }

    void gifAnswers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("configured");
        // The second entry has a numeric id and no title, and still counts as a result.
        QTest::newRow("results") << QByteArray(R"({"gifs":[{"id":"g1","title":"Cat","preview":"p","url":"u"},)"
                                               R"({"id":7,"preview":"p2","url":"u2"}],"configured":true})")
                                 << 2 << true;
        QTest::newRow("not configured") << QByteArray(R"({"gifs":[],"configured":false})") << 0 << false;
        QTest::newRow("configured missing counts as true") << QByteArray(R"({"gifs":[]})") << 0 << true;
        // A null or a number isn't a JSON boolean and falls back to true, so of these rows just
        // the one with a literal false reports "not configured". The absent "gifs" key gives zero
        // results.
        QTest::newRow("configured null counts as true") << QByteArray(R"({"configured":null})") << 0 << true;
        QTest::newRow("configured 0 counts as true") << QByteArray(R"({"configured":0})") << 0 << true;
        // The number and the string are dropped, while an object with nothing but an id is kept.
        QTest::newRow("non-objects skipped") << QByteArray(R"({"gifs":[1,"x",{"id":"a"}]})") << 1 << true;
    }
    void gifAnswers()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        QFETCH(bool, configured);
        // Text that fails to parse gives an empty object here, which looks like an answer with no
        // GIFs that is configured. A typo in a row's JSON can therefore go unnoticed when the row
        // expects just that.
        const GifAnswer answer = parseGifAnswer(QJsonDocument::fromJson(json).object());
        QCOMPARE(int(answer.gifs.size()), count);
        QCOMPARE(answer.configured, configured);
    }

    void gifFieldsRead()
    {
        const GifAnswer answer = parseGifAnswer(QJsonDocument::fromJson(kNumericIdGif).object());
        // The values are in the order id, preview, title, url, which differs from the JSON. The
        // numeric id 7 arrives as the string "7". The outer parentheses keep the commas inside the
        // braces from splitting the macro's arguments.
        QCOMPARE(answer.gifs.at(0), (GifResult { "7", "http://127.0.0.1/p.gif", "", "http://127.0.0.1/g.gif" }));
    }

    void gifStatus_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("results");
        QTest::addColumn<QString>("text");
        QTest::newRow("loading") << true << false << true << false << "";
        // Here configured is false as well, so the failure message takes precedence over the
        // "nothing configured" one.
        QTest::newRow("failed") << false << true << false << false << "Не удалось загрузить гифки. Попробуйте позже.";
        QTest::newRow("nothing configured")
            << false << false << false << false << "Гифок пока нет — их добавляет команда проекта.";
        QTest::newRow("nothing found") << false << false << true << false << "Ничего не найдено";
        // Results suppress any message even though configured is false, so that flag matters only
        // when there is nothing to show.
        QTest::newRow("results") << false << false << false << true << "";
    }
    void gifStatus()
    {
        QFETCH(bool, loading);
        QFETCH(bool, failed);
        QFETCH(bool, configured);
        QFETCH(bool, results);
        QFETCH(QString, text);
        QCOMPARE(gifStatusText(loading, failed, configured, results), text);
    }
};

// The .moc include after this line is needed because a Q_OBJECT class defined in a .cpp file gets
// its meta-object code from there, and that code has to see the full class first.
VEMRA_TEST_GUILESS_MAIN(ComposerLogicTest)
#include "tst_composer_logic.moc"
