/*
 * Pure functions that settle what a profile or user card shows: which presence source counts, how
 * medals and dates read, and where the card opens. Both presence functions look first at the
 * user's own status, then at the live presence entry, then at the data the caller passes in, and
 * reduce the result to "online", "dnd" or "offline". Nothing is stored between calls except a
 * constant table of English medal texts.
 */
#include "community/profile_rules.h"

#include "i18n/time_format.h"
#include "i18n/translate.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <algorithm>

namespace vemra::client {

namespace {

// Any status other than these two, an empty one included, counts as online, so callers need to
// handle just three values.
QString normalizedPresence(const QString& status)
{
    if (status == QLatin1String("dnd") || status == QLatin1String("offline"))
        return status;
    return QStringLiteral("online");
}

// The pointer leads into the state's hash and is good only while that stays unchanged.
const UserStatusEntry* statusEntry(const AppState& state, const QString& userId)
{
    const auto it = state.userStatuses->constFind(userId);
    return it == state.userStatuses->constEnd() ? nullptr : &*it;
}

bool isSelf(const AppState& state, const QString& userId)
{
    return state.currentUser && !userId.isEmpty() && state.currentUser->id == userId;
}

} // namespace

QString profilePresence(const AppState& state, const QString& userId, const QString& profileStatus)
{
    if (isSelf(state, userId))
        return normalizedPresence(state.myStatus);
    if (const UserStatusEntry* entry = statusEntry(state, userId))
        return normalizedPresence(entry->status);
    return normalizedPresence(profileStatus);
}

// Differs from profilePresence in its last steps: an empty record status does not mean online
// here. It falls back on the online flag, and an unset flag means offline.
QString hoverCardPresence(
    const AppState& state, const QString& userId, const QString& recordStatus, std::optional<bool> recordOnline)
{
    if (isSelf(state, userId))
        return normalizedPresence(state.myStatus);
    if (const UserStatusEntry* entry = statusEntry(state, userId))
        return normalizedPresence(entry->status);
    if (!recordStatus.isEmpty())
        return normalizedPresence(recordStatus);
    return recordOnline.value_or(false) ? QStringLiteral("online") : QStringLiteral("offline");
}

// The table serves English alone. Other languages, and ids it lacks, get the name and description
// passed in, so a new medal still shows in English, with the service's wording.
MedalText medalText(const QString& language, const QString& medalId, const QString& name, const QString& description)
{
    static const QHash<QString, MedalText> english {
        { QStringLiteral("first_words"), { QStringLiteral("First Words"), QStringLiteral("Send 100 messages") } },
        { QStringLiteral("chatty"), { QStringLiteral("Chatterbox"), QStringLiteral("Send 1,000 messages") } },
        { QStringLiteral("megaphone"), { QStringLiteral("Megaphone"), QStringLiteral("Send 10,000 messages") } },
        { QStringLiteral("builder"), { QStringLiteral("Builder"), QStringLiteral("Create 5 servers") } },
        { QStringLiteral("empire"), { QStringLiteral("Empire"), QStringLiteral("Create 20 servers") } },
        { QStringLiteral("mic_check"),
            { QStringLiteral("Microphone"), QStringLiteral("Spend 5 hours in voice channels") } },
        { QStringLiteral("voice_veteran"),
            { QStringLiteral("Voice Veteran"), QStringLiteral("Spend 50 hours in voice channels") } },
        { QStringLiteral("popular"),
            { QStringLiteral("Favourite"), QStringLiteral("Get 50 reactions on your messages") } },
        { QStringLiteral("superstar"),
            { QStringLiteral("Superstar"), QStringLiteral("Get 500 reactions on your messages") } },
    };
    if (i18n::isEnglish(language)) {
        const auto it = english.constFind(medalId);
        if (it != english.constEnd())
            return *it;
    }
    return { name, description };
}

// Zero or a negative time means the date is unknown. Otherwise the day is that of the local time
// zone.
QString joinedDate(const QString& language, qint64 createdAtMs)
{
    if (createdAtMs <= 0)
        return QStringLiteral("—");
    return i18n::formatDate(language, QDateTime::fromMSecsSinceEpoch(createdAtMs).date());
}

QString aboutLine(const QString& language, qint64 createdAtMs)
{
    // Tested here as well, so that an unknown date reads as a word within the sentence and not as
    // joinedDate's dash.
    const QString date = createdAtMs > 0 ? joinedDate(language, createdAtMs)
                                         : i18n::translatePhrase(language, QStringLiteral("недавно"));
    return i18n::translatePhrase(language, QStringLiteral("Пользователь платформы VEMRA")) + QLatin1Char(' ')
        + i18n::translatePhrase(language, QStringLiteral("Зарегистрирован")) + QLatin1Char(' ') + date
        + QLatin1Char('.');
}

// Prefers the right side of the anchor with tops aligned, flips on each axis when there is no
// room, then clamps. With a window 1000 wide, a card 300 wide and an anchor from 860 to 900, x
// starts at 912; 1212 exceeds 992, so it becomes 860 - 12 - 300 = 548.
QPointF hoverCardPosition(const QRectF& anchor, const QSizeF& card, const QSizeF& window)
{
    constexpr qreal gap = 12;
    constexpr qreal keep = 8;
    constexpr qreal least = 4;
    qreal x = anchor.right() + gap;
    if (x + card.width() > window.width() - keep)
        x = anchor.left() - gap - card.width();
    qreal y = anchor.top();
    // Too low a card is lined up with the anchor's bottom edge and grows upwards instead.
    if (y + card.height() > window.height() - keep)
        y = anchor.bottom() - card.height();
    // The upper bound first: on a window smaller than the card the lower bound wins.
    x = std::max(least, std::min(x, window.width() - card.width() - keep));
    // For a card 200 high in a window 150 high the upper bound is -58, so y becomes 4 and the
    // card's top stays visible.
    y = std::max(least, std::min(y, window.height() - card.height() - keep));
    return { x, y };
}

} // namespace vemra::client
