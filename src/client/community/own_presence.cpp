/*
 * Pure helpers for the signed-in user's own presence: two setters that return a new state with one
 * field replaced, the text of the status line, and the merge of a profile reply into the user
 * record. None of them keeps state or sends anything.
 */
#include "community/own_presence.h"

#include "account/generated_avatar.h"
#include "i18n/translate.h"
#include "state/transitions.h"

namespace vemra::client {

AppState setMyStatus(const AppState& state, const QString& status)
{
    return withField(state, &AppState::myStatus, status);
}

AppState setMyActivity(const AppState& state, const QString& activity)
{
    return withField(state, &AppState::myActivity, activity);
}

QString ownStatusLine(
    const QString& language, const QString& myStatus, const QString& myActivity, const QString& myCustomStatus)
{
    // The order of the tests is the precedence: a custom status is shown even while "offline", and
    // a game hides "dnd". With status "dnd" and activity "Chess" the line names Chess, not the dnd
    // word.
    if (!myCustomStatus.isEmpty())
        return QStringLiteral("«") + myCustomStatus + QStringLiteral("»");
    if (!myActivity.isEmpty() && myStatus != QLatin1String("offline"))
        return QStringLiteral("🎮 ") + i18n::keyedText(language, QStringLiteral("playing")) + QLatin1Char(' ')
            + myActivity;
    if (myStatus == QLatin1String("dnd") || myStatus == QLatin1String("offline"))
        return i18n::keyedText(language, myStatus);
    // A status other than the two above, an empty one included, reads as online.
    return i18n::keyedText(language, QStringLiteral("online"));
}

CurrentUser profileReplyUser(const CurrentUser& old, const QJsonObject& reply)
{
    CurrentUser user = CurrentUser::fromWire(reply);
    // Later lookups match the user by id, so a reply without one must not blank it.
    if (user.id.isEmpty())
        user.id = old.id;
    // A missing or non-string field reads as an empty string here, so it counts as not given and
    // the old policy stays.
    const auto policy = [&](const char* field, const QString& previous) {
        const QString given = reply.value(QLatin1String(field)).toString();
        if (!given.isEmpty())
            return given;
        return previous.isEmpty() ? QStringLiteral("everyone") : previous;
    };
    user.friendRequestsPolicy = policy("friendRequestsPolicy", old.friendRequestsPolicy);
    user.callPolicy = policy("callPolicy", old.callPolicy);
    // As at sign-in: a user without a picture gets the generated one.
    if (user.avatar.isEmpty())
        user.avatar = generatedAvatar(user.name);
    user.badge = old.badge;
    return user;
}

} // namespace vemra::client
