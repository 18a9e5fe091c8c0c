#pragma once

// The fixed emoji set of the picker and its search. Category names are Russian texts that views
// pass through the translator; keywords stay Russian in every language.

#include <QString>
#include <cstddef>
#include <vector>

namespace vemra::client::emoji {

struct EmojiEntry {
    QString emoji;
    QString keywords; // Russian words separated by single spaces
    bool operator==(const EmojiEntry&) const = default;
};

struct EmojiCategory {
    QString id;
    QString name; // Russian; translated where shown
    std::vector<EmojiEntry> entries;
    bool operator==(const EmojiCategory&) const = default;
};

// The 8 categories in the order the picker shows them. Built once, on first use.
const std::vector<EmojiCategory>& categories();

// The categories holding entries that match `query` (trimmed, lower-cased), in order and holding
// only the matching entries. An entry matches when its emoji text contains the query, or its
// lower-cased keywords do. An empty query matches everything.
std::vector<EmojiCategory> search(const QString& query);

namespace data {
struct RawEntry {
    const char8_t* emoji;
    const char8_t* keywords;
};
struct RawCategory {
    const char* id;
    const char8_t* name;
    const RawEntry* entries;
    std::size_t count;
};
extern const RawCategory kCategories[];
extern const std::size_t kCategoryCount;
} // namespace data

} // namespace vemra::client::emoji
