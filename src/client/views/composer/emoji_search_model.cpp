/*
 * Turns the emoji set into nested variant lists for QML: the whole set once at construction, the
 * matches again on each change of the query.
 */
#include "views/composer/emoji_search_model.h"

#include "views/composer/emoji_set.h"

#include <QVariantMap>

namespace vemra::client {

namespace {

QVariantList toVariant(const std::vector<emoji::EmojiCategory>& categories)
{
    QVariantList out;
    for (const emoji::EmojiCategory& category : categories) {
        QVariantList entries;
        for (const emoji::EmojiEntry& entry : category.entries)
            entries.append(QVariantMap {
                { QStringLiteral("emoji"), entry.emoji }, { QStringLiteral("keywords"), entry.keywords } });
        // The icon is the first entry of the list passed in, so for search results it is the first
        // match rather than the category's usual icon.
        out.append(QVariantMap {
            { QStringLiteral("id"), category.id },
            { QStringLiteral("name"), category.name },
            { QStringLiteral("icon"), category.entries.empty() ? QString() : category.entries.front().emoji },
            { QStringLiteral("entries"), entries },
        });
    }
    return out;
}

} // namespace

EmojiSearchModel::EmojiSearchModel(QObject* parent)
    : QObject(parent)
    , m_all(toVariant(emoji::categories()))
{ }

void EmojiSearchModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    // searching() reads m_query, so the assignment has to come first. A blank query gives no
    // results here, although emoji::search would return the whole set.
    m_results = searching() ? toVariant(emoji::search(query)) : QVariantList();
    Q_EMIT queryChanged();
}

} // namespace vemra::client
