#pragma once

// The two built-in language tables: the phrase dictionary (a Russian interface text and its English
// text, matched exactly) and the keyed labels (a key with a Russian and an English text). Both are
// compiled into the client; there are no language files to load.

#include <QHash>
#include <QList>
#include <QString>
#include <cstddef>

namespace vemra::client::i18n {

namespace data {
struct PhraseRow {
    const char* ru; // UTF-8
    const char* en;
};
struct KeyedRow {
    const char* key;
    const char* ru;
    const char* en;
};
extern const PhraseRow kPhraseRows[];
extern const std::size_t kPhraseRowCount;
extern const KeyedRow kKeyedRows[];
extern const std::size_t kKeyedRowCount;
} // namespace data

struct PhraseEntry {
    QString ru;
    QString en;
};

// A keyed label. An empty text counts as missing, so the lookup falls through to the next one.
struct KeyedText {
    QString key;
    QString ru;
    QString en;
};

using PhraseDictionary = QHash<QString, QString>; // Russian text -> English text
using KeyedTable = QHash<QString, KeyedText>; // key -> texts

// The rows in their stored order (built once, on first use).
const QList<PhraseEntry>& phraseEntries();
const QList<KeyedText>& keyedEntries();

// The same rows indexed for lookup. Should the rows ever hold a key twice, the later row wins.
const PhraseDictionary& phraseDictionary();
const KeyedTable& keyedTable();

struct LanguageOption {
    QString code;
    QString label;
};

// What the language pickers offer, in order.
QList<LanguageOption> languageOptions();

} // namespace vemra::client::i18n
