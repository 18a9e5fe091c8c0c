/*
 * Checks the two built-in text tables and the lookups over them. The phrase table is searched by
 * the Russian text itself and gives the English one; the keyed table is searched by a short key
 * and holds both languages. Some tests walk the raw rows for completeness and clean text, others
 * run translatePhrase and keyedText on real entries. The fallbacks between languages are tried on
 * a small table made in the test, because the real rows are required to have both texts.
 */
#include "test_main.h"
#include "i18n/tables.h"
#include "i18n/translate.h"

#include <QSet>
#include <QTest>

using namespace vemra::client::i18n;

class TstI18nTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tablesAreCompleteAndUnique();
    void rowsAreCleanText();
    void phraseLookup_data();
    void phraseLookup();
    void keyedLookup_data();
    void keyedLookup();
    void keyedFallbacks_data();
    void keyedFallbacks();
    void offlineLabelsDifferByPlace();
};

void TstI18nTables::tablesAreCompleteAndUnique()
{
    // These totals are written out by hand, so adding or removing a row means changing the row,
    // distinct-key and index counts together.
    QCOMPARE(phraseEntries().size(), 985);
    QCOMPARE(keyedEntries().size(), 57);

    // The indexes would silently swallow a repeated key; count distinct keys from the rows instead.
    QSet<QString> phraseKeys;
    for (const auto& entry : phraseEntries())
        phraseKeys.insert(entry.ru);
    // With one repeated phrase the row count could still be 985 while this set held 984.
    QCOMPARE(phraseKeys.size(), 985);
    QCOMPARE(phraseDictionary().size(), 985);

    QSet<QString> keys;
    for (const auto& entry : keyedEntries())
        keys.insert(entry.key);
    QCOMPARE(keys.size(), 57);
    QCOMPARE(keyedTable().size(), 57);

    // The keyed rows keep their order: the sign-in texts first, the discovery texts last.
    QCOMPARE(keyedEntries().first().key, u"tagline");
    QCOMPARE(keyedEntries().last().key, u"discoverFooter");
}

void TstI18nTables::rowsAreCleanText()
{
    // A row that lost its encoding shows up as replacement characters or as empty text.
    const QChar replacement(QChar::ReplacementCharacter);
    for (const auto& entry : phraseEntries()) {
        // Empty text is refused in both languages, so a row still waiting for its translation
        // fails here instead of quietly falling back at run time.
        QVERIFY2(!entry.ru.isEmpty() && !entry.en.isEmpty(), qPrintable(entry.ru));
        QVERIFY2(!entry.ru.contains(replacement) && !entry.en.contains(replacement), qPrintable(entry.ru));
    }
    for (const auto& entry : keyedEntries()) {
        QVERIFY2(!entry.ru.isEmpty() && !entry.en.isEmpty(), qPrintable(entry.key));
        QVERIFY2(!entry.ru.contains(replacement) && !entry.en.contains(replacement), qPrintable(entry.key));
    }
}

// A phrase matches exactly or not at all, and a miss returns the text that was passed in. A
// mistyped phrase therefore causes no error; it just stays Russian in the English interface.
void TstI18nTables::phraseLookup_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("expected");

    QTest::newRow("en: first row") << "en"
                                   << "Настройки сервера"
                                   << "Server Settings";
    QTest::newRow("en: last row") << "en"
                                  << "форумов"
                                  << "forums";
    QTest::newRow("en: today") << "en"
                               << "Сегодня"
                               << "Today";
    QTest::newRow("en: member list offline") << "en"
                                             << "Не в сети"
                                             << "Invisible";
    QTest::newRow("en: long phrase") << "en"
                                     << "Не удалось отправить сообщение — проверьте соединение"
                                     << "Could not send the message — check your connection";
    // Three separate dots and the single ellipsis character are different keys, so the table needs
    // a row for both spellings, though the English text is the same.
    QTest::newRow("en: three dots") << "en"
                                    << "печатает..."
                                    << "is typing…";
    QTest::newRow("en: ellipsis") << "en"
                                  << "печатает…"
                                  << "is typing…";
    QTest::newRow("en: piece with trailing blank") << "en"
                                                   << "Найдено: "
                                                   << "Found: ";
    // The row above matches with its trailing blank; without the blank there is no such key, and
    // the Russian text comes back. Callers must not trim a phrase before the lookup.
    QTest::newRow("en: blank is part of the key") << "en"
                                                  << "Найдено:"
                                                  << "Найдено:";
    QTest::newRow("en: case is part of the key") << "en"
                                                 << "сегодня"
                                                 << "сегодня";
    QTest::newRow("en: missing text stays Russian") << "en"
                                                    << "Совсем новая надпись"
                                                    << "Совсем новая надпись";
    QTest::newRow("en: empty text") << "en"
                                    << ""
                                    << "";
    QTest::newRow("ru: unchanged") << "ru"
                                   << "Сегодня"
                                   << "Сегодня";
    QTest::newRow("unknown language reads as ru") << "de"
                                                  << "Сегодня"
                                                  << "Сегодня";
    QTest::newRow("no language reads as ru") << ""
                                             << "Вчера"
                                             << "Вчера";
    // Language codes are compared with case, so "EN" is an unknown language and reads as Russian.
    QTest::newRow("language code is exact") << "EN"
                                            << "Вчера"
                                            << "Вчера";
}

void TstI18nTables::phraseLookup()
{
    QFETCH(QString, language);
    QFETCH(QString, russian);
    QFETCH(QString, expected);
    QCOMPARE(translatePhrase(language, russian), expected);
}

void TstI18nTables::keyedLookup_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ru login") << "ru"
                              << "login"
                              << "Вход";
    QTest::newRow("en login") << "en"
                              << "login"
                              << "Log in";
    QTest::newRow("en sign in") << "en"
                                << "signIn"
                                << "Sign In";
    QTest::newRow("ru close behaviour") << "ru"
                                        << "closeBehavior"
                                        << "Поведение кнопки «Закрыть»";
    // An unknown language gets the Russian text, not the English one.
    QTest::newRow("unknown language reads as ru") << "fr"
                                                  << "settings"
                                                  << "Настройки";
    // A key found nowhere is returned as it stands, so a missing entry shows up on screen as its
    // key.
    QTest::newRow("en: key missing everywhere") << "en"
                                                << "noSuchKey"
                                                << "noSuchKey";
    QTest::newRow("ru: key missing everywhere") << "ru"
                                                << "noSuchKey"
                                                << "noSuchKey";
}

void TstI18nTables::keyedLookup()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(keyedText(language, key), expected);
}

// English tries the English text, then the Russian one, then the key. Russian tries its own text
// and then the key, without passing through English.
void TstI18nTables::keyedFallbacks_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("both texts, en") << "en"
                                    << "both"
                                    << "Both";
    QTest::newRow("both texts, ru") << "ru"
                                    << "both"
                                    << "Оба";
    QTest::newRow("English missing falls back to Russian") << "en"
                                                           << "ruOnly"
                                                           << "Только";
    QTest::newRow("Russian missing, en") << "en"
                                         << "enOnly"
                                         << "Only";
    // The English text "Only" exists in this row but is not shown to a Russian reader; the key
    // appears instead.
    QTest::newRow("Russian missing shows the key") << "ru"
                                                   << "enOnly"
                                                   << "enOnly";
    QTest::newRow("both missing shows the key") << "en"
                                                << "neither"
                                                << "neither";
    QTest::newRow("absent key") << "en"
                                << "absent"
                                << "absent";
}

void TstI18nTables::keyedFallbacks()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // A local table is handed to the keyedText overload that takes one. The fields are key,
    // Russian and English in that order, and a null QString stands for a missing text.
    KeyedTable table;
    table.insert("both", { "both", "Оба", "Both" });
    table.insert("ruOnly", { "ruOnly", "Только", QString() });
    table.insert("enOnly", { "enOnly", QString(), "Only" });
    table.insert("neither", { "neither", QString(), QString() });
    QCOMPARE(keyedText(table, language, key), expected);
}

// The same state has two English wordings on purpose, "Invisible" and "Offline". The Russian texts
// differ in the case of the first letter alone, and as phrase lookup respects case, the two
// entries must not be merged or swapped.
void TstI18nTables::offlineLabelsDifferByPlace()
{
    // Member lists go through the phrase dictionary, the own-status menu through the keyed texts.
    QCOMPARE(translatePhrase("en", "Не в сети"), u"Invisible");
    QCOMPARE(keyedText("en", "offline"), u"Offline");
    QCOMPARE(keyedText("ru", "offline"), u"не в сети");
}

VEMRA_TEST_GUILESS_MAIN(TstI18nTables)
#include "tst_i18n_tables.moc"
