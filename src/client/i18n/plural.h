#pragma once

// Counting words. Russian picks one of three forms by the count; English takes the singular for 1 and
// the plural for every other count. The English count words are chosen here, not through the phrase
// dictionary.

#include <QString>
#include <QtGlobal>

namespace vemra::client::i18n {

enum class PluralForm { One, Few, Many };

// 1, 21, 101 -> One; 2-4, 22-24 -> Few; 0, 5-20, 25-30, 111-114 -> Many. A negative count is
// judged by its size.
PluralForm russianPluralForm(qint64 n);
QString russianPlural(qint64 n, const QString& one, const QString& few, const QString& many);

enum class Counted { Messages, Members };

// The noun for n things in the language: "сообщений" / "messages".
QString countNoun(const QString& language, Counted what, qint64 n);

// The count, a blank and the noun: "21 сообщение" / "21 messages".
QString formatCount(const QString& language, Counted what, qint64 n);

} // namespace vemra::client::i18n
