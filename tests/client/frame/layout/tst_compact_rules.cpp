// The compact layout's rules as tables: where the compact screen starts, which room covers it, and
// the tab bar's badges with their "9+".

#include "frame/layout/compact_rules.h"
#include "state_fixtures.h"
#include "test_main.h"

#include <QJsonObject>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::layout;
using namespace vemra::client::testing;

namespace {

// s1: text c1, voice v1, text c2, forum f1 (post p1 held); s2: voice v2 only.
AppState compactAt(const QString& serverId, const QString& room, const QString& voiceRoom = {})
{
    // Starts from the shared two-server fixture and overrides only the selection and, on request,
    // the voice connection, so a failing row points at the rule under test and not at its setup.
    AppState s = twoServers();
    s.activeServerId = serverId;
    s.activeRoom = room;
    // With voiceRoom empty the fixture's own voiceConnection is left alone. A given room is always
    // joined under s1, whatever serverId says, so a row cannot express a voice room joined on s2.
    if (!voiceRoom.isEmpty())
        s.voiceConnection
            = std::make_shared<const VoiceConnection>(VoiceConnection { QStringLiteral("s1"), voiceRoom });
    return s;
}

} // namespace

// Qt Test runs each _data slot first and then calls the slot of the same name once per row. Rows
// hold plain ids, from which compactAt or the slot itself builds a fresh AppState, so no row sees
// what an earlier one changed.
class TestCompactRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without a joined voice room the compact screen opens on the server list; with one, the
    // selection is kept (the room overlay shows what was open).
    void start_data()
    {
        // Each row streams its values in the order the columns are added here, and QFETCH looks
        // them up by these names; reordering or renaming a column means changing the rows and the
        // fetches with it.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("keptServer");
        QTest::addColumn<QString>("keptRoom");
        QTest::newRow("text channel open") << "s1"
                                           << "c1"
                                           << ""
                                           << ""
                                           << "";
        QTest::newRow("server without room") << "s1"
                                             << ""
                                             << ""
                                             << ""
                                             << "";
        // A DM is dropped like a server's channel: with no voice room, both the server and the
        // room come back empty.
        QTest::newRow("dm open") << ""
                                 << "dm_a_b"
                                 << ""
                                 << ""
                                 << "";
        QTest::newRow("nothing open") << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "";
        // The kept room is the open one, not the joined one: c1 stays selected although the
        // connection is in v1.
        QTest::newRow("text open, in voice") << "s1"
                                             << "c1"
                                             << "v1"
                                             << "s1"
                                             << "c1";
        QTest::newRow("voice open, in voice") << "s1"
                                              << "v1"
                                              << "v1"
                                              << "s1"
                                              << "v1";
    }
    void start()
    {
        QFETCH(QString, server);
        QFETCH(QString, room);
        QFETCH(QString, voice);
        QFETCH(QString, keptServer);
        QFETCH(QString, keptRoom);
        // The state before is held on to, since the remembered rooms are compared against it after
        // the call.
        const AppState before = compactAt(server, room, voice);
        const AppState after = compactStart(before);
        QCOMPARE(after.activeServerId, keptServer);
        QCOMPARE(after.activeRoom, keptRoom);
        // Nothing else is touched: the server's remembered room stays what it was.
        QCOMPARE(after.lastRoomByServer, before.lastRoomByServer);
    }

    void overlay_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("kind");
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "none";
        QTest::newRow("dm") << ""
                            << "dm_a_b"
                            << ""
                            << "dm";
        QTest::newRow("text") << "s1"
                              << "c1"
                              << ""
                              << "text";
        QTest::newRow("forum") << "s1"
                               << "f1"
                               << ""
                               << "forum";
        QTest::newRow("forum post") << "s1"
                                    << "p1"
                                    << ""
                                    << "post";
        QTest::newRow("joined voice") << "s1"
                                      << "v1"
                                      << "v1"
                                      << "voice";
        // Selecting a voice channel is not enough for an overlay: v1 is open, but no connection to
        // it was set up.
        QTest::newRow("voice not joined") << "s1"
                                          << "v1"
                                          << ""
                                          << "none";
        // Being in some voice room is not enough either: the connection is in v9 while v1 is open,
        // so the two ids must match.
        QTest::newRow("voice, another joined") << "s1"
                                               << "v1"
                                               << "v9"
                                               << "none";
        QTest::newRow("server without room") << "s1"
                                             << ""
                                             << ""
                                             << "none";
        // The same room id gives "dm" in the row with no active server; with s1 active it gives no
        // overlay, so the id alone does not decide the kind.
        QTest::newRow("dm while a server is active") << "s1"
                                                     << "dm_a_b"
                                                     << ""
                                                     << "none";
        // p1 belongs to a forum of s1. With s2 active it must not be found there, which also
        // covers a server that has no forum to search.
        QTest::newRow("post id without forums") << "s2"
                                                << "p1"
                                                << ""
                                                << "none";
    }
    void overlay()
    {
        QFETCH(QString, server);
        QFETCH(QString, room);
        QFETCH(QString, voice);
        QFETCH(QString, kind);
        const ContentRoute route = compactRoomOverlay(compactAt(server, room, voice));
        // Kinds are compared by name, which keeps the table readable and makes a mismatch print
        // words instead of enum numbers.
        QCOMPARE(contentKindName(route.kind), kind);
        // The expected room needs no column of its own: an overlay carries the open room's id, and
        // "none" carries an empty one. A null QString equals an empty one here, so either passes.
        QCOMPARE(route.roomId, kind == QLatin1String("none") ? QString() : room);
    }

    void badges_data()
    {
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("invitations");
        QTest::addColumn<QString>("friends");
        QTest::addColumn<QString>("notifications");
        QTest::newRow("none") << 0 << 0 << ""
                              << "";
        QTest::newRow("one request") << 1 << 0 << "1"
                                     << "1";
        QTest::newRow("invitations only") << 0 << 4 << ""
                                          << "4";
        // The last total shown as a number: 5 requests + 4 invitations = 9. One more invitation,
        // in the next row, makes 10 and turns the text into "9+", while the friends badge stays at
        // "5".
        QTest::newRow("nine together") << 5 << 4 << "5"
                                       << "9";
        QTest::newRow("ten together") << 5 << 5 << "5"
                                      << "9+";
        QTest::newRow("ten requests") << 10 << 0 << "9+"
                                      << "9+";
    }
    void badges()
    {
        QFETCH(int, requests);
        QFETCH(int, invitations);
        QFETCH(QString, friends);
        QFETCH(QString, notifications);
        AppState s = twoServers();
        // Default-made entries, one per request, so the count must not be negative. Only the ids
        // are filled in, r0, r1 and so on, to keep them distinct.
        std::vector<FriendRequestEntry> entries(requests);
        for (int i = 0; i < requests; ++i)
            entries[i].id = QStringLiteral("r%1").arg(i);
        s.friendRequests = makeList(std::move(entries));
        // Parentheses pick the count-and-value constructor, giving equal copies that all have id
        // 1. The expected totals therefore count list entries, not distinct ids.
        std::vector<QJsonObject> invites(invitations, QJsonObject { { QStringLiteral("id"), 1 } });
        s.serverInvites = makeList(std::move(invites));
        const CompactBadges counts = compactBadges(s);
        // The counts stay exact and only the text is capped: ten requests give counts.friends 10
        // and the text "9+". A zero count gives an empty text.
        QCOMPARE(counts.friends, requests);
        QCOMPARE(counts.notifications, requests + invitations);
        QCOMPARE(tabBadgeText(counts.friends), friends);
        QCOMPARE(tabBadgeText(counts.notifications), notifications);
    }

    // The channels tab counts unread text channels and DM rooms once each, the open room left out,
    // voice channels never.
    void channelsBadge()
    {
        AppState s = compactAt(QStringLiteral("s1"), QStringLiteral("c2"));
        // The three numbers tell the mistakes apart: only c1 should count, giving 3; adding the
        // open c2 would give 7, adding the voice channel v1 would give 8, and adding both 12.
        QMap<QString, int> counts { { QStringLiteral("c1"), 3 }, { QStringLiteral("c2"), 4 },
            { QStringLiteral("v1"), 5 } };
        s.unreadCounts = makeMap(counts);
        QCOMPARE(compactBadges(s).channels, 3);
        // c1 contributes its own number, so 12 in this one channel is enough to pass 9 and show
        // "9+".
        counts.insert(QStringLiteral("c1"), 12);
        s.unreadCounts = makeMap(counts);
        QCOMPARE(tabBadgeText(compactBadges(s).channels), QStringLiteral("9+"));
    }
};

VEMRA_TEST_GUILESS_MAIN(TestCompactRules)
#include "tst_compact_rules.moc"
