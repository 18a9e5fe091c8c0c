/*
 * Builds the emoji categories from the raw data table on first use and searches them by plain
 * substring. Search results are copies, so callers can change them without touching the shared
 * set.
 */
#include "views/composer/emoji_set.h"

namespace vemra::client::emoji {

const std::vector<EmojiCategory>& categories()
{
    // The language makes this initialisation run once even with concurrent callers, and the
    // returned reference stays valid until the program's statics are destroyed.
    static const std::vector<EmojiCategory> built = [] {
        std::vector<EmojiCategory> out;
        out.reserve(data::kCategoryCount);
        for (std::size_t c = 0; c < data::kCategoryCount; ++c) {
            const data::RawCategory& raw = data::kCategories[c];
            EmojiCategory category { QString::fromLatin1(raw.id), QString::fromUtf8(raw.name), {} };
            category.entries.reserve(raw.count);
            for (std::size_t i = 0; i < raw.count; ++i)
                category.entries.push_back(
                    { QString::fromUtf8(raw.entries[i].emoji), QString::fromUtf8(raw.entries[i].keywords) });
            out.push_back(std::move(category));
        }
        return out;
    }();
    return built;
}

std::vector<EmojiCategory> search(const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return categories();
    // 288 entries: a plain scan on every keystroke costs less than keeping an index current.
    std::vector<EmojiCategory> out;
    for (const EmojiCategory& category : categories()) {
        EmojiCategory hits { category.id, category.name, {} };
        for (const EmojiEntry& entry : category.entries) {
            // The needle is one substring, not a set of words: "a b" matches the keywords "a b c",
            // but "b a" does not.
            if (entry.emoji.contains(needle) || entry.keywords.toLower().contains(needle))
                hits.entries.push_back(entry);
        }
        if (!hits.entries.empty())
            out.push_back(std::move(hits));
    }
    return out;
}

} // namespace vemra::client::emoji
