#pragma once

// The current interface language for views, and the lookups bound to it.
//
// Views bind to the `tr` property and call the functions through it:
//     text: I18n.tr.t("Загрузить раньше")
//     text: I18n.tr.k("login")
// Reading `tr` makes the binding depend on `languageChanged`, so a language switch re-evaluates every
// such binding at once. C++ view models listen to `languageChanged` and re-emit what they derive.
// Code outside views calls the free functions of translate.h with the store's language instead.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

namespace vemra::client::i18n {

class Translator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)
    Q_PROPERTY(int revision READ revision NOTIFY languageChanged)
    Q_PROPERTY(vemra::client::i18n::Translator* tr READ self NOTIFY languageChanged)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

public:
    explicit Translator(QObject* parent = nullptr);

    // "ru" or "en"; any other code is taken as "ru".
    QString language() const { return m_language; }
    void setLanguage(const QString& language);

    QString localeName() const;
    int revision() const { return m_revision; }
    Translator* self() { return this; }

    // [{code, label}] in the order the pickers show them.
    QVariantList languages() const;

    // The phrase rule: the English text of a Russian text for "en", else the text itself.
    Q_INVOKABLE QString t(const QString& russian) const;
    // The keyed rule: the language's text, else the Russian one, else the key.
    Q_INVOKABLE QString k(const QString& key) const;

    // "21 сообщение" / "21 messages" and "3 участника" / "3 members".
    Q_INVOKABLE QString messageCount(qint64 n) const;
    Q_INVOKABLE QString memberCount(qint64 n) const;
    // The noun alone, for views that draw the number apart.
    Q_INVOKABLE QString messageNoun(qint64 n) const;
    Q_INVOKABLE QString memberNoun(qint64 n) const;

    // Timestamps are milliseconds since the epoch, shown in local time; 0 gives an empty text where a
    // moment may be unknown.
    Q_INVOKABLE QString timeAgo(qint64 timestampMs) const;
    Q_INVOKABLE QString relativeActivity(qint64 timestampMs) const;
    Q_INVOKABLE QString messageTime(qint64 timestampMs) const;
    Q_INVOKABLE QString daySeparator(qint64 timestampMs) const;
    Q_INVOKABLE QString postCreated(qint64 timestampMs) const;
    Q_INVOKABLE QString searchResultTime(qint64 timestampMs) const;
    Q_INVOKABLE QString date(qint64 timestampMs) const;

Q_SIGNALS:
    void languageChanged();

private:
    QString m_language;
    int m_revision = 0;
};

} // namespace vemra::client::i18n
