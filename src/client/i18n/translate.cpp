/*
 * Looks up the text to show, falling back step by step so that a missing entry still gives
 * something readable. The language test is exact, so "EN" or "en-US" reads as Russian. The shorter
 * overloads search the built-in tables, the others the table they are given.
 */
#include "i18n/translate.h"

namespace vemra::client::i18n {

bool isEnglish(const QString& language)
{
    return language == kEnglish;
}

QString normalizedLanguage(const QString& language)
{
    return isEnglish(language) ? QString(kEnglish) : QString(kRussian);
}

QString translatePhrase(const PhraseDictionary& dictionary, const QString& language, const QString& russian)
{
    if (!isEnglish(language))
        return russian;
    const auto it = dictionary.constFind(russian);
    // Only a missing entry falls back to Russian; an empty English text is returned as it is,
    // unlike in keyedText.
    return it == dictionary.cend() ? russian : it.value();
}

QString translatePhrase(const QString& language, const QString& russian)
{
    return translatePhrase(phraseDictionary(), language, russian);
}

QString keyedText(const KeyedTable& table, const QString& language, const QString& key)
{
    const auto it = table.constFind(key);
    if (it == table.cend())
        return key;
    if (isEnglish(language) && !it->en.isEmpty())
        return it->en;
    if (!it->ru.isEmpty())
        return it->ru;
    return key;
}

QString keyedText(const QString& language, const QString& key)
{
    return keyedText(keyedTable(), language, key);
}

} // namespace vemra::client::i18n
