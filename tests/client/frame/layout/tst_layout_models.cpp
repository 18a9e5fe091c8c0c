/*
 * Checks the models behind the server rail, the channel sidebar and the content area directly,
 * with no view loaded. A test fills an AppStore with a made-up AppState, attaches a model to it
 * and compares the rows and properties that come out. Later changes go through the store, and
 * signal spies created after attach() record what the model announces, so its first filling is not
 * counted. Results are compared right after each store call, without waiting, so the models have
 * to follow the store synchronously.
 */
#include "frame/layout/channel_sidebar_model.h"
#include "frame/layout/content_route_model.h"
#include "frame/layout/server_rail_model.h"
#include "state/app_store.h"
#include "state_fixtures.h"
#include "test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::layout;
using namespace vemra::client::testing;

namespace {

// s1: text c1, voice v1, text c2, forum f1 (post p1 held); s2: voice v2; s3: text c3.
List<ServerPtr> threeServers()
{
    // Channel ids are unique across the three servers, so an unread count or a voice state keyed
    // by a channel id points to exactly one row of the rail.
    return servers(
        { server(QStringLiteral("s1"), { { "c1", "text" }, { "v1", "voice" }, { "c2", "text" }, { "f1", "forum" } }),
            server(QStringLiteral("s2"), { { "v2", "voice" } }), server(QStringLiteral("s3"), { { "c3", "text" } }) });
}

// Holds no servers: tests add them before or after attaching, depending on what they check. The
// held post p1 links an unread count keyed "p1" to forum f1 and server s1.
AppState signedIn()
{
    AppState s;
    s.currentUser = user(QStringLiteral("u1"));
    s.forumPosts
        = forumPosts(QStringLiteral("f1"), { post(QStringLiteral("p1"), QStringLiteral("f1"), QStringLiteral("s1")) });
    return s;
}

// Reads through data() as a view would. Values become strings, so boolean roles are compared with
// "true" and "false", and an absent badge with "".
template <class Model> QStringList column(const Model& model, int role)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), role).toString();
    return out;
}

// Rows named in dataChanged emissions, in order.
QList<int> changedRows(const QSignalSpy& spy)
{
    // A range is spread into its rows: one emission for 0 to 2 gives 0, 1, 2. Repeats are kept, so
    // a row announced twice appears twice and fails a comparison that expects it once.
    QList<int> rows;
    for (const QList<QVariant>& args : spy) {
        const auto first = args.at(0).value<QModelIndex>();
        const auto last = args.at(1).value<QModelIndex>();
        for (int r = first.row(); r <= last.row(); ++r)
            rows << r;
    }
    return rows;
}

// Reads the role list of emission i, which must exist: callers compare changedRows first. The
// roles are sorted, so an expected list has to be written in ascending enum order, whatever order
// the model sends.
QList<int> changedRoles(const QSignalSpy& spy, int i)
{
    QList<int> roles = spy.at(i).at(2).value<QList<int>>();
    std::sort(roles.begin(), roles.end());
    return roles;
}

// Replaces the whole map of counts instead of merging into it. A count that should stay has to be
// passed again, or its row changes as well.
void applyUnread(AppStore& store, QMap<QString, int> counts)
{
    AppState next = store.state();
    next.unreadCounts = makeMap(std::move(counts));
    store.apply(next);
}

} // namespace

class TestLayoutModels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void railFollowsTheServerList();
    void railChangesOnlyTheRowsThatChanged();
    void railFolders_data();
    void railFolders();
    void railActiveServerAndInvitations();
    void homeBadgeCountsDmsAndRequests_data();
    void homeBadgeCountsDmsAndRequests();
    void sidebarSectionsLocksAndBadges();
    void sidebarForumSectionAndHome();
    void contentRouteKeyedByRoom();
};

void TestLayoutModels::railFollowsTheServerList()
{
    AppStore store(nullptr);
    store.apply(signedIn());
    ServerRailModel rail;
    rail.attach(&store);
    // Attaching to a state without servers gives an empty rail, so the insertions below come from
    // the arriving list alone.
    QCOMPARE(rail.rowCount(), 0);

    QSignalSpy inserted(&rail, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rail, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&rail, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&rail, &QAbstractItemModel::modelReset);
    QSignalSpy count(&rail, &KeyedListModel::countChanged);

    store.applyServerList(threeServers());
    QCOMPARE(inserted.size(), 1); // the whole arriving list at once
    // Arguments 1 and 2 of rowsInserted are the first and last new row, so 0 and 2 cover all three
    // servers in one step.
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(column(rail, ServerRailModel::IdRole), (QStringList { "s1", "s2", "s3" }));
    QCOMPARE(column(rail, ServerRailModel::NameRole), (QStringList { "Server s1", "Server s2", "Server s3" }));
    QCOMPARE(count.size(), 1);

    // s2 leaves, s3 moves first, s4 arrives in the middle.
    store.applyServerList(servers({ findServer(store.state(), QStringLiteral("s3")),
        server(QStringLiteral("s4"), { { "c4", "text" } }), findServer(store.state(), QStringLiteral("s1")) }));
    QCOMPARE(column(rail, ServerRailModel::IdRole), (QStringList { "s3", "s4", "s1" }));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 1); // s2 was the second row
    // The spies are not cleared in between: one insertion is the first list of three, the other is
    // s4.
    QCOMPARE(inserted.size(), 2);
    // Only a lower bound, since how many moves bring s3 ahead of s1 is left to the model.
    QVERIFY(moved.size() >= 1);
    // A reset would make a view drop all its rows and build them again, losing what insertions,
    // removals and moves preserve.
    QCOMPARE(reset.size(), 0);

    // A server put into a folder leaves the ungrouped list: the folder goes first, then its servers.
    AppState next = store.state();
    ServerFolder folder;
    folder.id = QStringLiteral("folder_1");
    // Only s4 goes into the folder, so s3 and s1 keep their order below it. The folder's own row
    // has the id "folder:" followed by the folder's id.
    folder.serverIds = { QStringLiteral("s4") };
    next.serverFolders = makeList(std::vector<ServerFolder> { folder });
    store.apply(next);
    QCOMPARE(column(rail, ServerRailModel::IdRole), (QStringList { "folder:folder_1", "s4", "s3", "s1" }));
    QCOMPARE(reset.size(), 0);
}

void TestLayoutModels::railFolders_data()
{
    // Ids may name servers that do not exist. The fixture always has s1, s2 and s3, so those not
    // named here are expected as ungrouped rows.
    QTest::addColumn<QStringList>("folderA"); // the servers folder A holds
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("folderTooltip"); // empty: no folder row
    QTest::addColumn<QString>("folderCount");
    QTest::newRow("open: head, then its servers in folder order")
        << QStringList { "s3", "s1" } << false << QStringList { "folder:A", "s3", "s1", "s2" } << "Папка — свернуть"
        << "2";
    QTest::newRow("collapsed: one tile with the count")
        << QStringList { "s3", "s1" } << true << QStringList { "folder:A", "s2" } << "Папка (2)"
        << "2";
    // Of "gone" and s2 only s2 exists, so the count is 1. Being collapsed, the folder hides s2,
    // and only s1 and s3 follow its row.
    QTest::newRow("servers that are gone are not counted")
        << QStringList { "gone", "s2" } << true << QStringList { "folder:A", "s1", "s3" } << "Папка (1)"
        << "1";
    QTest::newRow("no server of it exists: hidden")
        << QStringList { "gone" } << false << QStringList { "s1", "s2", "s3" } << ""
        << "";
}

void TestLayoutModels::railFolders()
{
    QFETCH(QStringList, folderA);
    QFETCH(bool, collapsed);
    QFETCH(QStringList, rows);
    QFETCH(QString, folderTooltip);
    QFETCH(QString, folderCount);
    AppStore store(nullptr);
    AppState s = signedIn();
    // Folders and servers are applied together before attaching, so this covers how the rows are
    // first built, not how they are updated.
    s.servers = threeServers();
    ServerFolder folder;
    folder.id = QStringLiteral("A");
    folder.name = QStringLiteral("Папка");
    folder.collapsed = collapsed;
    folder.serverIds = folderA;
    s.serverFolders = makeList(std::vector<ServerFolder> { folder });
    store.apply(s);
    ServerRailModel rail;
    rail.attach(&store);
    QCOMPARE(column(rail, ServerRailModel::IdRole), rows);
    // An empty tooltip marks the case without a folder row. The checks below read row 0 as the
    // folder, so they must not run then.
    if (folderTooltip.isEmpty())
        return;
    QCOMPARE(rail.data(rail.index(0), ServerRailModel::IsFolderRole).toBool(), true);
    QCOMPARE(rail.data(rail.index(0), ServerRailModel::TooltipRole).toString(), folderTooltip);
    QCOMPARE(rail.data(rail.index(0), ServerRailModel::CountRole).toString(), folderCount);
    // A collapsed folder shows its first existing server's tile.
    const QString first = folderA.first() == QLatin1String("gone") ? folderA.at(1) : folderA.first();
    // For the folder { "gone", "s2" } the expected name is "Server s2". The choice above looks
    // past one missing id, so a new data row may have at most one in front.
    QCOMPARE(rail.data(rail.index(0), ServerRailModel::TileNameRole).toString(), QStringLiteral("Server ") + first);
    // The servers inside name their folder; those outside none.
    for (int i = 1; i < rail.rowCount(); ++i) {
        // The loop starts at 1 to pass over the folder's own row. In a collapsed folder the rows
        // left are all outside, so each has to give an empty folder id.
        const bool inside = folderA.contains(rail.data(rail.index(i), ServerRailModel::IdRole).toString());
        QCOMPARE(rail.data(rail.index(i), ServerRailModel::FolderIdRole).toString(), inside ? QStringLiteral("A") : QString());
    }
    QCOMPARE(rail.folders().size(), 1);
}

void TestLayoutModels::railChangesOnlyTheRowsThatChanged()
{
    AppStore store(nullptr);
    AppState s = signedIn();
    s.servers = threeServers();
    store.apply(s);
    ServerRailModel rail;
    rail.attach(&store);

    // Created after attach(), so the first emission it holds belongs to the first unread change.
    QSignalSpy changed(&rail, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&rail, &QAbstractItemModel::rowsInserted);

    // Twelve unread in s3's channel: only s3's row, only its badge roles (the compact list's too).
    applyUnread(store, { { QStringLiteral("c3"), 12 } });
    // s3 is the third server, hence row 2. A rail that announced all its rows would give 0, 1, 2.
    QCOMPARE(changedRows(changed), (QList<int> { 2 }));
    QCOMPARE(changedRoles(changed, 0),
        (QList<int> { ServerRailModel::UnreadRole, ServerRailModel::UnreadTextRole, ServerRailModel::TooltipRole,
            ServerRailModel::CompactUnreadTextRole }));
    // Badges stop at nine, so 12 becomes "9+", while the tooltip below gives the full number.
    QCOMPARE(rail.data(rail.index(2), ServerRailModel::UnreadTextRole).toString(), QStringLiteral("9+"));
    QCOMPARE(rail.data(rail.index(2), ServerRailModel::CompactUnreadTextRole).toString(), QStringLiteral("9+"));
    QCOMPARE(rail.data(rail.index(2), ServerRailModel::TooltipRole).toString(),
        QStringLiteral("Server s3 — 12 непрочитанных"));

    // A forum post's unread counts for its server; voice channels never do.
    changed.clear();
    // The 12 of c3 is passed again so that row 2 stays as it was. The new counts are 2 for p1,
    // which lands on s1, and 4 for the voice channel v2, which must leave s2 unannounced.
    applyUnread(store, { { QStringLiteral("c3"), 12 }, { QStringLiteral("p1"), 2 }, { QStringLiteral("v2"), 4 } });
    QCOMPARE(changedRows(changed), (QList<int> { 0 }));
    QCOMPARE(rail.data(rail.index(0), ServerRailModel::UnreadTextRole).toString(), QStringLiteral("2"));
    QCOMPARE(rail.data(rail.index(1), ServerRailModel::UnreadTextRole).toString(), QString());
    // The compact list counts channels only, not forum posts.
    QCOMPARE(rail.data(rail.index(0), ServerRailModel::CompactUnreadTextRole).toString(), QString());

    // Someone joins s2's voice channel: the dot and the tooltip of that row.
    changed.clear();
    AppState next = store.state();
    VoiceStateEntry entry;
    entry.roomId = QStringLiteral("v2");
    // Voice states are keyed by user: u2 is in room v2, and the rail has to find from the room
    // that s2 is the server concerned.
    next.globalVoiceStates = makeMap(QMap<QString, VoiceStateEntry> { { QStringLiteral("u2"), entry } });
    store.apply(next);
    QCOMPARE(changedRows(changed), (QList<int> { 1 }));
    QCOMPARE(changedRoles(changed, 0), (QList<int> { ServerRailModel::VoiceActiveRole, ServerRailModel::TooltipRole }));
    QCOMPARE(rail.data(rail.index(1), ServerRailModel::TooltipRole).toString(),
        QStringLiteral("Server s2 — есть голосовые"));

    // A change the rail does not show announces nothing.
    changed.clear();
    // Both changes alter the store's state, so the model may well be told of them, but neither
    // touches a value that a row shows.
    store.pushToast(QStringLiteral("hello"));
    next = store.state();
    next.myStatus = QStringLiteral("dnd");
    store.apply(next);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(inserted.size(), 0);
}

void TestLayoutModels::railActiveServerAndInvitations()
{
    AppStore store(nullptr);
    AppState s = signedIn();
    s.servers = threeServers();
    store.apply(s);
    // s3 gets its three unread before attaching, so the badge check further down has a count to
    // hide.
    applyUnread(store, { { QStringLiteral("c3"), 3 } });
    ServerRailModel rail;
    rail.attach(&store);
    // With no server active, home is the active entry.
    QVERIFY(rail.homeActive());

    QSignalSpy changed(&rail, &QAbstractItemModel::dataChanged);
    QSignalSpy home(&rail, &ServerRailModel::homeActiveChanged);

    store.setActiveServer(QStringLiteral("s1"));
    // No server was active before, so only the row that becomes active is announced.
    QCOMPARE(changedRows(changed), (QList<int> { 0 }));
    QVERIFY(!rail.homeActive());
    QCOMPARE(home.size(), 1);

    // The active server shows no unread badge.
    changed.clear();
    store.setActiveServer(QStringLiteral("s3"));
    // Two rows change: s1 stops being active and s3 starts. s2 between them stays silent, so a
    // single range from 0 to 2 would fail.
    QCOMPARE(changedRows(changed), (QList<int> { 0, 2 }));
    QCOMPARE(rail.data(rail.index(0), ServerRailModel::ActiveRole).toBool(), false);
    QCOMPARE(rail.data(rail.index(2), ServerRailModel::ActiveRole).toBool(), true);
    QCOMPARE(rail.data(rail.index(2), ServerRailModel::UnreadTextRole).toString(), QString());

    store.setActiveServer(QString());
    QVERIFY(rail.homeActive());
    // The two changes are leaving home for s1 and coming back. Going from s1 to s3 adds none,
    // because home was inactive before and after.
    QCOMPARE(home.size(), 2);

    QSignalSpy invitations(&rail, &ServerRailModel::invitationsChanged);
    // With no invitations the badge is empty text, not "0".
    QCOMPARE(rail.invitationBadge(), QString());
    AppState next = store.state();
    // The ten entries are copies with the same id, and each one counts.
    next.serverInvites = makeList(std::vector<QJsonObject>(10, QJsonObject { { "id", "i" } }));
    store.apply(next);
    QCOMPARE(invitations.size(), 1);
    QCOMPARE(rail.invitationCount(), 10);
    QCOMPARE(rail.invitationBadge(), QStringLiteral("9+"));
}

using Counts = QMap<QString, int>;

// The home button counts unread DMs (the open one left out) and friend requests, so that a user
// inside a server sees them arrive.
void TestLayoutModels::homeBadgeCountsDmsAndRequests_data()
{
    QTest::addColumn<Counts>("unread");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("activeRoom");
    QTest::addColumn<QString>("expected");

    // DM room ids here join the signed-in user u1 and the partner, so these are the rooms shared
    // with u2 and u3.
    const QString bob = QStringLiteral("dm_u1_u2");
    const QString carol = QStringLiteral("dm_u1_u3");
    QTest::newRow("nothing waits") << Counts {} << 0 << QString() << QString();
    QTest::newRow("channel unread is not the home button's") << Counts { { "c1", 4 } } << 0 << QString() << QString();
    QTest::newRow("two DMs add up") << Counts { { bob, 2 }, { carol, 3 } } << 0 << QString() << "5";
    QTest::newRow("requests add to DMs") << Counts { { bob, 2 } } << 1 << QString() << "3";
    QTest::newRow("a request alone") << Counts {} << 1 << QString() << "1";
    // Bob's 2 belong to the open room and are left out, so only Carol's 3 remain.
    QTest::newRow("the open DM is left out") << Counts { { bob, 2 }, { carol, 3 } } << 0 << bob << "3";
    // 9 unread and 2 requests make 11, so the limit applies to the sum and not to each part.
    QTest::newRow("above nine") << Counts { { bob, 9 } } << 2 << QString() << "9+";
}

void TestLayoutModels::homeBadgeCountsDmsAndRequests()
{
    // The Counts alias is needed here: the comma in QMap<QString, int> would split the macro's
    // arguments.
    QFETCH(Counts, unread);
    QFETCH(int, requests);
    QFETCH(QString, activeRoom);
    QFETCH(QString, expected);

    AppStore store(nullptr);
    AppState s = signedIn();
    s.servers = threeServers();
    // An empty activeRoom puts the user inside s1 with c1 open; otherwise the user is at home with
    // that DM open.
    s.activeServerId = activeRoom.isEmpty() ? QStringLiteral("s1") : QString();
    s.activeRoom = activeRoom.isEmpty() ? QStringLiteral("c1") : activeRoom;
    QMap<QString, RecentDmEntry> dms;
    // Both partners are listed as recent DMs in every case, so the cases differ only in counts,
    // requests and the open room.
    for (const char* partner : { "u2", "u3" }) {
        RecentDmEntry entry;
        entry.id = QString::fromLatin1(partner);
        dms.insert(entry.id, entry);
    }
    s.recentDms = makeMap(std::move(dms));
    // Entries start out blank and get the distinct ids r0, r1 and so on.
    std::vector<FriendRequestEntry> pending(static_cast<std::size_t>(requests));
    for (int i = 0; i < requests; ++i)
        pending[static_cast<std::size_t>(i)].id = QStringLiteral("r%1").arg(i);
    s.friendRequests = makeList(std::move(pending));
    s.unreadCounts = makeMap(std::move(unread));
    store.apply(s);

    ServerRailModel rail;
    rail.attach(&store);
    QCOMPARE(rail.homeBadge(), expected);
}

void TestLayoutModels::sidebarSectionsLocksAndBadges()
{
    AppStore store(nullptr);
    AppState s = signedIn();
    // Works on a copy of the record, and on a copy of its channel list, then puts the changed list
    // back before the store sees the server. Indexes 0 and 1 follow the fixture's order: c1, v1.
    auto s1 = std::make_shared<ServerRecord>(*threeServers()->at(0));
    std::vector<ChannelRecord> channels(s1->channels->begin(), s1->channels->end());
    channels[0].writeRole = QStringLiteral("moderator"); // c1
    channels[1].speakRole = QStringLiteral("owner"); // v1
    s1->channels = makeList(std::move(channels));
    s.servers = servers({ s1 });
    // The three counts cover three cases: c1 will be the open room, c2 goes past the sidebar's
    // limit of 99, and p1 has to show on its forum f1.
    s.unreadCounts = makeMap(QMap<QString, int> { { "c1", 5 }, { "c2", 150 }, { "p1", 3 } });
    store.apply(s);
    store.setActiveServer(QStringLiteral("s1")); // opens c1

    ChannelSidebarModel sidebar;
    sidebar.attach(&store);
    QVERIFY(sidebar.hasServer());
    QCOMPARE(sidebar.serverName(), QStringLiteral("Server s1"));
    // The record gives the user no managing role, so c1 and v1 start locked. The forum section
    // shows all the same, because s1 has a forum.
    QVERIFY(!sidebar.managesChannels());
    QVERIFY(sidebar.showForums());

    ChannelListModel* text = sidebar.textChannels();
    QCOMPARE(column(*text, ChannelListModel::IdRole), (QStringList { "c1", "c2" }));
    QCOMPARE(column(*text, ChannelListModel::LockedRole), (QStringList { "true", "false" }));
    QCOMPARE(column(*text, ChannelListModel::ActiveRole), (QStringList { "true", "false" }));
    // c1 has 5 unread but is open, so its badge is blank, while 150 in c2 becomes "99+".
    QCOMPARE(column(*text, ChannelListModel::BadgeTextRole), (QStringList { "", "99+" }));
    QCOMPARE(column(*sidebar.voiceChannels(), ChannelListModel::IdRole), (QStringList { "v1" }));
    QCOMPARE(column(*sidebar.voiceChannels(), ChannelListModel::LockedRole), (QStringList { "true" }));
    QCOMPARE(column(*sidebar.forumChannels(), ChannelListModel::BadgeTextRole), (QStringList { "3" }));
    QCOMPARE(column(*sidebar.forumChannels(), ChannelListModel::ActiveRole), (QStringList { "false" }));

    // Opening the forum's post: the forum is highlighted and its badge leaves out the open post;
    // c1 is no longer the active room and shows its count.
    QSignalSpy textChanged(text, &QAbstractItemModel::dataChanged);
    QSignalSpy forumChanged(sidebar.forumChannels(), &QAbstractItemModel::dataChanged);
    QSignalSpy voiceChanged(sidebar.voiceChannels(), &QAbstractItemModel::dataChanged);
    store.setActiveRoom(QStringLiteral("p1"));
    // Row 0 is c1, which loses its highlight and gains a badge. c2 changes in neither, so its row
    // is not announced.
    QCOMPARE(changedRows(textChanged), (QList<int> { 0 }));
    QCOMPARE(column(*text, ChannelListModel::BadgeTextRole), (QStringList { "5", "99+" }));
    QCOMPARE(column(*sidebar.forumChannels(), ChannelListModel::ActiveRole), (QStringList { "true" }));
    // The forum's whole count was the 3 of p1, so nothing is left to show once that post is open.
    QCOMPARE(column(*sidebar.forumChannels(), ChannelListModel::BadgeTextRole), (QStringList { "" }));
    // The highlight and the badge of the forum change together and have to arrive in one emission.
    QCOMPARE(forumChanged.size(), 1);
    QCOMPARE(voiceChanged.size(), 0);

    // A moderator reaches c1's requirement but not v1's.
    auto promoted = std::make_shared<ServerRecord>(*s1);
    // Only the role differs from s1. It meets c1's writeRole of moderator, but v1's speakRole asks
    // for owner, so v1 stays locked. The role also brings channel management.
    promoted->myRole = QStringLiteral("moderator");
    AppState next = store.state();
    next.servers = servers({ promoted });
    store.apply(next);
    QVERIFY(sidebar.managesChannels());
    QCOMPARE(column(*text, ChannelListModel::LockedRole), (QStringList { "false", "false" }));
    QCOMPARE(column(*sidebar.voiceChannels(), ChannelListModel::LockedRole), (QStringList { "true" }));
}

void TestLayoutModels::sidebarForumSectionAndHome()
{
    AppStore store(nullptr);
    store.apply(signedIn());
    store.applyServerList(threeServers());
    store.setActiveServer(QStringLiteral("s3"));
    ChannelSidebarModel sidebar;
    sidebar.attach(&store);
    // Counts header announcements from here on: one for the permission change and one for going
    // home.
    QSignalSpy header(&sidebar, &ChannelSidebarModel::headerChanged);

    // A member of a server without forums sees no forum section; a channel manager does.
    QVERIFY(!sidebar.showForums());
    auto managed = std::make_shared<ServerRecord>(*findServer(store.state(), QStringLiteral("s3")));
    // The permission alone is given, without a role, so it has to be enough to show the section.
    managed->myPermissions = QStringList { QStringLiteral("manageChannels") };
    AppState next = store.state();
    // s1 and s2 are passed on as the same records, so the active server s3 is the only one
    // replaced.
    next.servers = servers({ store.state().servers->at(0), store.state().servers->at(1), managed });
    store.apply(next);
    QVERIFY(sidebar.showForums());
    // The section is visible although it has no rows, so its visibility cannot be derived from the
    // row count.
    QCOMPARE(sidebar.forumChannels()->rowCount(), 0);
    QCOMPARE(header.size(), 1);

    // Going home empties the lists.
    QSignalSpy removed(sidebar.textChannels(), &QAbstractItemModel::rowsRemoved);
    store.setActiveServer(QString());
    QVERIFY(!sidebar.hasServer());
    QCOMPARE(sidebar.textChannels()->rowCount(), 0);
    // s3 has the single text channel c3, which leaves through a row removal.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(header.size(), 2);
}

void TestLayoutModels::contentRouteKeyedByRoom()
{
    AppStore store(nullptr);
    AppState s = signedIn();
    s.servers = threeServers();
    store.apply(s);
    ContentRouteModel route;
    route.attach(&store);
    // With no active server and no room, the route is the friends page.
    QCOMPARE(route.kind(), QStringLiteral("friends"));
    QSignalSpy changed(&route, &ContentRouteModel::routeChanged);

    store.setActiveServer(QStringLiteral("s1"));
    QCOMPARE(route.kind(), QStringLiteral("text"));
    // Making s1 active also opens its first text channel, so the route goes straight to c1.
    QCOMPARE(route.roomId(), QStringLiteral("c1"));
    const QString first = route.key();
    store.setActiveRoom(QStringLiteral("c2"));
    QCOMPARE(route.kind(), QStringLiteral("text"));
    // c1 and c2 have the same kind, so only the key tells that the content has changed.
    QVERIFY(route.key() != first);
    // One announcement for entering s1 and one for c2. The server and its room change together and
    // must not be announced separately.
    QCOMPARE(changed.size(), 2);

    // Home with no room and a server with no room differ, though both have no room.
    store.setActiveServer(QStringLiteral("s2"));
    // s2 has only the voice channel v2, so there is no text channel to open.
    QCOMPARE(route.kind(), QStringLiteral("choose-channel"));
    const QString choose = route.key();
    store.setActiveServer(QString());
    QCOMPARE(route.kind(), QStringLiteral("friends"));
    QVERIFY(route.key() != choose);

    // Unrelated changes do not announce a route.
    changed.clear();
    // The count belongs to a channel that is not open, and neither the active server nor the room
    // changes.
    applyUnread(store, { { QStringLiteral("c3"), 1 } });
    QCOMPARE(changed.size(), 0);
}

VEMRA_TEST_GUILESS_MAIN(TestLayoutModels)
#include "tst_layout_models.moc"
