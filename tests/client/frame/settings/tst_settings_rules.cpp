// The settings screen's rules as tables: what saving a nickname does, when its button may be
// pressed, the version line, the privacy choices and the stored close behaviour.

#include "frame/settings/settings_rules.h"
#include "state/transitions.h"
#include "test_main.h"

#include <QTest>

using namespace vemra::client;
using namespace vemra::client::settings;

// QtTest carries table cells as QVariant, so the enum has to be a declared metatype before
// addColumn and QFETCH can use it. The macro specialises a template of Qt's and therefore stands
// outside any namespace, with the full name.
Q_DECLARE_METATYPE(vemra::client::settings::NicknameVerdict)

class TestSettingsRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nickname_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("current");
        QTest::addColumn<NicknameVerdict>("verdict");
        // The text expected back from the check. It is filled in for refused and unchanged rows
        // too, because checkNickname answers the trimmed text whatever its verdict.
        QTest::addColumn<QString>("sent");
        const QString current = QStringLiteral("Анна");
        QTest::newRow("one character") << "a" << current << NicknameVerdict::Refused << "a";
        // Trimming comes before counting: three blanks become an empty string, which is refused
        // for its length of 0.
        QTest::newRow("blank") << "   " << current << NicknameVerdict::Refused << "";
        QTest::newRow("two letters in blanks") << "  ab  " << current << NicknameVerdict::Save << "ab";
        QTest::newRow("24 characters") << QString(24, QLatin1Char('x')) << current << NicknameVerdict::Save
                                       << QString(24, QLatin1Char('x'));
        QTest::newRow("25 pasted") << QString(25, QLatin1Char('x')) << current << NicknameVerdict::Refused
                                   << QString(25, QLatin1Char('x'));
        // The field holds 1 + 24 = 25 characters, one over the limit, yet passes because the blank
        // is gone before the length is judged. The row above, with 25 letters, has nothing to trim
        // and is refused.
        QTest::newRow("25 with blanks trimmed to 24") << QStringLiteral(" ") + QString(24, QLatin1Char('y')) << current
                                                      << NicknameVerdict::Save << QString(24, QLatin1Char('y'));
        // Two emoji are two characters, though four UTF-16 units.
        QTest::newRow("two emoji") << QStringLiteral("🙂🙂") << current << NicknameVerdict::Save
                                   << QStringLiteral("🙂🙂");
        // One emoji takes two UTF-16 units, so a check built on QString::size() would see 2 and
        // let it through. Counted as a character it is 1, below the minimum of 2.
        QTest::newRow("one emoji") << QStringLiteral("🙂") << current << NicknameVerdict::Refused
                                   << QStringLiteral("🙂");
        // The same rule at the upper limit: 24 emoji are 48 UTF-16 units and must still be saved.
        QTest::newRow("24 emoji") << QStringLiteral("🙂").repeated(24) << current << NicknameVerdict::Save
                                  << QStringLiteral("🙂").repeated(24);
        QTest::newRow("unchanged") << "Анна" << current << NicknameVerdict::Unchanged << "Анна";
        // The comparison with the current name uses the trimmed text, so blanks around it do not
        // make a change.
        QTest::newRow("unchanged with blanks") << " Анна " << current << NicknameVerdict::Unchanged << "Анна";
        QTest::newRow("letter case is a change") << "анна" << current << NicknameVerdict::Save << "анна";
    }
    void nickname()
    {
        QFETCH(QString, field);
        QFETCH(QString, current);
        QFETCH(NicknameVerdict, verdict);
        QFETCH(QString, sent);
        // Both halves of the result are compared: the verdict decides what happens, the nickname
        // is the text it was reached on.
        const NicknameCheck check = checkNickname(field, current);
        QCOMPARE(check.verdict, verdict);
        QCOMPARE(check.nickname, sent);
    }

    void saveButton_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("new name") << "Борис" << false << true;
        // Being busy outweighs the name: the same field that enables the button in the row above
        // leaves it disabled here.
        QTest::newRow("new name while busy") << "Борис" << true << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("the current name") << "Анна" << false << false;
        // The button does not judge the length: pressing it tells the user what is wrong.
        QTest::newRow("one character") << "a" << false << true;
        // The button compares the field as typed, without trimming, so one trailing blank is
        // enough to enable it. checkNickname does trim, and its table expects Unchanged for the
        // current name in blanks; the two functions differ here on purpose of the tables, so
        // trimming in one must not be carried over to the other.
        QTest::newRow("current name with a blank") << "Анна " << false << true;
    }
    void saveButton()
    {
        QFETCH(QString, field);
        QFETCH(bool, busy);
        QFETCH(bool, enabled);
        QCOMPARE(nicknameSaveEnabled(field, QStringLiteral("Анна"), busy), enabled);
    }

    void version_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("text");
        QTest::newRow("known") << "1.4.2"
                               << "v1.4.2";
        // An empty version gives the ellipsis alone, without the "v" that goes before a known one.
        QTest::newRow("unknown") << ""
                                 << "…";
    }
    void version()
    {
        QFETCH(QString, version);
        QFETCH(QString, text);
        QCOMPARE(versionText(version), text);
    }

    // The two policies offer the same values in their own orders, and an absent or unknown stored
    // value shows as "everyone".
    void policies()
    {
        QStringList friendValues, callValues;
        for (const PolicyChoice& c : friendRequestPolicyChoices())
            friendValues << c.value;
        for (const PolicyChoice& c : callPolicyChoices())
            callValues << c.value;
        // The lists are compared in order, so moving a choice fails the test as surely as dropping
        // one. The two differ in the middle: "friends_of_friends" comes second for friend requests
        // and third for calls.
        QCOMPARE(friendValues, QStringList({ "everyone", "friends_of_friends", "friends", "nobody" }));
        QCOMPARE(callValues, QStringList({ "everyone", "friends", "friends_of_friends", "nobody" }));
        QCOMPARE(friendRequestPolicyChoices().front().label, QStringLiteral("Все могут добавлять меня"));
        QCOMPARE(callPolicyChoices().front().label, QStringLiteral("Все"));
        QCOMPARE(shownPolicy(QString()), QStringLiteral("everyone"));
        // "strangers" is in neither list, so it is shown as the default rather than passed
        // through; "nobody" below is in both and comes back unchanged.
        QCOMPARE(shownPolicy(QStringLiteral("strangers")), QStringLiteral("everyone"));
        QCOMPARE(shownPolicy(QStringLiteral("nobody")), QStringLiteral("nobody"));
    }

    void closeBehavior_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("stored");
        QTest::newRow("exit") << "exit"
                              << "exit";
        QTest::newRow("tray") << "tray"
                              << "tray";
        // A refused value leaves what was stored. Every row starts from "exit", so "hide" and the
        // empty string end on "exit", and "tray" is the row that shows a value being replaced.
        QTest::newRow("unknown refused") << "hide"
                                         << "exit";
        QTest::newRow("empty refused") << ""
                                       << "exit";
    }
    void closeBehavior()
    {
        QFETCH(QString, asked);
        QFETCH(QString, stored);
        AppState state;
        state.closeBehavior = QStringLiteral("exit");
        // The new state is the function's return value, so the check reads that and not the local
        // state passed in.
        QCOMPARE(setCloseBehavior(state, asked).closeBehavior, stored);
    }
};

VEMRA_TEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settings_rules.moc"
