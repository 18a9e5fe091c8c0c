/*
 * Checks, without a server or a window, the functions that turn presence, friend and member
 * records, and API answers into what the friend lists and the add-friend form show. Data-driven
 * cases cover the precedence rules: which source decides presence, which piece wins the status
 * line, and which outcome and wording an add attempt ends in. The other tests build small AppState
 * values by hand and read the results directly. Small builders supply states and answers, and a
 * fixed clock value keeps the relative times stable.
 */
#include "community/friends.h"
#include "community/person_row.h"
#include "test_main.h"

#include <QJsonArray>
#include <QTest>

using namespace vemra::client;
using vemra::client::net::ApiError;
using vemra::client::net::ApiResult;

// Test columns travel through Qt's meta-type system, so each non-built-in type used with addColumn
// and QFETCH is declared to it. The macro specialises a Qt template and therefore has to stand
// outside any namespace, with the type names spelled in full.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(vemra::client::StatusLineInput)
Q_DECLARE_METATYPE(vemra::client::AddFriendResult)
Q_DECLARE_METATYPE(vemra::client::net::ApiResult)
Q_DECLARE_METATYPE(std::optional<vemra::client::net::ApiResult>)

namespace {

// Milliseconds since the epoch. Passed to statusLine as the current time, so "1 minute ago" comes
// out the same whenever the test runs.
constexpr qint64 kNow = 1'700'000'000'000;

// A state holding one realtime entry with just its status set. The entry's activity, custom status
// and last-seen stay at their defaults, and personRowsTakeTheRealtimeEntry depends on that.
AppState withStatus(const QString& userId, const QString& status)
{
    AppState state;
    QMap<QString, UserStatusEntry> statuses;
    UserStatusEntry entry;
    entry.status = status;
    statuses.insert(userId, entry);
    // The state shares its map as const, so the map is filled first and then copied into the
    // shared pointer.
    state.userStatuses = std::make_shared<const QMap<QString, UserStatusEntry>>(statuses);
    return state;
}

// A successful search answer listing the ids in the given order. An empty list still gives a
// success with an empty array, which is how "nobody found" differs from a failed search.
ApiResult usersFound(const QStringList& ids)
{
    QJsonArray users;
    for (const QString& id : ids)
        users.append(QJsonObject { { "id", id }, { "nickname", "nick-" + id } });
    return ApiResult::success(QJsonObject { { "users", users } });
}

// A successful friend-request answer. Both flags are always present, so a row can set the two
// together and show which one wins.
ApiResult requestAnswer(bool alreadyFriends, bool already)
{
    return ApiResult::success(QJsonObject { { "already_friends", alreadyFriends }, { "already", already } });
}

// The number stays 500 even where a row's text says 502, so the failure rows differ by message
// alone.
ApiResult failed(const QString& message)
{
    return ApiResult::failure(ApiError { message, 500 });
}

} // namespace

// Qt Test takes the rows for a slot from the slot of the same name ending in _data. Q_OBJECT in a
// source file is also why the generated .moc is included at the end.
class TestFriends : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // recordOnline has three states: true, false, and absent for no record at all. The last flag
    // picks the answer when neither an entry nor a record exists.
    void presence_data()
    {
        QTest::addColumn<QString>("entryStatus"); // empty: no presence entry
        QTest::addColumn<std::optional<bool>>("recordOnline");
        QTest::addColumn<QString>("recordStatus");
        QTest::addColumn<bool>("unknownWithoutRecord");
        QTest::addColumn<QString>("presence");
        // A realtime entry decides whatever the record claims.
        QTest::newRow("entry dnd over online record")
            << "dnd" << std::optional<bool>(true) << "online" << false << "dnd";
        QTest::newRow("entry offline over online record")
            << "offline" << std::optional<bool>(true) << "online" << false << "offline";
        QTest::newRow("entry online over offline record")
            << "online" << std::optional<bool>(false) << "" << false << "online";
        // A status outside the known ones still counts as being there. With no record and the flag
        // set, the answer would be "unknown" if the entry were passed over, so this row also shows
        // the entry deciding first.
        QTest::newRow("odd entry status reads online") << "away" << std::optional<bool>() << "" << true << "online";
        // Without an entry the record speaks, but only when it says online.
        QTest::newRow("record online dnd") << "" << std::optional<bool>(true) << "dnd" << false << "dnd";
        // The record's own status can lower an online record to offline.
        QTest::newRow("record online but status offline")
            << "" << std::optional<bool>(true) << "offline" << false << "offline";
        QTest::newRow("record online plain") << "" << std::optional<bool>(true) << "" << false << "online";
        QTest::newRow("record not online though dnd")
            << "" << std::optional<bool>(false) << "dnd" << false << "offline";
        QTest::newRow("no record") << "" << std::optional<bool>() << "" << false << "offline";
        // Same inputs as the row above except for the flag, which alone turns "offline" into
        // "unknown".
        QTest::newRow("no record in the DM list") << "" << std::optional<bool>() << "" << true << "unknown";
        // A record saying false is a known answer, so the flag has no effect here.
        QTest::newRow("record offline in the DM list") << "" << std::optional<bool>(false) << "" << true << "offline";
    }
    // An empty entryStatus becomes a state without an entry. The second comparison runs against an
    // empty state and not the expected column, because that column may hold a result that came
    // from u2's own entry.
    void presence()
    {
        QFETCH(QString, entryStatus);
        QFETCH(std::optional<bool>, recordOnline);
        QFETCH(QString, recordStatus);
        QFETCH(bool, unknownWithoutRecord);
        QFETCH(QString, presence);
        const AppState state = entryStatus.isEmpty() ? AppState {} : withStatus("u2", entryStatus);
        QCOMPARE(userPresence(state, "u2", recordOnline, recordStatus, unknownWithoutRecord), presence);
        // Another user's entry never leaks into this one.
        QCOMPARE(userPresence(withStatus("u3", "dnd"), "u2", recordOnline, recordStatus, unknownWithoutRecord),
            userPresence(AppState {}, "u2", recordOnline, recordStatus, unknownWithoutRecord));
    }

    // The input's fields are presence, game, custom status and last-seen time, in that order. Zero
    // as last-seen means the time isn't known.
    void statusLines_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<StatusLineInput>("input");
        QTest::addColumn<QString>("line");
        // One and a half minutes, expected to read as 1 minute: partial minutes are dropped, not
        // rounded up.
        const qint64 ninetySecondsAgo = kNow - 90'000;
        // Do-not-disturb wins over both the game and the custom status here. The own line in the
        // user panel behaves differently and keeps showing the game under dnd.
        QTest::newRow("dnd hides the game")
            << "ru" << StatusLineInput { "dnd", "Dota 2", "в отпуске", 0 } << "не беспокоить";
        QTest::newRow("game before custom status")
            << "ru" << StatusLineInput { "online", "Dota 2", "в отпуске", 0 } << "🎮 Играет в Dota 2";
        QTest::newRow("custom status") << "ru" << StatusLineInput { "online", "", "в отпуске", 0 } << "в отпуске";
        QTest::newRow("online") << "ru" << StatusLineInput { "online", "", "", 0 } << "в сети";
        // The game is filled in on purpose: an offline person's game is left out and the last-seen
        // text takes its place.
        QTest::newRow("offline with last seen") << "ru" << StatusLineInput { "offline", "Dota 2", "", ninetySecondsAgo }
                                                << "не в сети · был(а) в сети 1 минуту назад";
        QTest::newRow("offline without last seen") << "ru" << StatusLineInput { "offline", "", "", 0 } << "не в сети";
        // "unknown" is what userPresence gives without a record in the DM list, and it reads as
        // not being among the friends.
        QTest::newRow("no presence") << "ru" << StatusLineInput { "unknown", "", "", 0 } << "не в друзьях";
        QTest::newRow("english game") << "en" << StatusLineInput { "online", "Dota 2", "", 0 } << "🎮 Playing Dota 2";
        QTest::newRow("english last seen")
            << "en" << StatusLineInput { "offline", "", "", ninetySecondsAgo } << "offline · last seen 1 minute ago";
    }
    void statusLines()
    {
        QFETCH(QString, language);
        QFETCH(StatusLineInput, input);
        QFETCH(QString, line);
        QCOMPARE(statusLine(language, input, kNow), line);
    }

    // Friend and member rows read the same pieces: a realtime entry outranks the record, and an
    // unknown last-seen keeps the friend record's.
    void personRowsTakeTheRealtimeEntry()
    {
        FriendProfile friendProfile;
        friendProfile.id = "u2";
        friendProfile.name = "Борис";
        friendProfile.online = true;
        friendProfile.activity = "Old Game";
        friendProfile.lastSeen = 5;
        // The record alone.
        PersonRow row = personRow(AppState {}, friendProfile);
        QCOMPARE(row.name, QStringLiteral("Борис"));
        QCOMPARE(row.status.presence, QStringLiteral("online"));
        QCOMPARE(row.status.activity, QStringLiteral("Old Game"));
        // A realtime entry replaces presence and activity; an unknown last-seen keeps the record's.
        AppState state = withStatus("u2", "offline");
        row = personRow(state, friendProfile);
        QCOMPARE(row.status.presence, QStringLiteral("offline"));
        // The entry's activity is empty, and that emptiness replaces "Old Game"; it does not fall
        // back to the record as last-seen does.
        QCOMPARE(row.status.activity, QString());
        QCOMPARE(row.status.lastSeen, qint64(5));

        MemberRecord member;
        member.id = "u3";
        member.name = "Вера";
        member.serverNick = "Верочка";
        member.online = true;
        member.customStatus = "в отпуске";
        row = personRow(AppState {}, member);
        QCOMPARE(row.name, QStringLiteral("Верочка")); // the name shown on the server
        QCOMPARE(row.status.presence, QStringLiteral("online"));
        QCOMPARE(row.status.customStatus, QStringLiteral("в отпуске"));
        state = withStatus("u3", "dnd");
        row = personRow(state, member);
        QCOMPARE(row.status.presence, QStringLiteral("dnd"));
        // The entry carries no custom status, so the record's "в отпуске" goes too.
        QCOMPARE(row.status.customStatus, QString());
        // The user's own row shows the user's own status, whatever the record says.
        AppState mine;
        auto me = std::make_shared<CurrentUser>();
        // The same id as the member, which makes this the user's own row. The record still says
        // online, yet myStatus decides.
        me->id = "u3";
        mine.currentUser = me;
        mine.myStatus = "offline";
        QCOMPARE(personRow(mine, member).status.presence, QStringLiteral("offline"));
    }

    void ownNicknameIgnoresCase()
    {
        AppState state;
        QVERIFY(!isOwnNickname(state, "Anna")); // nobody signed in
        CurrentUser me;
        me.id = "u1";
        me.name = "Anna";
        state.currentUser = std::make_shared<const CurrentUser>(me);
        QVERIFY(isOwnNickname(state, "aNNA"));
        // The whole name has to match; sharing a beginning is not enough.
        QVERIFY(!isOwnNickname(state, "Annabel"));
    }

    // Finding nobody and failing to search both give an empty id, so the id alone can't tell them
    // apart. addFriendOutcome is given the whole search answer for that reason.
    void firstFoundUserIsAsked()
    {
        QCOMPARE(firstFoundUserId(usersFound({ "u7", "u8" })), QStringLiteral("u7"));
        QCOMPARE(firstFoundUserId(usersFound({})), QString());
        QCOMPARE(firstFoundUserId(failed("Сбой")), QString());
    }

    // An absent request stands for a search that led to no request. The nickname is Боб
    // throughout, and each outcome is worded in both languages.
    void addOutcomes_data()
    {
        QTest::addColumn<ApiResult>("search");
        QTest::addColumn<std::optional<ApiResult>>("request");
        QTest::addColumn<AddFriendResult>("result");
        QTest::addColumn<QString>("ru");
        QTest::addColumn<QString>("en");
        QTest::newRow("nobody found") << usersFound({}) << std::optional<ApiResult>() << AddFriendResult::NotFound
                                      << "Пользователь не найден."
                                      << "User not found.";
        QTest::newRow("already friends") << usersFound({ "u7" }) << std::optional<ApiResult>(requestAnswer(true, false))
                                         << AddFriendResult::AlreadyFriends << "Вы уже друзья с Боб!"
                                         << "You are already friends with Боб!";
        QTest::newRow("already friends wins over already")
            << usersFound({ "u7" }) << std::optional<ApiResult>(requestAnswer(true, true))
            << AddFriendResult::AlreadyFriends << "Вы уже друзья с Боб!"
            << "You are already friends with Боб!";
        QTest::newRow("already sent") << usersFound({ "u7" }) << std::optional<ApiResult>(requestAnswer(false, true))
                                      << AddFriendResult::AlreadySent << "Запрос Боб уже отправлен ранее!"
                                      << "Request Боб was already sent earlier!";
        QTest::newRow("sent") << usersFound({ "u7" }) << std::optional<ApiResult>(requestAnswer(false, false))
                              << AddFriendResult::Sent << "Запрос отправлен пользователю Боб!"
                              << "Friend request sent to Боб!";
        // The service's own wording goes through unchanged, so the Russian and English columns are
        // equal.
        QTest::newRow("service message shown as is")
            << usersFound({ "u7" }) << std::optional<ApiResult>(failed("Пользователь закрыл заявки"))
            << AddFriendResult::Failed << "Пользователь закрыл заявки"
            << "Пользователь закрыл заявки";
        // "Ошибка" followed by just a number tells the user nothing, so it is treated like an
        // empty message and replaced by the general text in the chosen language.
        QTest::newRow("bare status text") << usersFound({ "u7" }) << std::optional<ApiResult>(failed("Ошибка 502"))
                                          << AddFriendResult::Failed << "Ошибка при добавлении. Попробуйте позже."
                                          << "Error adding friend. Try again later.";
        QTest::newRow("empty message") << usersFound({ "u7" }) << std::optional<ApiResult>(failed(""))
                                       << AddFriendResult::Failed << "Ошибка при добавлении. Попробуйте позже."
                                       << "Error adding friend. Try again later.";
        // The bare-status rule has to match the entire message. One more word makes it the
        // service's text, which is kept.
        QTest::newRow("status text with more words is the service's")
            << usersFound({ "u7" }) << std::optional<ApiResult>(failed("Ошибка 502 шлюза")) << AddFriendResult::Failed
            << "Ошибка 502 шлюза"
            << "Ошибка 502 шлюза";
        // With no request to look at, the failed search itself decides: Failed, not NotFound,
        // though both leave no user id.
        QTest::newRow("failed search") << failed("Ошибка 500") << std::optional<ApiResult>() << AddFriendResult::Failed
                                       << "Ошибка при добавлении. Попробуйте позже."
                                       << "Error adding friend. Try again later.";
    }
    void addOutcomes()
    {
        QFETCH(ApiResult, search);
        QFETCH(std::optional<ApiResult>, request);
        QFETCH(AddFriendResult, result);
        QFETCH(QString, ru);
        QFETCH(QString, en);
        const AddFriendOutcome outcome = addFriendOutcome("Боб", search, request);
        QCOMPARE(outcome.result, result);
        QCOMPARE(outcome.nickname, QStringLiteral("Боб"));
        QCOMPARE(addFriendText("ru", outcome), ru);
        QCOMPARE(addFriendText("en", outcome), en);
        // Already being friends and having already asked count as success along with a fresh
        // request; NotFound and Failed do not.
        QCOMPARE(isAddFriendSuccess(outcome.result),
            result == AddFriendResult::AlreadyFriends || result == AddFriendResult::AlreadySent
                || result == AddFriendResult::Sent);
    }

    void selfOutcomeText()
    {
        // Built by hand because addFriendOutcome receives a nickname and two answers but not the
        // signed-in user, so it has nobody to compare the name with.
        const AddFriendOutcome self { AddFriendResult::Self, "anna", {} };
        QCOMPARE(addFriendText("ru", self), QStringLiteral("Нельзя добавить самого себя."));
        QCOMPARE(addFriendText("en", self), QStringLiteral("You can't add yourself."));
        QVERIFY(!isAddFriendSuccess(self.result));
    }
};

VEMRA_TEST_GUILESS_MAIN(TestFriends)
#include "tst_friends.moc"
