/*
 * Turns the compiled-in UTF-8 rows into Qt strings once and indexes them by Russian text or by
 * key. Each index is filled from its list, so asking for an index first builds the list too. The
 * tables are function-local statics: the language guarantees a single initialisation even with
 * several threads, and callers share the returned references.
 */
#include "i18n/tables.h"

namespace vemra::client::i18n {

const QList<PhraseEntry>& phraseEntries()
{
    static const QList<PhraseEntry> entries = [] {
        QList<PhraseEntry> list;
        list.reserve(qsizetype(data::kPhraseRowCount));
        for (std::size_t i = 0; i < data::kPhraseRowCount; ++i)
            list.append({ QString::fromUtf8(data::kPhraseRows[i].ru), QString::fromUtf8(data::kPhraseRows[i].en) });
        return list;
    }();
    return entries;
}

const QList<KeyedText>& keyedEntries()
{
    static const QList<KeyedText> entries = [] {
        QList<KeyedText> list;
        list.reserve(qsizetype(data::kKeyedRowCount));
        for (std::size_t i = 0; i < data::kKeyedRowCount; ++i) {
            const auto& row = data::kKeyedRows[i];
            list.append({ QString::fromUtf8(row.key), QString::fromUtf8(row.ru), QString::fromUtf8(row.en) });
        }
        return list;
    }();
    return entries;
}

const PhraseDictionary& phraseDictionary()
{
    static const PhraseDictionary dictionary = [] {
        PhraseDictionary hash;
        hash.reserve(phraseEntries().size());
        // insert overwrites the value of an equal key, so walking the list in stored order is what
        // lets the later row win.
        for (const auto& entry : phraseEntries())
            hash.insert(entry.ru, entry.en);
        return hash;
    }();
    return dictionary;
}

const KeyedTable& keyedTable()
{
    static const KeyedTable table = [] {
        KeyedTable hash;
        hash.reserve(keyedEntries().size());
        // The whole row is the value, so one search gives a lookup both languages to choose from.
        for (const auto& entry : keyedEntries())
            hash.insert(entry.key, entry);
        return hash;
    }();
    return table;
}

QList<LanguageOption> languageOptions()
{
    return {
        { QStringLiteral("ru"), QString::fromUtf8("Русский") },
        { QStringLiteral("en"), QStringLiteral("English") },
    };
}

} // namespace vemra::client::i18n
