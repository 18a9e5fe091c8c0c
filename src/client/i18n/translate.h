#pragma once

// Text lookup. The interface is written in Russian; these functions give the text to show in the
// chosen language. A language code is "ru" or "en"; any other code, or none, reads as "ru".
//
// Composite texts are assembled by the caller from translated pieces and values, in the order of the
// Russian sentence (a count, a blank and the translated noun; a name and a translated verb). Only the
// pieces go through the dictionary.

#include "i18n/tables.h"

#include <QString>

namespace vemra::client::i18n {

inline constexpr QLatin1String kRussian { "ru" };
inline constexpr QLatin1String kEnglish { "en" };

// "en" or "ru": the code a lookup acts on.
QString normalizedLanguage(const QString& language);
bool isEnglish(const QString& language);

// The phrase rule: for "en", the dictionary's English text of the exact Russian text, or the Russian
// text itself when the dictionary lacks it; otherwise the Russian text.
QString translatePhrase(const QString& language, const QString& russian);
QString translatePhrase(const PhraseDictionary& dictionary, const QString& language, const QString& russian);

// The keyed rule: the text of the language, else the Russian text, else the key itself.
QString keyedText(const QString& language, const QString& key);
QString keyedText(const KeyedTable& table, const QString& language, const QString& key);

} // namespace vemra::client::i18n
