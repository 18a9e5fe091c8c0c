/*
 * Binds the free text, count and time functions to one stored language code, which the lookups
 * read at the moment of the call. After construction setLanguage alone changes that code: it
 * normalizes, compares, stores, counts the revision up and then signals. Texts already handed out
 * stay as they were, so callers have to ask again on languageChanged.
 */
#include "i18n/translator.h"

#include "i18n/plural.h"
#include "i18n/tables.h"
#include "i18n/time_format.h"
#include "i18n/translate.h"

#include <QVariantMap>

namespace vemra::client::i18n {

namespace {
// Zero stands for an unknown moment and becomes an empty optional; any other value, negative ones
// included, counts as a real time.
std::optional<qint64> knownMoment(qint64 timestampMs)
{
    return timestampMs == 0 ? std::nullopt : std::optional<qint64>(timestampMs);
}
} // namespace

Translator::Translator(QObject* parent)
    : QObject(parent)
    , m_language(kRussian)
{ }

void Translator::setLanguage(const QString& language)
{
    // Compared after normalizing: by the header's rule "fr" is taken as "ru", so asking for it
    // while "ru" is set returns without a signal or a new revision.
    const QString code = normalizedLanguage(language);
    if (code == m_language)
        return;
    // Both fields change before the signal, since directly connected slots read them while it is
    // being emitted.
    m_language = code;
    ++m_revision;
    Q_EMIT languageChanged();
}

QString Translator::localeName() const
{
    // The qualifier is needed: the member of the same name would otherwise hide the free function.
    return i18n::localeName(m_language);
}

QVariantList Translator::languages() const
{
    QVariantList list;
    for (const auto& option : languageOptions())
        list.append(QVariantMap { { QStringLiteral("code"), option.code }, { QStringLiteral("label"), option.label } });
    return list;
}

QString Translator::t(const QString& russian) const
{
    return translatePhrase(m_language, russian);
}

QString Translator::k(const QString& key) const
{
    return keyedText(m_language, key);
}

QString Translator::messageCount(qint64 n) const
{
    return formatCount(m_language, Counted::Messages, n);
}

QString Translator::memberCount(qint64 n) const
{
    return formatCount(m_language, Counted::Members, n);
}

QString Translator::messageNoun(qint64 n) const
{
    return countNoun(m_language, Counted::Messages, n);
}

QString Translator::memberNoun(qint64 n) const
{
    return countNoun(m_language, Counted::Members, n);
}

QString Translator::timeAgo(qint64 timestampMs) const
{
    return formatTimeAgo(m_language, knownMoment(timestampMs), QDateTime::currentMSecsSinceEpoch());
}

QString Translator::relativeActivity(qint64 timestampMs) const
{
    return formatRelativeActivity(m_language, knownMoment(timestampMs), QDateTime::currentMSecsSinceEpoch());
}

QString Translator::messageTime(qint64 timestampMs) const
{
    return formatMessageTime(m_language, QDateTime::fromMSecsSinceEpoch(timestampMs));
}

QString Translator::daySeparator(qint64 timestampMs) const
{
    // Both dates are local, so the day changes at local midnight rather than at midnight UTC.
    return formatDaySeparator(m_language, QDateTime::fromMSecsSinceEpoch(timestampMs).date(), QDate::currentDate());
}

QString Translator::postCreated(qint64 timestampMs) const
{
    return formatPostCreated(m_language, QDateTime::fromMSecsSinceEpoch(timestampMs));
}

QString Translator::searchResultTime(qint64 timestampMs) const
{
    return formatSearchResultTime(m_language, QDateTime::fromMSecsSinceEpoch(timestampMs));
}

QString Translator::date(qint64 timestampMs) const
{
    if (timestampMs == 0)
        return {};
    return formatDate(m_language, QDateTime::fromMSecsSinceEpoch(timestampMs).date());
}

} // namespace vemra::client::i18n
