/*
 * Decides what the friend views show: a presence word, the status line, the order of the rows and
 * the outcome of adding a friend. The functions work from their arguments alone, with time and
 * language passed in. userPresence yields the word that statusLine turns into text. For a new
 * friend, firstFoundUserId picks the target from the search answer, addFriendOutcome reduces the
 * search and request answers to one result, and addFriendText words it.
 */
#include "community/friends.h"

#include "i18n/time_format.h"
#include "i18n/translate.h"

#include <QCollator>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>

namespace vemra::client {

namespace {

// Any word other than "dnd" and "offline", the empty one included, counts as "online".
QString presenceWord(const QString& status)
{
    if (status == QLatin1String("dnd") || status == QLatin1String("offline"))
        return status;
    return QStringLiteral("online");
}

// "Ошибка 502" and the like: the REST client's text for an answer without a message of its own.
bool isBareStatusError(const QString& message)
{
    // The anchors demand that the whole message matches: "Ошибка 502" is bare, while "Ошибка 502:
    // нет связи" carries a text worth showing.
    static const QRegularExpression bare(QStringLiteral("^Ошибка \\d+$"));
    return bare.match(message).hasMatch();
}

} // namespace

QString userPresence(const AppState& state, const QString& userId, std::optional<bool> recordOnline,
    const QString& recordStatus, bool unknownWithoutRecord)
{
    // A held status entry outranks the record: with an "offline" entry the answer is "offline"
    // even if recordOnline is true.
    const auto entry = state.userStatuses->constFind(userId);
    if (entry != state.userStatuses->constEnd())
        return presenceWord(entry->status);
    // An absent flag differs from false: it means there is no record to go by, and only then can
    // the answer be "unknown".
    if (!recordOnline)
        return unknownWithoutRecord ? QStringLiteral("unknown") : QStringLiteral("offline");
    if (*recordOnline)
        return presenceWord(recordStatus);
    return QStringLiteral("offline");
}

QString statusLine(const QString& language, const StatusLineInput& input, qint64 now)
{
    const auto tr = [&](const char* russian) { return i18n::translatePhrase(language, QString::fromUtf8(russian)); };
    // Do not disturb comes first, so neither the activity nor the custom status shows in that
    // case.
    if (input.presence == QLatin1String("dnd"))
        return tr("не беспокоить");
    if (input.presence == QLatin1String("online")) {
        // A running activity outranks the custom status; the plain online text appears only when
        // both are empty.
        if (!input.activity.isEmpty())
            return QStringLiteral("🎮 ") + tr("Играет в") + QLatin1Char(' ') + input.activity;
        if (!input.customStatus.isEmpty())
            return input.customStatus;
        return tr("в сети");
    }
    if (input.presence == QLatin1String("offline")) {
        // Without a last seen time the line ends after the offline text, since there is nothing to
        // count from.
        if (input.lastSeen > 0)
            return tr("не в сети") + QStringLiteral(" · ") + tr("был(а) в сети") + QLatin1Char(' ')
                + i18n::formatTimeAgo(language, input.lastSeen, now);
        return tr("не в сети");
    }
    // Reached by any other word, such as the "unknown" that userPresence can return.
    return tr("не в друзьях");
}

std::vector<FriendProfile> friendPageOrder(
    const List<FriendProfile>& friends, const QString& filter, const QString& language)
{
    std::vector<FriendProfile> rows;
    for (const FriendProfile& friendProfile : *friends) {
        if (filter.isEmpty() || friendProfile.name.contains(filter, Qt::CaseInsensitive))
            rows.push_back(friendProfile);
    }
    // The collator sorts by the rules of the interface language; plain string comparison would
    // follow character codes instead.
    QCollator collator(i18n::localeFor(language));
    // Online friends come first, then names in order, so an online "Яна" precedes an offline
    // "Анна". Being stable, the sort leaves friends with equal names and the same online flag in
    // list order.
    std::stable_sort(rows.begin(), rows.end(), [&](const FriendProfile& a, const FriendProfile& b) {
        if (a.online != b.online)
            return a.online;
        return collator.compare(a.name, b.name) < 0;
    });
    return rows;
}

bool isOwnNickname(const AppState& state, const QString& nickname)
{
    // Letter case is ignored, so "anna" is one's own name for a user called "Anna". With nobody
    // signed in the answer is false.
    return state.currentUser && nickname.compare(state.currentUser->name, Qt::CaseInsensitive) == 0;
}

QString firstFoundUserId(const net::ApiResult& search)
{
    // A failed search and one without hits both give an empty id; addFriendOutcome tells them
    // apart by testing the search first.
    if (!search)
        return {};
    const QJsonArray users = search.object().value(QLatin1String("users")).toArray();
    return users.isEmpty() ? QString() : users.first().toObject().value(QLatin1String("id")).toString();
}

AddFriendOutcome addFriendOutcome(
    const QString& nickname, const net::ApiResult& search, const std::optional<net::ApiResult>& request)
{
    // Starts as Failed, so the error branches only have to add the message.
    AddFriendOutcome outcome { AddFriendResult::Failed, nickname, {} };
    if (!search) {
        outcome.errorMessage = search.error().message;
        return outcome;
    }
    // A missing request is reported as NotFound too, even if the search did find a user.
    if (firstFoundUserId(search).isEmpty() || !request) {
        outcome.result = AddFriendResult::NotFound;
        return outcome;
    }
    if (!*request) {
        outcome.errorMessage = request->error().message;
        return outcome;
    }
    const QJsonObject answer = request->object();
    // Friendship is tested first and wins if both flags are set. A missing flag reads as false, so
    // an answer with neither means that the request was sent.
    if (answer.value(QLatin1String("already_friends")).toBool())
        outcome.result = AddFriendResult::AlreadyFriends;
    else if (answer.value(QLatin1String("already")).toBool())
        outcome.result = AddFriendResult::AlreadySent;
    else
        outcome.result = AddFriendResult::Sent;
    return outcome;
}

bool isAddFriendSuccess(AddFriendResult result)
{
    // An existing friendship or an earlier request counts as success too, since the user already
    // has what was asked for.
    return result == AddFriendResult::AlreadyFriends || result == AddFriendResult::AlreadySent
        || result == AddFriendResult::Sent;
}

QString addFriendText(const QString& language, const AddFriendOutcome& outcome)
{
    const auto tr = [&](const char* russian) { return i18n::translatePhrase(language, QString::fromUtf8(russian)); };
    const QString& name = outcome.nickname;
    // Only Failed leaves the switch; the other results return their text inside it.
    switch (outcome.result) {
    case AddFriendResult::Self:
        return tr("Нельзя добавить самого себя.");
    case AddFriendResult::NotFound:
        return tr("Пользователь не найден.");
    case AddFriendResult::AlreadyFriends:
        return tr("Вы уже друзья с") + QLatin1Char(' ') + name + QLatin1Char('!');
    case AddFriendResult::AlreadySent:
        return tr("Запрос") + QLatin1Char(' ') + name + QLatin1Char(' ') + tr("уже отправлен ранее") + QLatin1Char('!');
    case AddFriendResult::Sent:
        return tr("Запрос отправлен пользователю") + QLatin1Char(' ') + name + QLatin1Char('!');
    case AddFriendResult::Failed:
        break;
    }
    // Trimming serves only the tests, so a message of nothing but spaces gets the general text. A
    // message worth showing is returned as it came and is not translated here.
    const QString message = outcome.errorMessage.trimmed();
    if (message.isEmpty() || isBareStatusError(message))
        return tr("Ошибка при добавлении. Попробуйте позже.");
    return outcome.errorMessage;
}

} // namespace vemra::client
