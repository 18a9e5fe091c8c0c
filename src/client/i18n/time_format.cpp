/*
 * Builds date and time texts in two ways. Absolute texts take a pattern for the language and let
 * that language's locale fill in the digits and month names. Relative texts take the distance
 * between two millisecond timestamps, choose a unit by its size, and join a number to words: the
 * time-ago text takes its words through the phrase dictionary, the activity text from the tables
 * here. The current day or moment is passed in by the caller, so the clock is not read here.
 */
#include "i18n/time_format.h"

#include "i18n/plural.h"
#include "i18n/translate.h"

#include <cmath>

namespace vemra::client::i18n {

namespace {

QString pattern(const QString& language, const char* english, const char* russian)
{
    return QString::fromUtf8(isEnglish(language) ? english : russian);
}

// The number stays outside the lookup, so the dictionary needs one entry for each form and not for
// each number: 3 minutes looks up "минуты назад" alone.
QString pieceAfterNumber(const QString& language, qint64 n, const char* russianPiece)
{
    return QString::number(n) + QLatin1Char(' ') + translatePhrase(language, QString::fromUtf8(russianPiece));
}

// The three time-ago forms go by 1, 2 to 4 and 5 and above (not by the full plural rule).
const char* timeAgoForm(qint64 n, const char* one, const char* few, const char* many)
{
    if (n == 1)
        return one;
    // The callers pass 1 or more; a 0 would come out as the few form.
    return n <= 4 ? few : many;
}

enum class Unit { Second, Minute, Hour, Day, Month };

// The Russian words stand in the accusative, which both "через минуту" and "минуту назад" take, so
// one set serves future and past.
struct UnitWords {
    // English singular and plural; Russian one, few and many forms.
    const char* enOne;
    const char* enOther;
    const char* ruOne;
    const char* ruFew;
    const char* ruMany;
};

UnitWords unitWords(Unit unit)
{
    switch (unit) {
    case Unit::Second:
        return { "second", "seconds", "секунду", "секунды", "секунд" };
    case Unit::Minute:
        return { "minute", "minutes", "минуту", "минуты", "минут" };
    case Unit::Hour:
        return { "hour", "hours", "час", "часа", "часов" };
    case Unit::Day:
        return { "day", "days", "день", "дня", "дней" };
    case Unit::Month:
        break;
    }
    return { "month", "months", "месяц", "месяца", "месяцев" };
}

// The locale's own word for an amount of a unit, where it has one ("yesterday", "позавчера").
std::optional<QString> relativeWord(bool english, Unit unit, qint64 amount)
{
    // Staying null means that the language has no word for this amount, and the caller then writes
    // a number and a unit.
    const char* word = nullptr;
    switch (unit) {
    case Unit::Second:
        if (amount == 0)
            word = english ? "now" : "сейчас";
        break;
    case Unit::Minute:
        if (amount == 0)
            word = english ? "this minute" : "в эту минуту";
        break;
    case Unit::Hour:
        if (amount == 0)
            word = english ? "this hour" : "в этот час";
        break;
    case Unit::Day:
        if (english) {
            word = amount == -1 ? "yesterday" : amount == 0 ? "today" : amount == 1 ? "tomorrow" : nullptr;
        } else {
            static const char* const days[] = { "позавчера", "вчера", "сегодня", "завтра", "послезавтра" };
            // Adding 2 maps -2..2 onto places 0..4, so -2 gives "позавчера". The bounds must match
            // the array. English has no such word for two days, so -2 becomes "2 days ago" there.
            if (amount >= -2 && amount <= 2)
                word = days[amount + 2];
        }
        break;
    case Unit::Month:
        if (amount >= -1 && amount <= 1) {
            static const char* const en[] = { "last month", "this month", "next month" };
            static const char* const ru[] = { "в прошлом месяце", "в этом месяце", "в следующем месяце" };
            word = (english ? en : ru)[amount + 1];
        }
        break;
    }
    if (!word)
        return std::nullopt;
    return QString::fromUtf8(word);
}

QString relativeAmount(const QString& language, Unit unit, qint64 amount)
{
    const bool english = isEnglish(language);
    if (auto word = relativeWord(english, unit, amount))
        return *word;
    // An amount of 0 does not get this far, because every unit has a word for it. The sign now
    // only picks the direction, and the size picks the noun.
    const bool past = amount < 0;
    const qint64 size = past ? -amount : amount;
    const QString number = localeFor(language).toString(size);
    const UnitWords words = unitWords(unit);
    if (english) {
        const QString noun = QString::fromUtf8(size == 1 ? words.enOne : words.enOther);
        return past ? number + QLatin1Char(' ') + noun + QStringLiteral(" ago")
                    : QStringLiteral("in ") + number + QLatin1Char(' ') + noun;
    }
    const QString noun = russianPlural(
        size, QString::fromUtf8(words.ruOne), QString::fromUtf8(words.ruFew), QString::fromUtf8(words.ruMany));
    return past ? number + QLatin1Char(' ') + noun + QStringLiteral(" назад")
                : QStringLiteral("через ") + number + QLatin1Char(' ') + noun;
}

// Half-way amounts round towards +infinity (-1.5 -> -1, 1.5 -> 2).
qint64 roundHalfUp(double value)
{
    // std::round would not do here: it takes halves away from zero, so -1.5 would become -2.
    return qint64(std::floor(value + 0.5));
}

} // namespace

QLocale localeFor(const QString& language)
{
    return isEnglish(language) ? QLocale(QLocale::English, QLocale::UnitedStates)
                               : QLocale(QLocale::Russian, QLocale::Russia);
}

QString localeName(const QString& language)
{
    // Has to name the same locale that localeFor builds; change the two together.
    return isEnglish(language) ? QStringLiteral("en-US") : QStringLiteral("ru-RU");
}

QString formatMessageTime(const QString& language, const QDateTime& at)
{
    // AP also switches hh to the 12-hour clock: 14:05 reads "02:05 PM" in English and "14:05" in
    // Russian.
    return localeFor(language).toString(at, pattern(language, "hh:mm AP", "HH:mm"));
}

QString formatDaySeparator(const QString& language, const QDate& day, const QDate& today)
{
    if (day == today)
        return translatePhrase(language, QStringLiteral("Сегодня"));
    // Tested before the years are compared, so on 1 January the day before still reads as
    // yesterday and not as a date with last year's number.
    if (day == today.addDays(-1))
        return translatePhrase(language, QStringLiteral("Вчера"));
    const QString format = day.year() == today.year() ? pattern(language, "MMMM d", "d MMMM")
                                                      : pattern(language, "MMMM d, yyyy", "d MMMM yyyy 'г'.");
    return localeFor(language).toString(day, format);
}

QString formatPostCreated(const QString& language, const QDateTime& at)
{
    // Letters in single quotes are copied as they are. Unquoted, the "a" of "at" would be read as
    // an AM/PM mark.
    return localeFor(language).toString(at, pattern(language, "MMMM d 'at' hh:mm AP", "d MMMM 'в' HH:mm"));
}

QString formatSearchResultTime(const QString& language, const QDateTime& at)
{
    return localeFor(language).toString(at, pattern(language, "MM/dd hh:mm AP", "dd.MM HH:mm"));
}

QString formatDate(const QString& language, const QDate& day)
{
    return localeFor(language).toString(day, pattern(language, "M/d/yyyy", "dd.MM.yyyy"));
}

QString formatDateTime(const QString& language, const QDateTime& at)
{
    return localeFor(language).toString(at, pattern(language, "M/d/yyyy, h:mm:ss AP", "dd.MM.yyyy, HH:mm:ss"));
}

QString formatTimeAgo(const QString& language, std::optional<qint64> timestampMs, qint64 nowMs)
{
    if (!timestampMs || *timestampMs == 0)
        return {};
    // Whole seconds, with a future moment held at 0. The divisions below drop the remainder too,
    // so 119 seconds is still 1 minute.
    const qint64 seconds = std::max<qint64>(0, (nowMs - *timestampMs) / 1000);
    if (seconds < 60)
        return translatePhrase(language, QStringLiteral("только что"));
    if (seconds < 3600) {
        const qint64 m = seconds / 60;
        return pieceAfterNumber(language, m, timeAgoForm(m, "минуту назад", "минуты назад", "минут назад"));
    }
    if (seconds < 86400) {
        const qint64 h = seconds / 3600;
        return pieceAfterNumber(language, h, timeAgoForm(h, "час назад", "часа назад", "часов назад"));
    }
    // Days are full spans of 24 hours, not calendar days: 47 hours ago gives 1 and reads as
    // yesterday, while 23 hours ago is still told in hours. There is no larger unit, so 400 days
    // stay a count of days.
    const qint64 d = seconds / 86400;
    if (d == 1)
        return translatePhrase(language, QStringLiteral("вчера"));
    return pieceAfterNumber(language, d, timeAgoForm(d, "вчера", "дня назад", "дней назад"));
}

QString formatRelativeActivity(const QString& language, std::optional<qint64> timestampMs, qint64 nowMs)
{
    if (!timestampMs || *timestampMs == 0)
        return {};
    // Negative for the past, the sign that relativeAmount expects.
    const double d = double(*timestampMs - nowMs);
    const double size = std::abs(d);
    constexpr double minute = 60'000, hour = 3'600'000, day = 86'400'000;
    if (size < minute)
        return relativeAmount(language, Unit::Second, roundHalfUp(d / 1000));
    // The unit is chosen before rounding, so an amount can round up to a full next unit: 59
    // minutes 40 seconds ago is -59.67 and reads "60 minutes ago". Exactly 90 seconds ago is -1.5
    // and reads "1 minute ago".
    if (size < hour)
        return relativeAmount(language, Unit::Minute, roundHalfUp(d / minute));
    if (size < day)
        return relativeAmount(language, Unit::Hour, roundHalfUp(d / hour));
    if (size < 30 * day)
        return relativeAmount(language, Unit::Day, roundHalfUp(d / day));
    // 45 days ago is -1.5 and rounds to -1, "last month"; 60 days ago reads "2 months ago".
    return relativeAmount(language, Unit::Month, roundHalfUp(d / (30 * day)));
}

} // namespace vemra::client::i18n
