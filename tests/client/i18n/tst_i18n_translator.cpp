/*
 * Checks a language switch of Translator from three sides: the change signal with its revision
 * counter, the direct lookups, and QML bindings that read the translator through a context
 * property. Each test builds its own translator, so no language carries over from one to the next.
 * The signal test runs once for each row of its data method.
 */
#include "test_main.h"
#include "i18n/translator.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using vemra::client::i18n::Translator;

class TstI18nTranslator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void switchEmitsOnce_data();
    void switchEmitsOnce();
    void lookupsFollowTheLanguage();
    void qmlBindingsRedrawAtOnce();
};

void TstI18nTranslator::switchEmitsOnce_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The language expected after the switch, which differs from "to" when the code is unknown.
    QTest::addColumn<QString>("language");
    // Both the number of signals expected and the step expected in the revision.
    QTest::addColumn<int>("changes");

    QTest::newRow("ru to en") << "ru"
                              << "en"
                              << "en" << 1;
    QTest::newRow("en to ru") << "en"
                              << "ru"
                              << "ru" << 1;
    QTest::newRow("en to en") << "en"
                              << "en"
                              << "en" << 0;
    QTest::newRow("ru to ru") << "ru"
                              << "ru"
                              << "ru" << 0;
    // The unknown code leads to Russian, which is already current here, so nothing is announced.
    // The next row starts from English, and there the same code counts as one change.
    QTest::newRow("unknown code from ru changes nothing") << "ru"
                                                          << "de"
                                                          << "ru" << 0;
    QTest::newRow("unknown code from en falls back to ru") << "en"
                                                           << "de"
                                                           << "ru" << 1;
    QTest::newRow("empty code from en falls back to ru") << "en"
                                                         << ""
                                                         << "ru" << 1;
}

void TstI18nTranslator::switchEmitsOnce()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, language);
    QFETCH(int, changes);

    Translator translator;
    // A new translator starts in Russian, so for the "en" rows this call is itself a change. The
    // revision is read and the spy attached only afterwards: "en to ru" then counts 1, not 2.
    translator.setLanguage(from);
    const int revision = translator.revision();
    QSignalSpy spy(&translator, &Translator::languageChanged);
    translator.setLanguage(to);
    QCOMPARE(translator.language(), language);
    QCOMPARE(spy.count(), changes);
    QCOMPARE(translator.revision(), revision + changes);
}

void TstI18nTranslator::lookupsFollowTheLanguage()
{
    Translator translator;
    QCOMPARE(translator.language(), u"ru");
    QCOMPARE(translator.localeName(), u"ru-RU");
    // t() takes the Russian text itself as its key and gives it back unchanged in Russian, while
    // k() takes a symbolic key in both languages.
    QCOMPARE(translator.t("Загрузить раньше"), u"Загрузить раньше");
    QCOMPARE(translator.k("register"), u"Регистрация");
    // 22 needs the Russian form used after 2, 3 and 4, which a plain singular and plural pair
    // would miss.
    QCOMPARE(translator.messageCount(22), u"22 сообщения");

    translator.setLanguage("en");
    QCOMPARE(translator.localeName(), u"en-US");
    QCOMPARE(translator.t("Загрузить раньше"), u"Load Earlier");
    QCOMPARE(translator.k("register"), u"Register");
    QCOMPARE(translator.messageCount(22), u"22 messages");
    QCOMPARE(translator.memberNoun(1), u"member");
    // Zero stands for no time at all, not for an age counted from 1970.
    QCOMPARE(translator.timeAgo(0), QString());
    // The extra second puts the age just past three full days.
    QCOMPARE(translator.timeAgo(QDateTime::currentMSecsSinceEpoch() - 3 * 86'400'000LL - 1000), u"3 days ago");
}

void TstI18nTranslator::qmlBindingsRedrawAtOnce()
{
    Translator translator;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("I18n", &translator);
    QQmlComponent component(&engine);
    // A binding re-evaluates when a property it has read notifies, and a method call alone gives
    // it none. The three texts therefore go through I18n.tr.
    component.setData(R"(
        import QtQml
        QtObject {
            property string heading: I18n.tr.t("Не в сети")
            property string ownStatus: I18n.tr.k("offline")
            property string members: I18n.tr.memberCount(3)
            property string firstLanguage: I18n.languages[0].label
        }
    )",
        QUrl());
    std::unique_ptr<QObject> view(component.create());
    QVERIFY2(view, qPrintable(component.errorString()));
    QCOMPARE(view->property("heading").toString(), u"Не в сети");
    QCOMPARE(view->property("ownStatus").toString(), u"не в сети");
    QCOMPARE(view->property("members").toString(), u"3 участника");
    QCOMPARE(view->property("firstLanguage").toString(), u"Русский");

    // No event loop turn in between: the bindings re-evaluate within the switch itself.
    translator.setLanguage("en");
    // The same Russian words give "Invisible" here and "Offline" below: a text and a symbolic key
    // are translated separately.
    QCOMPARE(view->property("heading").toString(), u"Invisible");
    QCOMPARE(view->property("ownStatus").toString(), u"Offline");
    QCOMPARE(view->property("members").toString(), u"3 members");

    translator.setLanguage("ru");
    QCOMPARE(view->property("heading").toString(), u"Не в сети");
}

VEMRA_TEST_GUILESS_MAIN(TstI18nTranslator)
#include "tst_i18n_translator.moc"
