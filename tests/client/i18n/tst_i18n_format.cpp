/*
 * Checks Russian and English plural forms, counted nouns, relative times, dates and day separators
 * against tables of expected text. A function ending in _data builds the rows, and Qt Test runs
 * the function of the same name once per row; the QFETCH names and types there must match the
 * columns. Language and the current moment are passed in as arguments, so the machine's clock
 * plays no part. The two relative-time formatters follow different rules for rounding and plurals,
 * so an expectation from one table cannot be carried over to the other.
 */
#include "test_main.h"
#include "i18n/plural.h"
#include "i18n/time_format.h"
#include "i18n/translate.h"

#include <QRegularExpression>
#include <QTest>
#include <limits>
#include <optional>

using namespace vemra::client::i18n;

// Test columns keep their values through Qt's meta-type system, which has to know these enums. The
// macro must stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(vemra::client::i18n::PluralForm)
Q_DECLARE_METATYPE(vemra::client::i18n::Counted)

namespace {
constexpr qint64 kNow = 1'709'629'507'000; // any fixed moment
// All in milliseconds, the unit of kNow, so kDay is 86'400'000.
constexpr qint64 kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute, kDay = 24 * kHour;

// The single-digit day, month, hour, minute and second show which formats pad with zeros: the same
// moment gives 05.03.2024 in Russian and 3/5/2024 in English.
const QDateTime kMorning(QDate(2024, 3, 5), QTime(9, 5, 7));
const QDateTime kEvening(QDate(2024, 3, 5), QTime(21, 40, 0));
// Noon and the half hour after midnight are the two places where a 12-hour clock is not simply the
// hour or the hour minus 12.
const QDateTime kNoon(QDate(2024, 12, 25), QTime(12, 0, 0));
const QDateTime kMidnight(QDate(2024, 1, 1), QTime(0, 30, 0));
} // namespace

class TstI18nFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pluralForm_data();
    void pluralForm();
    void counts_data();
    void counts();
    void timeAgo_data();
    void timeAgo();
    void englishTimeAgoHasNoRussianLeft();
    void relativeActivity_data();
    void relativeActivity();
    void dateTimes_data();
    void dateTimes();
    void daySeparator_data();
    void daySeparator();
};

// Qt Test calls this once before the first test function, so the German default holds for all of
// them. A formatter that relied on the default locale would then print a German month name and
// fail its row.
void TstI18nFormat::initTestCase()
{
    // The machine's locale must not leak into any format: run under a third one.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// The form depends on the last two digits: 11 to 14 take Many; otherwise a last digit of 1 takes
// One, 2 to 4 take Few, and the rest take Many. So 21 is One and 22 is Few, while 111 and 112 are
// Many. The sign does not count: -1 is One and -13 is Many.
void TstI18nFormat::pluralForm_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<PluralForm>("form");

    // The smallest qint64 has no positive counterpart, so negating n before taking its last digits
    // would overflow. It ends in 08 and the largest value in 07, and both give Many.
    const struct {
        qint64 n;
        PluralForm form;
    } cases[] = {
        { 0, PluralForm::Many }, { 1, PluralForm::One }, { 2, PluralForm::Few }, { 4, PluralForm::Few },
        { 5, PluralForm::Many }, { 11, PluralForm::Many }, { 12, PluralForm::Many }, { 14, PluralForm::Many },
        { 20, PluralForm::Many }, { 21, PluralForm::One }, { 22, PluralForm::Few }, { 25, PluralForm::Many },
        { 101, PluralForm::One }, { 111, PluralForm::Many }, { 112, PluralForm::Many }, { 122, PluralForm::Few },
        { 1001, PluralForm::One }, { -1, PluralForm::One }, { -13, PluralForm::Many },
        { std::numeric_limits<qint64>::min(), PluralForm::Many }, // ...808
        { std::numeric_limits<qint64>::max(), PluralForm::Many }, // ...807
    };
    for (const auto& c : cases)
        QTest::addRow("%lld", c.n) << c.n << c.form;
}

void TstI18nFormat::pluralForm()
{
    QFETCH(qint64, n);
    QFETCH(PluralForm, form);
    QCOMPARE(russianPluralForm(n), form);
}

// Russian counts follow the three plural forms, while English has a singular for exactly 1 and a
// plural for everything else. Hence 21 is singular in Russian ("21 сообщение") but plural in
// English ("21 messages"), and 0 takes the plural in both.
void TstI18nFormat::counts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<Counted>("what");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("expected");

    const auto messages = Counted::Messages;
    const auto members = Counted::Members;
    QTest::newRow("ru 1 message") << "ru" << messages << qint64(1) << "1 сообщение";
    QTest::newRow("ru 21 messages") << "ru" << messages << qint64(21) << "21 сообщение";
    QTest::newRow("ru 22 messages") << "ru" << messages << qint64(22) << "22 сообщения";
    QTest::newRow("ru 25 messages") << "ru" << messages << qint64(25) << "25 сообщений";
    QTest::newRow("ru 11 messages") << "ru" << messages << qint64(11) << "11 сообщений";
    QTest::newRow("ru 111 messages") << "ru" << messages << qint64(111) << "111 сообщений";
    QTest::newRow("ru 0 messages") << "ru" << messages << qint64(0) << "0 сообщений";
    QTest::newRow("ru 1 member") << "ru" << members << qint64(1) << "1 участник";
    QTest::newRow("ru 3 members") << "ru" << members << qint64(3) << "3 участника";
    QTest::newRow("ru 14 members") << "ru" << members << qint64(14) << "14 участников";
    QTest::newRow("en 1 message") << "en" << messages << qint64(1) << "1 message";
    QTest::newRow("en 21 messages") << "en" << messages << qint64(21) << "21 messages";
    QTest::newRow("en 0 messages") << "en" << messages << qint64(0) << "0 messages";
    QTest::newRow("en 1 member") << "en" << members << qint64(1) << "1 member";
    QTest::newRow("en 2 members") << "en" << members << qint64(2) << "2 members";
    QTest::newRow("en 101 members") << "en" << members << qint64(101) << "101 members";
}

void TstI18nFormat::counts()
{
    QFETCH(QString, language);
    QFETCH(Counted, what);
    QFETCH(qint64, n);
    QFETCH(QString, expected);
    QCOMPARE(formatCount(language, what, n), expected);
}

// Ages are cut down to whole units, never rounded up: minutes below one hour, hours below one day,
// then days without an upper limit. Less than a minute, or a moment in the future, reads as "just
// now".
void TstI18nFormat::timeAgo_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<std::optional<qint64>>("age"); // now minus the moment; nullopt for none
    QTest::addColumn<QString>("expected");

    const std::optional<qint64> none;
    const auto ago = [](qint64 ms) { return std::optional<qint64>(ms); };
    // Without a moment there is nothing to say, so the result is empty text and not "just now".
    QTest::newRow("no timestamp") << "ru" << none << "";
    QTest::newRow("ru now") << "ru" << ago(0) << "только что";
    // 59,999 ms is the last millisecond before the text switches to minutes.
    QTest::newRow("ru 59 s") << "ru" << ago(59 * kSecond + 999) << "только что";
    QTest::newRow("ru future") << "ru" << ago(-5 * kMinute) << "только что";
    QTest::newRow("ru 60 s") << "ru" << ago(kMinute) << "1 минуту назад";
    QTest::newRow("ru 90 s") << "ru" << ago(90 * kSecond) << "1 минуту назад";
    QTest::newRow("ru 2 min") << "ru" << ago(2 * kMinute) << "2 минуты назад";
    // 4 min 59 s still counts as 4, which also keeps the noun in its 2-to-4 form.
    QTest::newRow("ru 4 min") << "ru" << ago(4 * kMinute + 59 * kSecond) << "4 минуты назад";
    QTest::newRow("ru 5 min") << "ru" << ago(5 * kMinute) << "5 минут назад";
    // The noun here is chosen by the size of the number (1, 2 to 4, 5 and more) and not by its
    // last digit. So 21 shares the form of 5, although russianPluralForm gives One for 21.
    // Switching this formatter to that function would change this row, the next one and the 23
    // hour row.
    QTest::newRow("ru 21 min keeps the many form") << "ru" << ago(21 * kMinute) << "21 минут назад";
    QTest::newRow("ru 22 min keeps the many form") << "ru" << ago(22 * kMinute) << "22 минут назад";
    // One millisecond short of an hour: 3,599,999 ms divided by 60,000 gives 59 whole minutes.
    QTest::newRow("ru 59 min") << "ru" << ago(kHour - 1) << "59 минут назад";
    QTest::newRow("ru 1 h") << "ru" << ago(kHour) << "1 час назад";
    QTest::newRow("ru 4 h") << "ru" << ago(4 * kHour) << "4 часа назад";
    QTest::newRow("ru 5 h") << "ru" << ago(5 * kHour) << "5 часов назад";
    QTest::newRow("ru 23 h") << "ru" << ago(kDay - 1) << "23 часов назад";
    QTest::newRow("ru 24 h") << "ru" << ago(kDay) << "вчера";
    // 36 hours hold one whole day, and one day is worded as "yesterday". Elapsed time decides
    // this, not the calendar date.
    QTest::newRow("ru 36 h") << "ru" << ago(36 * kHour) << "вчера";
    QTest::newRow("ru 3 days") << "ru" << ago(3 * kDay) << "3 дня назад";
    QTest::newRow("ru 5 days") << "ru" << ago(5 * kDay) << "5 дней назад";
    // Days are the largest unit here; there is no step to months or years.
    QTest::newRow("ru 400 days") << "ru" << ago(400 * kDay) << "400 дней назад";
    QTest::newRow("en now") << "en" << ago(0) << "just now";
    QTest::newRow("en future") << "en" << ago(-kDay) << "just now";
    QTest::newRow("en 90 s") << "en" << ago(90 * kSecond) << "1 minute ago";
    QTest::newRow("en 3 min") << "en" << ago(3 * kMinute) << "3 minutes ago";
    QTest::newRow("en 7 min") << "en" << ago(7 * kMinute) << "7 minutes ago";
    QTest::newRow("en 1 h") << "en" << ago(kHour) << "1 hour ago";
    QTest::newRow("en 4 h") << "en" << ago(4 * kHour) << "4 hours ago";
    QTest::newRow("en 6 h") << "en" << ago(6 * kHour) << "6 hours ago";
    QTest::newRow("en 36 h") << "en" << ago(36 * kHour) << "yesterday";
    QTest::newRow("en 3 days") << "en" << ago(3 * kDay) << "3 days ago";
    QTest::newRow("en 10 days") << "en" << ago(10 * kDay) << "10 days ago";
}

void TstI18nFormat::timeAgo()
{
    QFETCH(QString, language);
    QFETCH(std::optional<qint64>, age);
    QFETCH(QString, expected);
    // A positive age lies in the past, so it is subtracted from now. An empty age is handed on as
    // an empty moment, which lets the "no timestamp" row reach the formatter.
    const std::optional<qint64> moment = age ? std::optional<qint64>(kNow - *age) : std::nullopt;
    QCOMPARE(formatTimeAgo(language, moment, kNow), expected);
}

void TstI18nFormat::englishTimeAgoHasNoRussianLeft()
{
    // Every Russian piece the formatter uses must be a key of the dictionary: walk each range.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    // One age for each wording: just now, then the 1, 2-to-4 and 5-and-more forms of minutes and
    // hours, then yesterday and the two plural forms of days. A wording added to the formatter
    // needs an age here as well.
    const qint64 ages[]
        = { 0, kMinute, 2 * kMinute, 5 * kMinute, kHour, 2 * kHour, 5 * kHour, kDay, 2 * kDay, 5 * kDay };
    for (qint64 age : ages) {
        const QString text = formatTimeAgo("en", kNow - age, kNow);
        // A phrase missing from the dictionary comes back in Russian, so a Cyrillic letter in
        // English output gives away a missing key. The empty check is needed because empty text
        // contains no Cyrillic either.
        QVERIFY2(!text.isEmpty() && !text.contains(cyrillic), qPrintable(text));
    }
    QCOMPARE(formatDaySeparator("en", QDate(2024, 3, 5), QDate(2024, 3, 5)), u"Today");
    QCOMPARE(formatDaySeparator("en", QDate(2024, 3, 4), QDate(2024, 3, 5)), u"Yesterday");
}

// Offsets are signed, negative for the past, and are rounded to the nearest unit with halves going
// towards the future: -2.5 becomes -2 and -1.5 becomes -1. Units run from seconds to months, and a
// month counts as 30 days.
void TstI18nFormat::relativeActivity_data()
{
    QTest::addColumn<std::optional<qint64>>("offset"); // the moment minus now
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("en");

    const auto at = [](qint64 ms) { return std::optional<qint64>(ms); };
    QTest::newRow("missing") << std::optional<qint64>() << ""
                             << "";
    QTest::newRow("now") << at(0) << "сейчас"
                         << "now";
    // -0.4 s rounds to 0, which has a word of its own instead of "0 seconds".
    QTest::newRow("less than half a second ago") << at(-400) << "сейчас"
                                                 << "now";
    QTest::newRow("1 s ago") << at(-kSecond) << "1 секунду назад"
                             << "1 second ago";
    QTest::newRow("30 s ago") << at(-30 * kSecond) << "30 секунд назад"
                              << "30 seconds ago";
    QTest::newRow("5 min ago") << at(-5 * kMinute) << "5 минут назад"
                               << "5 minutes ago";
    // Plurals go by the last digits here, so 22 takes the Few form "минуты", where formatTimeAgo
    // writes "22 минут".
    QTest::newRow("22 min ago") << at(-22 * kMinute) << "22 минуты назад"
                                << "22 minutes ago";
    // -150 s is -2.5 minutes. Rounding halves away from zero, as qRound64 or std::round would,
    // gives -3 and fails this row.
    QTest::newRow("2.5 min ago rounds up to -2") << at(-150 * kSecond) << "2 минуты назад"
                                                 << "2 minutes ago";
    // 90 minutes is past the hour, so the unit is hours, and -1.5 rounds to -1.
    QTest::newRow("90 min ago rounds to 1 h") << at(-90 * kMinute) << "1 час назад"
                                              << "1 hour ago";
    QTest::newRow("in 2 h") << at(2 * kHour) << "через 2 часа"
                            << "in 2 hours";
    QTest::newRow("in 1 min") << at(kMinute) << "через 1 минуту"
                              << "in 1 minute";
    QTest::newRow("1 day ago") << at(-kDay) << "вчера"
                               << "yesterday";
    // -36 h is -1.5 days and rounds to -1, the value worded as "yesterday".
    QTest::newRow("36 h ago") << at(-36 * kHour) << "вчера"
                              << "yesterday";
    // Russian has a single word for two days back while English counts the days, so the special
    // words differ by language and cannot be carried over one for one.
    QTest::newRow("2 days ago") << at(-2 * kDay) << "позавчера"
                                << "2 days ago";
    QTest::newRow("3 days ago") << at(-3 * kDay) << "3 дня назад"
                                << "3 days ago";
    QTest::newRow("21 days ago") << at(-21 * kDay) << "21 день назад"
                                 << "21 days ago";
    QTest::newRow("tomorrow") << at(kDay) << "завтра"
                              << "tomorrow";
    QTest::newRow("29 days ago") << at(-29 * kDay) << "29 дней назад"
                                 << "29 days ago";
    // 30 days is the first value shown in months, and one month back is worded as "last month".
    // The row above, at 29 days, still counts days.
    QTest::newRow("30 days ago is a month") << at(-30 * kDay) << "в прошлом месяце"
                                            << "last month";
    // 45 / 30 is 1.5 months, and -1.5 rounds to -1.
    QTest::newRow("45 days ago rounds to 1 month") << at(-45 * kDay) << "в прошлом месяце"
                                                   << "last month";
    QTest::newRow("90 days ago") << at(-90 * kDay) << "3 месяца назад"
                                 << "3 months ago";
    QTest::newRow("in 150 days") << at(150 * kDay) << "через 5 месяцев"
                                 << "in 5 months";
}

void TstI18nFormat::relativeActivity()
{
    QFETCH(std::optional<qint64>, offset);
    QFETCH(QString, ru);
    QFETCH(QString, en);
    // The offset is added, the reverse of timeAgo, where the age is subtracted. Both languages are
    // then checked against the same moment.
    const std::optional<qint64> moment = offset ? std::optional<qint64>(kNow + *offset) : std::nullopt;
    QCOMPARE(formatRelativeActivity("ru", moment, kNow), ru);
    QCOMPARE(formatRelativeActivity("en", moment, kNow), en);
}

// The kind column names the formatter that dateTimes calls. English times are padded to two digits
// in the message, post and search formats ("09:40 PM") but not in the full date and time ("9:40:00
// PM"); dates are likewise padded in search results ("03/05") and not in the plain date
// ("3/5/2024").
void TstI18nFormat::dateTimes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("expected");

    QTest::newRow("message time ru") << "ru"
                                     << "message" << kMorning << "09:05";
    QTest::newRow("message time en") << "en"
                                     << "message" << kMorning << "09:05 AM";
    QTest::newRow("message time ru evening") << "ru"
                                             << "message" << kEvening << "21:40";
    QTest::newRow("message time en evening") << "en"
                                             << "message" << kEvening << "09:40 PM";
    // Hour 12 stays 12 and turns to PM; subtracting 12 from it would give 00.
    QTest::newRow("message time en noon") << "en"
                                          << "message" << kNoon << "12:00 PM";
    // Hour 0 is written as 12 AM in English, while the Russian row below keeps 00.
    QTest::newRow("message time en after midnight") << "en"
                                                    << "message" << kMidnight << "12:30 AM";
    QTest::newRow("message time ru after midnight") << "ru"
                                                    << "message" << kMidnight << "00:30";
    QTest::newRow("post ru") << "ru"
                             << "post" << kMorning << "5 марта в 09:05";
    QTest::newRow("post en") << "en"
                             << "post" << kMorning << "March 5 at 09:05 AM";
    QTest::newRow("post ru December") << "ru"
                                      << "post" << kNoon << "25 декабря в 12:00";
    QTest::newRow("search ru") << "ru"
                               << "search" << kMorning << "05.03 09:05";
    QTest::newRow("search en") << "en"
                               << "search" << kMorning << "03/05 09:05 AM";
    QTest::newRow("search ru evening") << "ru"
                                       << "search" << kEvening << "05.03 21:40";
    QTest::newRow("date ru") << "ru"
                             << "date" << kMorning << "05.03.2024";
    QTest::newRow("date en") << "en"
                             << "date" << kMorning << "3/5/2024";
    QTest::newRow("date time ru") << "ru"
                                  << "datetime" << kMorning << "05.03.2024, 09:05:07";
    QTest::newRow("date time en") << "en"
                                  << "datetime" << kEvening << "3/5/2024, 9:40:00 PM";
    // "de" matches the default locale set in initTestCase, yet the month must still come out in
    // Russian: neither the unknown code nor the default locale may bring in German.
    QTest::newRow("unknown language formats as ru") << "de"
                                                    << "post" << kMorning << "5 марта в 09:05";
}

void TstI18nFormat::dateTimes()
{
    QFETCH(QString, language);
    QFETCH(QString, kind);
    QFETCH(QDateTime, at);
    QFETCH(QString, expected);
    QString text;
    // Any kind not named in this chain ends in the last branch, so a mistyped kind in a new row is
    // formatted as a full date and time.
    if (kind == u"message")
        text = formatMessageTime(language, at);
    else if (kind == u"post")
        text = formatPostCreated(language, at);
    else if (kind == u"search")
        text = formatSearchResultTime(language, at);
    else if (kind == u"date")
        text = formatDate(language, at.date());
    else
        text = formatDateTime(language, at);
    QCOMPARE(text, expected);
}

// The rules apply in order: the same day, the day before, a date in the same year without the
// year, and any other date with it. Whole calendar days are compared, not elapsed hours as in
// formatTimeAgo.
void TstI18nFormat::daySeparator_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("expected");

    const QDate today(2024, 3, 5);
    QTest::newRow("ru today") << "ru" << today << today << "Сегодня";
    QTest::newRow("en today") << "en" << today << today << "Today";
    QTest::newRow("ru yesterday") << "ru" << today.addDays(-1) << today << "Вчера";
    QTest::newRow("en yesterday") << "en" << today.addDays(-1) << today << "Yesterday";
    // The day before wins over the change of year. If the year were compared first, this would
    // read as a full date with 2023.
    QTest::newRow("ru yesterday across a year") << "ru" << QDate(2023, 12, 31) << QDate(2024, 1, 1) << "Вчера";
    QTest::newRow("ru this year") << "ru" << QDate(2024, 2, 29) << today << "29 февраля";
    QTest::newRow("en this year") << "en" << QDate(2024, 2, 29) << today << "February 29";
    QTest::newRow("ru two days back") << "ru" << QDate(2024, 3, 3) << today << "3 марта";
    QTest::newRow("ru other year") << "ru" << QDate(2023, 11, 15) << today << "15 ноября 2023 г.";
    QTest::newRow("en other year") << "en" << QDate(2023, 11, 15) << today << "November 15, 2023";
    // Two days back is already a plain date, and since the year differs it is written out, however
    // near the day is.
    QTest::newRow("en last day of the year before")
        << "en" << QDate(2023, 12, 30) << QDate(2024, 1, 1) << "December 30, 2023";
}

void TstI18nFormat::daySeparator()
{
    QFETCH(QString, language);
    QFETCH(QDate, day);
    QFETCH(QDate, today);
    QFETCH(QString, expected);
    QCOMPARE(formatDaySeparator(language, day, today), expected);
}

VEMRA_TEST_GUILESS_MAIN(TstI18nFormat)
#include "tst_i18n_format.moc"
