/*
 * Checks the logic behind the chat view: how messages become rows, how text is split into tokens
 * and turned into HTML, and what a ChatContext derives from a state, such as names, reply
 * previews, typing lines and rights. No store is involved; a test adapts the state from
 * serverRoom(), has contextFor() refresh a context from it and asks that context one question.
 * Many tests are tables, where an x_data() function supplies named rows and x() fetches the
 * columns by name. describe() renders rows and tokens as text so that a whole result is compared
 * at once.
 */
#include "chat_fixture.h"
#include "common/emoji_text.h"
#include "test_main.h"
#include "views/chat/chat_logic.h"

#include <QTest>

using namespace vemra::client;
using namespace vemra::client::chat;
using namespace vemra::client::testing::chat;

namespace {

// Rows as text: "D<yyyy-MM-dd>" for a day, "<id>[<]" / "[>]" for group start / end.
QString describe(const std::vector<ChatRow>& rows)
{
    QStringList out;
    for (const ChatRow& row : rows) {
        if (row.kind == ChatRow::Kind::Day) {
            out << QStringLiteral("D") + row.day.toString(Qt::ISODate);
            continue;
        }
        out << row.message->id + (row.groupStart ? QStringLiteral("<") : QString())
                + (row.groupEnd ? QStringLiteral(">") : QString());
    }
    return out.join(QLatin1Char(' '));
}

// T is plain text, L a link, M a media link, @ a mention and # a channel. A mention or channel
// that was resolved gets "=" and its target, so "@[@bobby=u2]" is an active mention and "@[@bob]"
// is not. A new token kind needs a case here, or it vanishes from the text being compared.
QString describe(const std::vector<TextToken>& tokens)
{
    QStringList out;
    for (const TextToken& t : tokens) {
        switch (t.kind) {
        case TextToken::Kind::Text:
            out << QStringLiteral("T[%1]").arg(t.text);
            break;
        case TextToken::Kind::Link:
            out << QStringLiteral("L[%1]").arg(t.target);
            break;
        case TextToken::Kind::MediaLink:
            out << QStringLiteral("M[%1]").arg(t.target);
            break;
        case TextToken::Kind::Mention:
            out << QStringLiteral("@[%1%2]").arg(t.text, t.active ? QStringLiteral("=") + t.target : QString());
            break;
        case TextToken::Kind::Channel:
            out << QStringLiteral("#[%1%2]").arg(t.text, t.active ? QStringLiteral("=") + t.target : QString());
            break;
        }
    }
    return out.join(QLatin1Char(' '));
}

ChatContext contextFor(const AppState& state, const QString& room = QStringLiteral("c1"))
{
    ChatContext context;
    context.refresh(state, room);
    return context;
}

} // namespace

class ChatLogicTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The values of each row are streamed in the order in which the columns are added, and the
    // test fetches them under the same names and types.
    void rows_data()
    {
        QTest::addColumn<QStringList>("authors");
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QString>("expected");

        // Five minutes apart in local time but on two dates, so the day break cannot come from the
        // length of the gap.
        const qint64 lateEvening = at(2024, 3, 4, 23, 58);
        const qint64 afterMidnight = at(2024, 3, 5, 0, 3);
        // The day row sits inside the group: m0 keeps only the start mark and m1 only the end
        // mark.
        QTest::newRow("one author across midnight: one group, a separator inside it") << QStringList { "u2",
            "u2" } << QList<qint64> { lateEvening, afterMidnight } << "D2024-03-04 m0< D2024-03-05 m1>";
        QTest::newRow("a long gap on one day does not split a group")
            << QStringList { "u2", "u2", "u2" }
            << QList<qint64> { at(2024, 3, 4, 8, 0), at(2024, 3, 4, 13, 0), at(2024, 3, 4, 22, 0) }
            << "D2024-03-04 m0< m1 m2>";
        QTest::newRow("authors alternate: every message its own group")
            << QStringList { "u2", "u1", "u2" } << QList<qint64> { lateEvening, lateEvening, lateEvening }
            << "D2024-03-04 m0<> m1<> m2<>";
        // m2 is at 00:00 exactly, which already belongs to the new day. m1 ends its group because
        // of u3, not because of the date.
        QTest::newRow("a day apart by another author")
            << QStringList { "u2", "u2", "u3" }
            << QList<qint64> { at(2023, 12, 31, 12, 0), at(2023, 12, 31, 13, 0), at(2024, 1, 1, 0, 0) }
            << "D2023-12-31 m0< m1> D2024-01-01 m2<>";
        QTest::newRow("empty room") << QStringList {} << QList<qint64> {} << "";
    }

    void rows()
    {
        QFETCH(QStringList, authors);
        QFETCH(QList<qint64>, times);
        QFETCH(QString, expected);
        std::vector<MessagePtr> list;
        // times is indexed by the position in authors, so both columns need the same length. The
        // ids m0, m1 and so on are the ones the expected text refers to.
        for (int i = 0; i < authors.size(); ++i)
            list.push_back(msg(QStringLiteral("m%1").arg(i), authors[i], times[i]));
        QCOMPARE(describe(buildRows(list)), expected);
    }

    void media_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "", "image" or "video"

        // The extension is compared without regard to case, and the query after it is ignored.
        QTest::newRow("GIF in capitals with a query") << "https://cdn.test/a/cat.GIF?size=large&x=1"
                                                      << "image";
        QTest::newRow("padded with blanks") << "  http://cdn.test/cat.png \n"
                                            << "image";
        // The address has to be the whole message apart from blanks around it; tokens_data() shows
        // the same text still yielding a media link inside a message.
        QTest::newRow("followed by a word") << "https://cdn.test/cat.GIF?x=1 wow"
                                            << "";
        QTest::newRow("video with a fragment") << "https://cdn.test/clip.MP4#t=3"
                                               << "video";
        QTest::newRow("mov with a query and fragment") << "https://cdn.test/clip.mov?a=1#b"
                                                       << "video";
        QTest::newRow("webm") << "https://cdn.test/clip.webm"
                              << "video";
        QTest::newRow("apng is an image") << "https://cdn.test/x.apng"
                                          << "image";
        QTest::newRow("extension must end the path") << "https://cdn.test/clip.mp4x"
                                                     << "";
        QTest::newRow("extension without a dot") << "https://cdn.test/gif"
                                                 << "";
        // Only the path counts: here it ends in "page", whatever the query holds.
        QTest::newRow("mp4 only in the query") << "https://cdn.test/page?f=a.mp4"
                                               << "";
        QTest::newRow("other scheme") << "ftp://cdn.test/cat.gif"
                                      << "";
        QTest::newRow("blank inside") << "https://cdn.test/my cat.gif"
                                      << "";
    }

    void media()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto media = mediaAddress(text);
        QCOMPARE(media ? (media->video ? QStringLiteral("video") : QStringLiteral("image")) : QString(), expected);
        if (media)
            QCOMPARE(media->url, text.trimmed());
    }

    // Only GIFs are shown moving.
    void onlyGifsMove()
    {
        // The result is used without a check, so these addresses have to count as media in the
        // first place.
        QVERIFY(mediaAddress("https://cdn.test/a/cat.GIF?size=large")->animated);
        QVERIFY(!mediaAddress("https://cdn.test/gif/still.png")->animated);
        // The last extension decides: .mp4 makes this a video despite the .gif before it.
        QVERIFY(!mediaAddress("https://cdn.test/a.gif.mp4")->animated);
        QVERIFY(!mediaAddress("https://cdn.test/clip.webm")->animated);
    }

    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "hello\n  world"
                               << "T[hello\n  world]";
        QTest::newRow("media address then a word") << "https://cdn.test/cat.GIF?x=1 wow"
                                                   << "M[https://cdn.test/cat.GIF?x=1] T[ wow]";
        // A link runs up to the next blank, so the comma stays part of it. A change that trims
        // punctuation has to change this row as well.
        QTest::newRow("page link inside text") << "see https://site.test/a?b=c, ok"
                                               << "T[see ] L[https://site.test/a?b=c,] T[ ok]";
        // A name holds at most 24 characters after the sign: a to x are taken, and y falls back
        // into the text together with the exclamation mark.
        QTest::newRow("25 letters: the mention takes 24") << "@abcdefghijklmnopqrstuvwxy!"
                                                          << "@[@abcdefghijklmnopqrstuvwx] T[y!]";
        QTest::newRow("mention in another script") << "привет @Вася_1-2."
                                                   << "T[привет ] @[@Вася_1-2] T[.]";
        QTest::newRow("bare at sign") << "a @ b"
                                      << "T[a @ b]";
        QTest::newRow("channel reference") << "#general!"
                                           << "#[#general] T[!]";
        QTest::newRow("all three") << "@bob #c https://x.test"
                                   << "@[@bob] T[ ] #[#c] T[ ] L[https://x.test]";
    }

    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describe(tokenize(text)), expected);
    }

    void resolvedTokens_data()
    {
        QTest::addColumn<bool>("inServer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // Nicks match without regard to case; the text keeps the writer's spelling and the target
        // is the id.
        QTest::newRow("server nick in another case") << true << "@bobby"
                                                     << "@[@bobby=u2]";
        // On this server u2 is known only by the nick "Bobby", so the account name "bob" does not
        // resolve to the member.
        QTest::newRow("account name hidden by the nick") << true << "@bob"
                                                         << "@[@bob]";
        QTest::newRow("name without nick, capitals") << true << "@ALICE"
                                                     << "@[@ALICE=u3]";
        QTest::newRow("not a member") << true << "@carol"
                                      << "@[@carol]";
        QTest::newRow("channel exact case") << true << "#general #Random"
                                            << "#[#general=c1] T[ ] #[#Random=c2]";
        // Channels, unlike members, match only in their exact case.
        QTest::newRow("channel in another case") << true << "#General #random"
                                                 << "#[#General] T[ ] #[#random]";
        // The words are still split off as tokens; without an active server they just have no
        // target.
        QTest::newRow("outside a server nothing resolves") << false << "@bobby #general"
                                                           << "@[@bobby] T[ ] #[#general]";
    }

    void resolvedTokens()
    {
        QFETCH(bool, inServer);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        AppState state = serverRoom();
        if (!inServer)
            state.activeServerId.clear();
        QCOMPARE(describe(contextFor(state).tokens(text)), expected);
    }

    void html()
    {
        AppState state = serverRoom();
        const QString html = tokensToHtml(contextFor(state).tokens(
            QStringLiteral("<b>&\n@bobby https://x.test/a.gif?q=\"1\" https://x.test/p #nope")));
        // Markup in the text stays text; line breaks survive; each token kind has its anchor.
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;&amp;<br>")));
        QVERIFY(html.contains(QStringLiteral("href=\"user:u2\"")));
        // The quotes have to be escaped, since a raw one would end the href attribute in the
        // middle of the address.
        QVERIFY(html.contains(QStringLiteral("href=\"media:https://x.test/a.gif?q=&quot;1&quot;\"")));
        QVERIFY(html.contains(QStringLiteral("href=\"url:https://x.test/p\"")));
        QVERIFY(!html.contains(QStringLiteral("href=\"channel:")));
        QVERIFY(html.contains(QStringLiteral("white-space: pre-wrap")));
    }

    void identity_data()
    {
        QTest::addColumn<bool>("inServer");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QStringList>("expected"); // name, colour, role, role colour

        // u2 has both colours in the fixture and the role colour wins. "#e4e4e7" appears nowhere
        // in the fixture, so it comes from the context itself as a default for the role label.
        QTest::newRow("nick and role colour win")
            << true << "u2" << QStringList { "Bobby", "#ff0000", "Helpers", "#e4e4e7" };
        QTest::newRow("name and nick colour") << true << "u3" << QStringList { "alice", "#0000ff", "", "" };
        // "stored u9" is the name the caller passes in, used when no member record can be found.
        QTest::newRow("not a member: stored name") << true << "u9" << QStringList { "stored u9", "", "", "" };
        QTest::newRow("outside a server: stored name") << false << "u2" << QStringList { "stored u2", "", "", "" };
    }

    void identity()
    {
        QFETCH(bool, inServer);
        QFETCH(QString, userId);
        QFETCH(QStringList, expected);
        AppState state = serverRoom();
        if (!inServer)
            state.activeServerId.clear();
        const DisplayIdentity who = contextFor(state).identity(userId, QStringLiteral("stored ") + userId);
        QCOMPARE((QStringList { who.name, who.color, who.roleName, who.roleColor }), expected);
    }

    void reply()
    {
        AppState state = serverRoom();
        // 59 letters, then an emoji that takes two UTF-16 units, the 60th and 61st. Cutting after
        // 60 units would keep half of it, so the preview stops at 59.
        const QString longText = QString(59, QLatin1Char('a')) + QStringLiteral("😀tail");
        state.messages = messages({ msg(QStringLiteral("m1"), QStringLiteral("u2"), 1000, longText) });
        const ChatContext context = contextFor(state);
        const ReplyPreview held = context.reply(QStringLiteral("m1"));
        QVERIFY(held.found);
        QCOMPARE(held.name, QStringLiteral("Bobby"));
        // 60 characters, but the emoji's two halves are never split.
        QCOMPARE(held.text, QString(59, QLatin1Char('a')));
        // A reply to a message that is not in the list still gets a name and a text to show; only
        // found tells the two cases apart.
        const ReplyPreview missing = context.reply(QStringLiteral("gone"));
        QVERIFY(!missing.found);
        QCOMPARE(missing.name, QStringLiteral("Ответ"));
        QCOMPARE(missing.text, QStringLiteral("…"));
    }

    void typing_data()
    {
        QTest::addColumn<QList<qint64>>("agesMs"); // of u2, u3 (-1: no entry)
        QTest::addColumn<QString>("expected");

        // An entry lives for less than 5000 ms: 4999 still counts, 5000 does not, as the next row
        // shows. The verb also changes between plural and singular.
        QTest::newRow("two typing") << QList<qint64> { 1000, 4999 } << "Bobby, alice печатают...";
        QTest::newRow("one typing, one expired") << QList<qint64> { 0, 5000 } << "Bobby печатает...";
        QTest::newRow("both expired") << QList<qint64> { 5000, 7000 } << "";
        QTest::newRow("nobody") << QList<qint64> { -1, -1 } << "";
    }

    void typing()
    {
        QFETCH(QList<qint64>, agesMs);
        QFETCH(QString, expected);
        // The time is passed in, so the ages are exact and do not depend on the clock; any value
        // larger than the oldest age would do.
        const qint64 now = 10'000'000;
        AppState state = serverRoom();
        QMap<QString, TypingEntry> room;
        room.insert(QStringLiteral("u1"), TypingEntry { QStringLiteral("Me"), {}, now }); // never shown
        const QStringList ids { QStringLiteral("u2"), QStringLiteral("u3") };
        for (int i = 0; i < ids.size(); ++i) {
            if (agesMs[i] >= 0)
                room.insert(ids[i], TypingEntry { QStringLiteral("stored"), {}, now - agesMs[i] });
        }
        state.typingUsers = makeMap(QMap<QString, QMap<QString, TypingEntry>> { { QStringLiteral("c1"), room } });
        const TypingLine line = contextFor(state).typing(now);
        QStringList names;
        for (const auto& t : line.typists)
            names << t.name;
        // An empty line is recognised by its typists, since joining would otherwise leave a blank
        // in front of the suffix. The names come from the member records, not from the "stored" of
        // the entries.
        QCOMPARE(line.typists.empty() ? QString() : names.join(QStringLiteral(", ")) + QLatin1Char(' ') + line.suffix,
            expected);
    }

    void rights_data()
    {
        QTest::addColumn<QString>("myRole");
        QTest::addColumn<QString>("ownerId");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QString>("myRoleId");
        QTest::addColumn<QString>("writeRole");
        QTest::addColumn<bool>("mayPin");
        QTest::addColumn<bool>("mayWrite");

        QTest::newRow("plain member") << "member"
                                      << "" << QStringList {} << ""
                                      << "" << false << true;
        QTest::newRow("manageMessages pins") << "member"
                                             << "" << QStringList { "manageMessages" } << ""
                                             << "" << true << true;
        QTest::newRow("other permission does not") << "member"
                                                   << "" << QStringList { "kickMembers" } << ""
                                                   << "" << false << true;
        // The role is only "member", yet a channel reserved for the owner is open: this permission
        // overrides the role.
        QTest::newRow("administrator passes everything") << "member"
                                                         << "" << QStringList { "administrator" } << ""
                                                         << "owner" << true << true;
        // With no role given, ownership is taken from the server's ownerId: u1 is the current
        // user, so it counts as owner and passes both checks.
        QTest::newRow("no role given: the owner id decides") << ""
                                                             << "u1" << QStringList {} << ""
                                                             << "owner" << true << true;
        // u9 is somebody else, so an empty role falls back to plain member, below the moderator
        // needed to write.
        QTest::newRow("no role, not owner: member") << ""
                                                    << "u9" << QStringList {} << ""
                                                    << "moderator" << false << false;
        // Writing and pinning are separate: the moderator role opens the channel but does not
        // bring the right to pin.
        QTest::newRow("moderator writes in moderator channel") << "moderator"
                                                               << "" << QStringList {} << ""
                                                               << "moderator" << false << true;
        QTest::newRow("member may not") << "member"
                                        << "" << QStringList {} << ""
                                        << "moderator" << false << false;
        QTest::newRow("moderator below owner") << "moderator"
                                               << "" << QStringList {} << ""
                                               << "owner" << false << false;
        // "role:" followed by an id asks for that custom role; the user holds r7, so r7 passes and
        // r8 in the next row does not.
        QTest::newRow("held custom role") << "member"
                                          << "" << QStringList {} << "r7"
                                          << "role:r7" << false << true;
        QTest::newRow("other custom role") << "member"
                                           << "" << QStringList {} << "r7"
                                           << "role:r8" << false << false;
        QTest::newRow("owner ignores custom role") << "owner"
                                                   << "" << QStringList {} << ""
                                                   << "role:r8" << true << true;
    }

    void rights()
    {
        QFETCH(QString, myRole);
        QFETCH(QString, ownerId);
        QFETCH(QStringList, permissions);
        QFETCH(QString, myRoleId);
        QFETCH(QString, writeRole);
        QFETCH(bool, mayPin);
        QFETCH(bool, mayWrite);
        AppState state = serverRoom();
        // The records sit behind shared pointers, so the test changes copies and puts them into a
        // new list rather than editing what the state already holds.
        auto server = std::make_shared<ServerRecord>(*state.servers->front());
        server->myRole = myRole;
        server->ownerId = ownerId;
        server->myPermissions = permissions;
        std::vector<ChannelRecord> channels = *server->channels;
        channels.front().writeRole = writeRole;
        server->channels = makeList(std::move(channels));
        state.servers = makeList(std::vector<ServerPtr> { server });
        if (!myRoleId.isEmpty()) {
            MemberRecord me = member(QStringLiteral("u1"), QStringLiteral("Me"));
            me.roles = { MemberRole { myRoleId, QStringLiteral("R"), {} } };
            state.serverMembers = makeMap(QMap<QString, List<MemberRecord>> {
                { QStringLiteral("s1"), makeList(std::vector<MemberRecord> { me }) } });
        }
        const ChatRights rights = contextFor(state).rights();
        QVERIFY(rights.inServerRoom);
        QCOMPARE(rights.mayPin, mayPin);
        QCOMPARE(rights.mayModerate, mayPin);
        QCOMPARE(rights.mayWrite, mayWrite);
    }

    // The own time-out reaches the rights with the member record; the role check stays its own.
    void rightsCarryTheTimeOut()
    {
        AppState state = serverRoom();
        QCOMPARE(contextFor(state).rights().timeoutUntil, 0);
        MemberRecord me = member(QStringLiteral("u1"), QStringLiteral("Me"));
        me.timeoutUntil = 123456789;
        state.serverMembers = makeMap(
            QMap<QString, List<MemberRecord>> { { QStringLiteral("s1"), makeList(std::vector<MemberRecord> { me }) } });
        const ChatRights rights = contextFor(state).rights();
        QCOMPARE(rights.timeoutUntil, 123456789);
        // mayWrite answers for the role alone, so code that decides whether the user can send has
        // to look at timeoutUntil as well.
        QVERIFY(rights.mayWrite);
    }

    void rightsOutsideServer()
    {
        AppState state = serverRoom();
        auto server = std::make_shared<ServerRecord>(*state.servers->front());
        // The strongest role is set so that the test shows it has no effect once no server is
        // active.
        server->myRole = QStringLiteral("owner");
        state.servers = makeList(std::vector<ServerPtr> { server });
        state.activeServerId.clear();
        const ChatRights rights = contextFor(state, QStringLiteral("dm_u1_u2")).rights();
        QVERIFY(!rights.inServerRoom);
        QVERIFY(!rights.mayPin);
        QVERIFY(!rights.mayModerate);
        // A room outside a server has no write role to pass, so writing is allowed.
        QVERIFY(rights.mayWrite);
    }

    void refreshReportsOnlyWhatChanged()
    {
        AppState state = serverRoom();
        state.messages = messages({ msg(QStringLiteral("m1"), QStringLiteral("u2"), 1000) });
        ChatContext context;
        // The context was empty before, so the first refresh counts as a change of room.
        QVERIFY(context.refresh(state, QStringLiteral("c1")).room);

        // A message of another room changes the list but not this room's messages.
        AppState next = state;
        // The list is new but m1 is the very same pointer, and "x" belongs to c2, so nothing in c1
        // has changed.
        next.messages = messages({ state.messages->front(),
            msg(QStringLiteral("x"), QStringLiteral("u2"), 2000, {}, QStringLiteral("c2")) });
        ChatContext::Changes changes = context.refresh(next, QStringLiteral("c1"));
        QVERIFY(!changes.any());

        // A member change announces members only.
        AppState renamed = next;
        std::vector<MemberRecord> members = *next.serverMembers->value(QStringLiteral("s1"));
        members[1].serverNick = QStringLiteral("Robert");
        renamed.serverMembers
            = makeMap(QMap<QString, List<MemberRecord>> { { QStringLiteral("s1"), makeList(std::move(members)) } });
        changes = context.refresh(renamed, QStringLiteral("c1"));
        QVERIFY(changes.members);
        QVERIFY(!changes.messages && !changes.room && !changes.pins);
        QCOMPARE(context.identity(QStringLiteral("u2"), {}).name, QStringLiteral("Robert"));
    }

    // Emoji runs are drawn in the colour emoji font; a joiner sequence loses the selector that
    // would split it; everything else is only escaped.
    void emojiInText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");

        const auto span = [](const QString& emoji) {
            return QStringLiteral("<span style=\"font-family:'Noto Color Emoji'\">") + emoji
                + QStringLiteral("</span>");
        };
        // Digits and the asterisk have the Unicode Emoji property but are plain text on their own;
        // only a sequence such as the keycap below turns a digit into an emoji.
        QTest::newRow("no emoji") << "привет, 12:30 и *b*"
                                  << "привет, 12:30 и *b*";
        QTest::newRow("a heart between words") << "a ❤️ b"
                                               << "a " + span("❤️") + " b";
        // The variation selector after the heart is dropped in front of the joiner; the single
        // heart above keeps its own.
        QTest::newRow("heart on fire: one glyph") << "❤️\u200d🔥" << span("❤\u200d🔥");
        // The hand and its tone are two code points and have to share one span, or the tone could
        // be drawn as a separate swatch.
        QTest::newRow("skin tone stays with its hand") << "👍🏽!" << span("👍🏽") + "!";
        QTest::newRow("a keycap") << "1️⃣ one" << span("1️⃣") + " one";
        QTest::newRow("markup around emoji is escaped") << "<b>😀</b>"
                                                        << "&lt;b&gt;" + span("😀") + "&lt;/b&gt;";
        QTest::newRow("two runs") << "☕ и ✅" << span("☕") + " и " + span("✅");
    }

    void emojiInText()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(emojiHtml(text), html);
        // Holds only while a row without emoji has nothing to escape: a text such as "<b>" alone
        // would give different HTML although it contains no emoji.
        QCOMPARE(containsEmoji(text), html != text);
        // A message with an emoji is drawn as rich text, through the same path.
        QCOMPARE(hasMarkup(tokenize(text)), containsEmoji(text));
        // A search rather than a comparison, because tokensToHtml() adds a wrapper with its
        // white-space style.
        QVERIFY(tokensToHtml(tokenize(text)).contains(html));
    }

    // The message menu (230 x 300 here) opens at the pointer and stays 8 pixels inside the window
    // wherever the pointer is; at the lower edge it opens upwards.
    void menuPosition_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QPointF>("expected");

        const QSizeF window(800, 600);
        QTest::newRow("room on both sides: at the pointer") << QPointF(100, 100) << window << QPointF(100, 100);
        // 292 + 300 = 592, exactly the window height of 600 less the margin of 8.
        QTest::newRow("just fits above the lower margin") << QPointF(100, 292) << window << QPointF(100, 292);
        // The lower end would be at 593, so the menu flips: 293 - 300 = -7, which the upper margin
        // raises to 8.
        QTest::newRow("one pixel lower: opens upwards") << QPointF(100, 293) << window << QPointF(100, 8);
        QTest::newRow("near the lower edge: upwards") << QPointF(100, 590) << window << QPointF(100, 290);
        // Flipped, it would start at 300 and end at 600, inside the margin, so it is moved up to
        // 600 - 8 - 300 = 292.
        QTest::newRow("on the window's lower edge") << QPointF(100, 600) << window << QPointF(100, 292);
        QTest::newRow("below the window (a stale pointer)") << QPointF(100, 900) << window << QPointF(100, 292);
        // Sideways there is no flip, only a shift: 800 - 8 - 230 = 562.
        QTest::newRow("right edge") << QPointF(790, 100) << window << QPointF(562, 100);
        QTest::newRow("lower right corner") << QPointF(800, 600) << window << QPointF(562, 292);
        QTest::newRow("upper left corner") << QPointF(0, 0) << window << QPointF(8, 8);
        // The lower margin would ask for a top of 250 - 8 - 300 = -58; the upper margin takes
        // precedence, so the menu starts at 8 and runs past the lower edge.
        QTest::newRow("window shorter than the menu: the top edge wins")
            << QPointF(100, 200) << QSizeF(800, 250) << QPointF(100, 8);
    }

    void menuPosition()
    {
        QFETCH(QPointF, pointer);
        QFETCH(QSizeF, window);
        QFETCH(QPointF, expected);
        const QSizeF menu(230, 300);
        const QPointF at = chat::menuPosition(pointer, menu, window);
        QCOMPARE(at, expected);
        QVERIFY(at.x() >= 8 && at.y() >= 8);
        // A window lower than 316 cannot hold the menu and both margins, so the lower edge is only
        // checked from that height on.
        if (window.height() >= menu.height() + 16)
            QVERIFY(at.y() + menu.height() <= window.height() - 8);
        // This check has no such condition, so a window in the table must be at least 246 wide.
        QVERIFY(at.x() + menu.width() <= window.width() - 8);
    }
};

VEMRA_TEST_GUILESS_MAIN(ChatLogicTest)
#include "tst_chat_logic.moc"
