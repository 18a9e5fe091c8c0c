/*
 * Turns a signed count into the noun that goes with it, and puts the number in front where asked.
 * Russian looks at the last digit and the last two digits of the count's size to choose one of
 * three words passed in; English only asks whether the count is 1. The rule itself holds no words,
 * so it serves any noun with three forms.
 */
#include "i18n/plural.h"

#include "i18n/translate.h"

namespace vemra::client::i18n {

PluralForm russianPluralForm(qint64 n)
{
    // Negating in unsigned arithmetic gives the smallest qint64 a size as well.
    const quint64 size = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    const auto mod10 = size % 10;
    const auto mod100 = size % 100;
    if (mod10 == 1 && mod100 != 11)
        return PluralForm::One;
    // The last two digits keep the teens out: 12 ends in 2 but gives Many, while 22 gives Few.
    if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14))
        return PluralForm::Few;
    return PluralForm::Many;
}

QString russianPlural(qint64 n, const QString& one, const QString& few, const QString& many)
{
    switch (russianPluralForm(n)) {
    case PluralForm::One:
        return one;
    case PluralForm::Few:
        return few;
    case PluralForm::Many:
        break;
    }
    return many;
}

QString countNoun(const QString& language, Counted what, qint64 n)
{
    if (isEnglish(language)) {
        // The sign counts here: -1 gives "messages", while the Russian rule gives -1 the form of
        // 1.
        const bool singular = n == 1;
        switch (what) {
        case Counted::Messages:
            return singular ? QStringLiteral("message") : QStringLiteral("messages");
        case Counted::Members:
            return singular ? QStringLiteral("member") : QStringLiteral("members");
        }
    }
    switch (what) {
    case Counted::Messages:
        return russianPlural(n, QStringLiteral("сообщение"), QStringLiteral("сообщения"), QStringLiteral("сообщений"));
    case Counted::Members:
        return russianPlural(n, QStringLiteral("участник"), QStringLiteral("участника"), QStringLiteral("участников"));
    }
    return {};
}

QString formatCount(const QString& language, Counted what, qint64 n)
{
    return QString::number(n) + QLatin1Char(' ') + countNoun(language, what, n);
}

} // namespace vemra::client::i18n
