/*
 * Feeds small hand-made states and records to the rules for the server rail, content area and
 * channel locks, and compares their answers with expected values. Most cases come in pairs: a
 * _data slot declares typed columns and fills rows, then the slot of the same name runs once per
 * row and fetches its inputs by column name. The helpers at the top turn a row's ids, roles and
 * permissions into the state, server or channel that a rule takes. Nothing is shared between rows,
 * since each run builds its own input.
 */
#include "community/permissions.h"
#include "frame/layout/layout_rules.h"
#include "state_fixtures.h"
#include "test_main.h"

#include <QTest>

using namespace vemra::client;
using namespace vemra::client::layout;
using namespace vemra::client::testing;

// Test data columns store their values through Qt's meta type system, and this makes the enum
// known to it. The macro must stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(vemra::client::layout::ContentKind)

namespace {

// s1: text c1, voice v1, text c2, forum f1 (post p1 held); s2: voice v2 only; s3: text c3.
AppState navigation(const QString& serverId, const QString& room)
{
    AppState s = twoServers();
    // The server list is rebuilt instead of appended to in place: the pointers are copied out, s3
    // goes last, and a new list is wrapped. The order s1, s2, s3 matters to the rail test.
    std::vector<ServerPtr> list(s.servers->begin(), s.servers->end());
    list.push_back(server(QStringLiteral("s3"), { { "c3", "text" } }));
    s.servers = makeList(std::move(list));
    // Neither id is checked here, so a row may name a server or room the state does not hold, such
    // as "gone" or "p-unknown".
    s.activeServerId = serverId;
    s.activeRoom = room;
    return s;
}

// The role and permissions are those of the asking user. ownerId is an ordinary user id, to be
// matched against the id passed to the rule beside this record ("me" in the test).
ServerRecord roleServer(const QString& myRole, const QString& ownerId = {}, const QStringList& permissions = {})
{
    ServerRecord server;
    server.id = QStringLiteral("s");
    server.myRole = myRole;
    server.ownerId = ownerId;
    server.myPermissions = permissions;
    return server;
}

// The two requirements are separate. The speak check passes {} as writeRole, so a speak rule
// reading the wrong field would see no requirement and fail the rows that expect a lock from
// "moderator".
ChannelRecord channelRequiring(const QString& writeRole, const QString& speakRole = {})
{
    ChannelRecord channel;
    channel.id = QStringLiteral("c");
    channel.type = QStringLiteral("text");
    channel.writeRole = writeRole;
    channel.speakRole = speakRole;
    return channel;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a _data slot just before its
// namesake. The pairing is by name alone, so both must be renamed together, and a helper that is
// not a test must not be a private slot.
class TestLayoutRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void route_data();
    void route();
    void kindNames();
    void baseRoleAndLocks_data();
    void baseRoleAndLocks();
    void railOrderLeavesFolderedServersOut();
    void voiceDot_data();
    void voiceDot();
    void tooltip_data();
    void tooltip();
    void invitationBadge_data();
    void invitationBadge();
    void iconTile_data();
    void iconTile();
};

void TestLayoutRules::route_data()
{
    // The values streamed into a row must match these columns in number, order and type.
    QTest::addColumn<QString>("serverId");
    QTest::addColumn<QString>("room");
    QTest::addColumn<ContentKind>("kind");
    QTest::addColumn<QString>("routedRoom");

    QTest::newRow("home, no room: friends") << ""
                                            << "" << ContentKind::Friends << "";
    QTest::newRow("home, a DM") << ""
                                << "dm_u1_u2" << ContentKind::Dm << "dm_u1_u2";
    // c1 exists in s1, but with no active server a channel id leads nowhere, and the routed room
    // comes back empty instead of echoing "c1".
    QTest::newRow("home, a channel id: nothing") << ""
                                                 << "c1" << ContentKind::None << "";
    // An id that matches no server gives the same answer as no server at all. A known server with
    // an empty room gives ChooseChannel instead, as the s2 row shows.
    QTest::newRow("unknown server id counts as none") << "gone"
                                                      << "" << ContentKind::Friends << "";
    QTest::newRow("text channel") << "s1"
                                  << "c1" << ContentKind::TextChannel << "c1";
    QTest::newRow("voice channel") << "s1"
                                   << "v1" << ContentKind::VoiceChannel << "v1";
    QTest::newRow("forum channel") << "s1"
                                   << "f1" << ContentKind::Forum << "f1";
    QTest::newRow("post of a server with forums") << "s1"
                                                  << "p1" << ContentKind::ForumPost << "p1";
    // Because s1 has a forum, an id that matches none of its channels is taken for a post, so a
    // post can be opened before its data arrives.
    QTest::newRow("a post not held yet is still a post") << "s1"
                                                         << "p-unknown" << ContentKind::ForumPost << "p-unknown";
    // The same p1 gives None here: s3 has only the text channel c3, so the fallback to a post does
    // not apply.
    QTest::newRow("post id on a server without forums: nothing") << "s3"
                                                                 << "p1" << ContentKind::None << "";
    QTest::newRow("channel of another server: nothing") << "s3"
                                                        << "c1" << ContentKind::None << "";
    QTest::newRow("server, no room: choose a channel") << "s2"
                                                       << "" << ContentKind::ChooseChannel << "";
    // A DM id is kept out of the fallback to a post: s1 has a forum and no channel of this id, yet
    // the answer is None, not ForumPost.
    QTest::newRow("DM while a server is active: nothing") << "s1"
                                                          << "dm_u1_u2" << ContentKind::None << "";
}

void TestLayoutRules::route()
{
    QFETCH(QString, serverId);
    QFETCH(QString, room);
    QFETCH(ContentKind, kind);
    QFETCH(QString, routedRoom);
    const ContentRoute got = contentRoute(navigation(serverId, room));
    QCOMPARE(got.kind, kind);
    QCOMPARE(got.roomId, routedRoom);
}

void TestLayoutRules::kindNames()
{
    // The list is kept by hand, so a new kind goes untested until it is added here. The names are
    // not always the enumerator in lower case: ForumPost gives "post" and ChooseChannel gives
    // "choose-channel".
    const QList<std::pair<ContentKind, QString>> names { { ContentKind::None, "none" },
        { ContentKind::Friends, "friends" }, { ContentKind::Dm, "dm" }, { ContentKind::TextChannel, "text" },
        { ContentKind::VoiceChannel, "voice" }, { ContentKind::Forum, "forum" }, { ContentKind::ForumPost, "post" },
        { ContentKind::ChooseChannel, "choose-channel" } };
    for (const auto& [kind, name] : names)
        QCOMPARE(contentKindName(kind), name);
}

// The rows fix the order member, moderator, owner: a channel is locked when the user's base role
// ranks below its requirement. The first four columns are inputs, the last three the expected
// answers.
void TestLayoutRules::baseRoleAndLocks_data()
{
    QTest::addColumn<QString>("myRole");
    QTest::addColumn<QString>("ownerId");
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<QString>("writeRole");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("manages");
    QTest::addColumn<bool>("locked");

    QTest::newRow("member, default requirement") << "member"
                                                 << "" << QStringList() << ""
                                                 << "member" << false << false;
    QTest::newRow("member, moderators only") << "member"
                                             << "" << QStringList() << "moderator"
                                             << "member" << false << true;
    QTest::newRow("moderator, moderators only") << "moderator"
                                                << "" << QStringList() << "moderator"
                                                << "moderator" << true << false;
    // Managing channels and writing are judged separately: a moderator manages the server's
    // channels and is still locked out of one that asks for the owner.
    QTest::newRow("moderator, owner only") << "moderator"
                                           << "" << QStringList() << "owner"
                                           << "moderator" << true << true;
    QTest::newRow("owner, owner only") << "owner"
                                       << "" << QStringList() << "owner"
                                       << "owner" << true << false;
    // With an empty role, ownership decides: ownerId equals "me", so the base role is owner. In
    // the next row it is "other", and the base role falls back to member.
    QTest::newRow("no role, owns the server") << ""
                                              << "me" << QStringList() << "owner"
                                              << "owner" << true << false;
    QTest::newRow("no role, another's server") << ""
                                               << "other" << QStringList() << "moderator"
                                               << "member" << false << true;
    QTest::newRow("role wins over ownership") << "member"
                                              << "me" << QStringList() << "moderator"
                                              << "member" << false << true;
    // The permission grants managing without raising the base role, which stays member.
    QTest::newRow("member with manageChannels") << "member"
                                                << "" << QStringList { "manageChannels" } << "member"
                                                << "member" << true << false;
    QTest::newRow("other permissions do not manage") << "member"
                                                     << "" << QStringList { "manageRoles" } << ""
                                                     << "member" << false << false;
    QTest::newRow("role: requirement ranks 0, never locks") << "member"
                                                            << "" << QStringList() << "role:r1"
                                                            << "member" << false << false;
    // An empty requirement still asks for a member's rank: guest ranks 0 and is locked, while the
    // member in the first row passes the same requirement.
    QTest::newRow("unknown base role ranks 0") << "guest"
                                               << "" << QStringList() << ""
                                               << "guest" << false << true;
}

void TestLayoutRules::baseRoleAndLocks()
{
    QFETCH(QString, myRole);
    QFETCH(QString, ownerId);
    QFETCH(QStringList, permissions);
    QFETCH(QString, writeRole);
    const ServerRecord server = roleServer(myRole, ownerId, permissions);
    const QString me = QStringLiteral("me");
    // QTEST compares its first argument with the current row's value in the named column, so the
    // expected values need no QFETCH.
    QTEST(permissions::baseRole(server, me), "base");
    QTEST(managesChannels(server, me), "manages");
    QTEST(writeLocked(server, channelRequiring(writeRole), me), "locked");
    // The speak lock follows the same ranks with its own requirement.
    QTEST(speakLocked(server, channelRequiring({}, writeRole), me), "locked");
}

void TestLayoutRules::railOrderLeavesFolderedServersOut()
{
    AppState s = navigation({}, {});
    ServerFolder folder;
    folder.id = QStringLiteral("folder_1");
    // One id is in the list and one is not. The unknown "gone" must neither appear in the result
    // nor disturb it: s1, s2, s3 less s2 leaves s1, s3, in list order.
    folder.serverIds = { QStringLiteral("s2"), QStringLiteral("gone") };
    s.serverFolders = makeList(std::vector<ServerFolder> { folder });
    QStringList ids;
    for (const ServerPtr& server : ungroupedServers(s))
        ids << server->id;
    QCOMPARE(ids, (QStringList { "s1", "s3" }));
}

// The dot needs both a user other than u1 and a room that is a voice channel of s1. Each false row
// breaks just one of these conditions.
void TestLayoutRules::voiceDot_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("room");
    QTest::addColumn<bool>("dot");
    QTest::newRow("another user in the server's voice channel") << "u2"
                                                                << "v1" << true;
    QTest::newRow("the user alone") << "u1"
                                    << "v1" << false;
    QTest::newRow("another user in another server's voice") << "u2"
                                                            << "v2" << false;
    QTest::newRow("a voice state naming a text channel") << "u2"
                                                         << "c1" << false;
}

void TestLayoutRules::voiceDot()
{
    QFETCH(QString, userId);
    QFETCH(QString, room);
    AppState s = navigation({}, {});
    VoiceStateEntry entry;
    entry.roomId = room;
    // The whole map is replaced, so this one entry is the only voice state the rule can see.
    s.globalVoiceStates = makeMap(QMap<QString, VoiceStateEntry> { { userId, entry } });
    // The result is dereferenced unchecked because navigation() holds s1 whatever ids it is given.
    // No server is active here, so the dot does not depend on the selection.
    QTEST(someoneElseInVoice(s, *findServer(s, QStringLiteral("s1"))), "dot");
}

// The parts are joined with dashes, and a zero count or absent voice drops its part. The count is
// written in full, 12 here, where the invitation badge would show "9+".
void TestLayoutRules::tooltip_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("unread");
    QTest::addColumn<bool>("voice");
    QTest::addColumn<QString>("text");
    QTest::newRow("name alone") << "ru" << 0 << false << "Клуб";
    QTest::newRow("unread") << "ru" << 12 << false << "Клуб — 12 непрочитанных";
    QTest::newRow("voice") << "ru" << 0 << true << "Клуб — есть голосовые";
    QTest::newRow("both") << "ru" << 3 << true << "Клуб — 3 непрочитанных — есть голосовые";
    // Only the added words follow the language; the server name stays as given.
    QTest::newRow("english") << "en" << 3 << true << "Клуб — 3 unread — voice active";
}

void TestLayoutRules::tooltip()
{
    QFETCH(QString, language);
    QFETCH(int, unread);
    QFETCH(bool, voice);
    QTEST(railTooltip(language, QStringLiteral("Клуб"), unread, voice), "text");
}

// Zero gives an empty text. Nine and ten sit on either side of the limit, where the number gives
// way to "9+".
void TestLayoutRules::invitationBadge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("one") << 1 << "1";
    QTest::newRow("nine") << 9 << "9";
    QTest::newRow("ten") << 10 << "9+";
}

void TestLayoutRules::invitationBadge()
{
    QFETCH(int, count);
    QTEST(invitationBadgeText(count), "text");
}

// Each row checks two answers for one icon: whether it is a picture, and the text for the tile.
// The text is defined for pictures too, as the initials of the name.
void TestLayoutRules::iconTile_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("text");
    QTest::newRow("https address") << "https://127.0.0.1/i.png"
                                   << "club" << true << "CL";
    QTest::newRow("data image") << "data:image/png;base64,AA"
                                << "club" << true << "CL";
    QTest::newRow("emoji glyph") << "🎮"
                                 << "club" << false << "🎮";
    // The spaces around the icon are trimmed before its length is judged, so " abc " counts as
    // three letters and keeps its case. Four letters are too many, and the next row falls back to
    // initials.
    QTest::newRow("three letters") << " abc "
                                   << "club" << false << "abc";
    QTest::newRow("four letters fall back") << "abcd"
                                            << "club" << false << "CL";
    QTest::newRow("empty icon") << ""
                                << "дом" << false << "ДО";
    // Two characters would fit as a glyph, but the slash rules that out. It is not a picture
    // either, so the initials ZE are used.
    QTest::newRow("a short address is not a glyph") << "/a"
                                                    << "Zed" << false << "ZE";
    // The first letter takes two UTF-16 units. Initials must be counted in whole characters:
    // cutting after two units would give that letter alone and lose the B.
    QTest::newRow("name starting outside the BMP") << ""
                                                   << "𝔸bc" << false << "𝔸B";
    QTest::newRow("one-letter name") << ""
                                     << "x" << false << "X";
}

void TestLayoutRules::iconTile()
{
    QFETCH(QString, icon);
    QFETCH(QString, name);
    QTEST(serverIconIsPicture(icon), "picture");
    QTEST(serverIconText(icon, name), "text");
}

VEMRA_TEST_GUILESS_MAIN(TestLayoutRules)
#include "tst_layout_rules.moc"
