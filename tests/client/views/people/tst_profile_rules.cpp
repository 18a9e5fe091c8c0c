// The pure rules of the people overlays: where the user card opens, which presence the profile
// and the card show, the medal names in English, and the reason text of a report.

#include "community/profile_rules.h"
#include "community/report_rules.h"
#include "test_main.h"

#include <QTest>

using namespace vemra::client;

namespace {

// The smallest state the presence rules need: a signed-in user with the id "me" and a status of
// their own. Rows that ask about "me" therefore test the self case, and rows with "u2" test
// somebody else.
AppState signedIn(const QString& myStatus = QStringLiteral("online"))
{
    AppState s;
    CurrentUser me;
    me.id = QStringLiteral("me");
    me.name = QStringLiteral("Me");
    s.currentUser = std::make_shared<const CurrentUser>(me);
    s.myStatus = myStatus;
    return s;
}

// Takes the state by value and hands back the changed copy, so the caller has to assign the
// result. The map behind `userStatuses` must exist, because it is dereferenced without a check.
AppState withEntry(AppState s, const QString& userId, const QString& status)
{
    UserStatusEntry entry;
    entry.status = status;
    // The entry goes into a copy of the map, which then replaces the old one through `makeMap`.
    // Another state that still holds the earlier map keeps its entries unchanged.
    QMap<QString, UserStatusEntry> map = *s.userStatuses;
    map.insert(userId, entry);
    s.userStatuses = makeMap(std::move(map));
    return s;
}

} // namespace

// Table-driven checks of plain functions. Qt Test runs each `_data` slot first and then calls the
// slot of the same name once per row, so a failure is reported with the row's name. Columns are
// fetched by name and type, which means a renamed column has to change in both slots.
class ProfileRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected points follow from a 12 px gap between name and card. In the first row the
    // anchor ends at 100 + 80 = 180, so the card starts at 192 and keeps the anchor's top, 100.
    void cardPlacement_data()
    {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QPointF>("expected");
        const QSizeF window(1000, 700);
        // Card 260 × 190.
        QTest::newRow("room on the right: right of the anchor, top-aligned")
            << QRectF(100, 100, 80, 20) << window << QPointF(192, 100);
        // The card starts at 600 + 120 + 12 = 732 and ends at 732 + 260 = 992, which leaves
        // exactly 8 px of the 1000. This is the last position that still opens to the right.
        QTest::newRow("exactly fits with 8 px to spare") << QRectF(600, 100, 120, 20) << window << QPointF(732, 100);
        // On the right the card would end at 892 + 260 = 1152, outside the window. On the left its
        // x is the anchor's left edge minus gap and card width: 800 - 12 - 260 = 528.
        QTest::newRow("anchored near the right edge opens to the left")
            << QRectF(800, 100, 80, 20) << window << QPointF(528, 100);
        // Partner of the "exactly fits" row: the card would end at 993, leaving 7 px, so it flips
        // to 601 - 272 = 329. Together the two rows pin the comparison to the pixel.
        QTest::newRow("one pixel too far right flips") << QRectF(601, 100, 120, 20) << window << QPointF(329, 100);
        // Top-aligned, the card would reach 600 + 190 = 790 in a window 700 high. Its bottom is
        // set to the anchor's bottom instead: 620 - 190 = 430.
        QTest::newRow("near the bottom: bottom aligned with the anchor's bottom")
            << QRectF(100, 600, 80, 20) << window << QPointF(192, 430);
        // Both corrections apply independently: x = 900 - 272 = 628 and y = 680 - 190 = 490.
        QTest::newRow("bottom and right together") << QRectF(900, 650, 60, 30) << window << QPointF(628, 490);
        // The anchor is so wide that neither side has room: the right would start at 922, and the
        // left gives 10 - 272 = -262. The left position is still chosen and then raised to 4, so
        // the card covers part of the anchor.
        QTest::newRow("left flip past the left edge is clamped to 4")
            << QRectF(10, 100, 900, 20) << QSizeF(1000, 700) << QPointF(4, 100);
        // Aligning with the anchor's bottom gives 650 - 190 = 460, far below a window only 200
        // high. The 190 px card leaves just 10 px of free height, and the top margin of 4 decides.
        QTest::newRow("tall anchor at the bottom is clamped to the top margin")
            << QRectF(100, 640, 50, 10) << QSizeF(1000, 200) << QPointF(162, 4);
        QTest::newRow("y above the window is clamped to 4") << QRectF(100, -50, 80, 20) << window << QPointF(192, 4);
    }
    void cardPlacement()
    {
        QFETCH(QRectF, anchor);
        QFETCH(QSizeF, window);
        QFETCH(QPointF, expected);
        QCOMPARE(hoverCardPosition(anchor, QSizeF(260, 190), window), expected);
    }

    // Each row gives two expected results because the profile and the card use different
    // fallbacks. They differ only where there is neither a realtime entry nor a status in the
    // record.
    void presence_data()
    {
        QTest::addColumn<QString>("myStatus");
        QTest::addColumn<QString>("entry"); // empty: no realtime entry
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("recordStatus");
        QTest::addColumn<int>("recordOnline"); // -1 missing, 0 false, 1 true
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("card");
        // The entry and the record both say "online", so "dnd" can only have come from `myStatus`.
        QTest::newRow("self shows the own status over everything") << "dnd"
                                                                   << "online"
                                                                   << "me"
                                                                   << "online" << 1 << "dnd"
                                                                   << "dnd";
        QTest::newRow("invisible self reads offline") << "offline"
                                                      << ""
                                                      << "me"
                                                      << "" << -1 << "offline"
                                                      << "offline";
        QTest::newRow("realtime entry wins") << "online"
                                             << "dnd"
                                             << "u2"
                                             << "offline" << 0 << "dnd"
                                             << "dnd";
        QTest::newRow("realtime offline wins over the record") << "online"
                                                               << "offline"
                                                               << "u2"
                                                               << "online" << 1 << "offline"
                                                               << "offline";
        QTest::newRow("no entry: the record's status") << "online"
                                                       << ""
                                                       << "u2"
                                                       << "dnd" << 1 << "dnd"
                                                       << "dnd";
        // With nothing else to go by, the profile falls back to "online", while the card reads the
        // record's online flag, here 0, and shows "offline".
        QTest::newRow("no entry, no status: profile online, card by the flag") << "online"
                                                                               << ""
                                                                               << "u2"
                                                                               << "" << 0 << "online"
                                                                               << "offline";
        QTest::newRow("no entry, no status, online flag") << "online"
                                                          << ""
                                                          << "u2"
                                                          << "" << 1 << "online"
                                                          << "online";
        // A missing flag counts as offline for the card, the same as a flag of false.
        QTest::newRow("no record at all: profile online, card offline") << "online"
                                                                        << ""
                                                                        << "u2"
                                                                        << "" << -1 << "online"
                                                                        << "offline";
        // The entry still decides although its word is unknown: the record's flag is 0, yet the
        // card shows "online" too.
        QTest::newRow("unknown status words read online") << "online"
                                                          << "idle"
                                                          << "u2"
                                                          << "" << 0 << "online"
                                                          << "online";
    }
    void presence()
    {
        QFETCH(QString, myStatus);
        QFETCH(QString, entry);
        QFETCH(QString, userId);
        QFETCH(QString, recordStatus);
        QFETCH(int, recordOnline);
        QFETCH(QString, profile);
        QFETCH(QString, card);
        AppState s = signedIn(myStatus);
        // An empty column has to leave the map without the user's key. An entry with an empty
        // status would be a different input from no entry at all.
        if (!entry.isEmpty())
            s = withEntry(s, userId, entry);
        QCOMPARE(profilePresence(s, userId, recordStatus), profile);
        // The table holds the flag as an int because it has three states. -1 becomes an empty
        // optional, 0 false and 1 true. Only the card's rule takes the flag.
        const std::optional<bool> online = recordOnline < 0 ? std::nullopt : std::optional<bool>(recordOnline == 1);
        QCOMPARE(hoverCardPresence(s, userId, recordStatus, online), card);
    }

    void medalNames_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("en mic_check whatever the service sent") << "en"
                                                                << "mic_check"
                                                                << "Microphone"
                                                                << "Spend 5 hours in voice channels";
        QTest::newRow("en first_words") << "en"
                                        << "first_words"
                                        << "First Words"
                                        << "Send 100 messages";
        QTest::newRow("en chatty") << "en"
                                   << "chatty"
                                   << "Chatterbox"
                                   << "Send 1,000 messages";
        QTest::newRow("en megaphone") << "en"
                                      << "megaphone"
                                      << "Megaphone"
                                      << "Send 10,000 messages";
        QTest::newRow("en builder") << "en"
                                    << "builder"
                                    << "Builder"
                                    << "Create 5 servers";
        QTest::newRow("en empire") << "en"
                                   << "empire"
                                   << "Empire"
                                   << "Create 20 servers";
        QTest::newRow("en voice_veteran") << "en"
                                          << "voice_veteran"
                                          << "Voice Veteran"
                                          << "Spend 50 hours in voice channels";
        QTest::newRow("en popular") << "en"
                                    << "popular"
                                    << "Favourite"
                                    << "Get 50 reactions on your messages";
        QTest::newRow("en superstar") << "en"
                                      << "superstar"
                                      << "Superstar"
                                      << "Get 500 reactions on your messages";
        // An id without an English name falls back to the texts passed in, so a medal that is new
        // at the service still shows a name.
        QTest::newRow("en unknown id keeps the service's text") << "en"
                                                                << "new_medal"
                                                                << "Сервис"
                                                                << "Описание";
        QTest::newRow("ru keeps the service's text") << "ru"
                                                     << "mic_check"
                                                     << "Сервис"
                                                     << "Описание";
    }
    void medalNames()
    {
        QFETCH(QString, language);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, description);
        // Every row passes the same Russian placeholder texts. An English row can pass only if
        // both texts were replaced, and the two fallback rows only if both came through untouched.
        const MedalText text = medalText(language, id, QStringLiteral("Сервис"), QStringLiteral("Описание"));
        QCOMPARE(text.name, name);
        QCOMPARE(text.description, description);
    }

    void reasonText_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Спам without details") << "Спам"
                                              << ""
                                              << "Спам";
        QTest::newRow("Спам with details") << "Спам"
                                           << "рассылает ссылки"
                                           << "Спам — рассылает ссылки";
        QTest::newRow("details are trimmed") << "Другое"
                                             << "  \n текст \t"
                                             << "Другое — текст";
        // Trimming happens before the check for emptiness; otherwise this row would end in a
        // dangling " — ".
        QTest::newRow("blank details count as none") << "Порно / NSFW"
                                                     << "   \n"
                                                     << "Порно / NSFW";
    }
    void reasonText()
    {
        QFETCH(QString, reason);
        QFETCH(QString, details);
        QFETCH(QString, expected);
        QCOMPARE(reportReasonText(reason, details), expected);
    }

    // Compares wording, count and order. Order matters because the dialog's entries are picked by
    // index: choosing `reason-1` yields the second text, "Оскорбление или травля".
    void reasonsAreTheFixedFive()
    {
        QCOMPARE(reportReasons(),
            (QStringList { "Спам", "Оскорбление или травля", "Порно / NSFW", "Политика или экстремизм", "Другое" }));
    }

    // Both registration dates follow the interface language, never the machine's locale.
    void registrationTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("createdAt");
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QString>("about");

        // A day above 12 cannot pass for a month, so a swapped order shows up as a wrong text. The
        // time is local noon, well away from midnight, where a small shift would change the date.
        const qint64 day = QDateTime(QDate(2026, 12, 14), QTime(12, 0)).toMSecsSinceEpoch();
        QTest::newRow("ru") << "ru" << day << "14.12.2026"
                            << "Пользователь платформы VEMRA Зарегистрирован 14.12.2026.";
        QTest::newRow("en") << "en" << day << "12/14/2026"
                            << "VEMRA platform user. Registered 12/14/2026.";
        // A creation time of 0 means the date is unknown: the short form shows a dash and the
        // sentence says "недавно", rather than a date in 1970. The `qint64` cast is needed because
        // Qt Test checks each value against its column's type, and a plain 0 is an int.
        QTest::newRow("ru, no date") << "ru" << qint64(0) << "—"
                                     << "Пользователь платформы VEMRA Зарегистрирован недавно.";
    }

    void registrationTexts()
    {
        QFETCH(QString, language);
        QFETCH(qint64, createdAt);
        QFETCH(QString, joined);
        QFETCH(QString, about);
        QCOMPARE(joinedDate(language, createdAt), joined);
        QCOMPARE(aboutLine(language, createdAt), about);
    }
};

// The rules take plain values and return plain values, so these tests need no window or QML
// engine.
VEMRA_TEST_GUILESS_MAIN(ProfileRulesTest)
#include "tst_profile_rules.moc"
