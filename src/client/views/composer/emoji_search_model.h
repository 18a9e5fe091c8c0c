#pragma once

// EmojiSearchModel: the emoji tab's data for QML. `categories` is the whole set (for the category
// bar and the browsing grid); `results` holds the categories that match `query`, each with only
// its matching entries. Names are Russian; the view translates them.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class EmojiSearchModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)
    Q_PROPERTY(QVariantList results READ results NOTIFY queryChanged)

public:
    explicit EmojiSearchModel(QObject* parent = nullptr);

    QVariantList categories() const { return m_all; }
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    // Whether the trimmed query is not empty (then the category bar gives way to results).
    bool searching() const { return !m_query.trimmed().isEmpty(); }
    QVariantList results() const { return m_results; }

Q_SIGNALS:
    void queryChanged();

private:
    QVariantList m_all;
    QString m_query;
    QVariantList m_results;
};

} // namespace vemra::client
