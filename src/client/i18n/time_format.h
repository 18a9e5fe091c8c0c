#pragma once

// Dates, times and relative times in the interface language. The locale is "en-US" for "en" and
// "ru-RU" otherwise; every pattern is spelled out here so the output never depends on the machine's
// own locale settings. Date-time arguments are shown in their own Qt::TimeSpec (local time for
// QDateTime::fromMSecsSinceEpoch).

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

namespace vemra::client::i18n {

QLocale localeFor(const QString& language);
QString localeName(const QString& language); // "en-US" or "ru-RU"

// Time of a message: hour and minute, two digits each ("09:05"; "09:05 AM").
QString formatMessageTime(const QString& language, const QDateTime& at);

// Day separator of a message list: "Сегодня", "Вчера" (through the phrase dictionary), else the day
// and the month as a word ("5 марта"; "March 5"), with the year when it is not today's year
// ("5 марта 2023 г."; "March 5, 2023").
QString formatDaySeparator(const QString& language, const QDate& day, const QDate& today);

// Creation of a forum post: day, month as a word, hour and minute ("5 марта в 09:05"; "March 5 at 09:05 AM").
QString formatPostCreated(const QString& language, const QDateTime& at);

// A search result: day and month as two digits each, a blank, hour and minute ("05.03 09:05"; "03/05 09:05 AM").
QString formatSearchResultTime(const QString& language, const QDateTime& at);

// The locale's plain date and date-time ("05.03.2024"; "3/5/2024" and "05.03.2024, 09:05:07";
// "3/5/2024, 9:05:07 AM"). Texts shown without a translator pass "ru" here.
QString formatDate(const QString& language, const QDate& day);
QString formatDateTime(const QString& language, const QDateTime& at);

// How long ago a moment was (last seen, member lists, profiles, DM list): "только что"; "1 минуту
// назад", "3 минуты назад", "21 минут назад"; "1 час назад", "4 часа назад", "5 часов назад"; "вчера",
// "3 дня назад", "5 дней назад". Only the Russian pieces pass through the phrase dictionary, so English
// reads "just now", "3 minutes ago", "yesterday". The forms go by 1, 2 to 4 and 5 and above only. A
// moment in the future reads as "только что"; no timestamp (or 0) gives an empty text.
QString formatTimeAgo(const QString& language, std::optional<qint64> timestampMs, qint64 nowMs);

// Activity on a forum card: the locale's relative time, a word where the language has one ("вчера",
// "позавчера", "yesterday", "now"), else a number and a unit ("3 дня назад", "in 2 hours"). The unit
// is seconds below a minute, then minutes, hours, days below 30 days, then months of 30 days, with
// the amount rounded half up. No timestamp gives an empty text.
QString formatRelativeActivity(const QString& language, std::optional<qint64> timestampMs, qint64 nowMs);

} // namespace vemra::client::i18n
