/*
 * Checks, call by call, that the client's Api turns a C++ method call into the expected HTTP
 * method, target and JSON body. operations_data() fills a table whose rows pair a stored lambda
 * with the expected request, and operations() runs once per row, making the call against a local
 * HTTP test server and comparing what the server recorded. answerUnchanged() covers the other
 * direction, from a canned reply to the ApiResult. The server and network manager are shared by
 * all tests, so recorded requests must be cleared before a row makes its call. Expected and sent
 * bodies are both reduced to the same compact JSON form before comparison.
 */
#include "test_main.h"
#include "http_test_server.h"
#include "net/api.h"
#include "net/node_list.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;
using namespace vemra::client::net;
using vemra::client::net::test::HttpTestServer;

using Call = std::function<QCoro::Task<ApiResult>(Api&)>;
// Lets the std::function be stored in a QVariant, which is how the test table holds a cell and
// QFETCH reads it back. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(Call)

namespace {

// Identifiers chosen to need escaping: a slash, a space, a question mark, Cyrillic, an emoji.
const QString kId = u"a/b c"_s;
// The slash becomes %2F so that the id stays one path segment; left raw, "a/b c" would read as two
// segments.
const QByteArray kIdWire = "a%2Fb%20c";
const QString kOther = u"x?y#z"_s;
// Here ? becomes %3F and # becomes %23. Unescaped, the ? would start the query and the # would
// start a fragment, which is not sent to a server at all.
const QByteArray kOtherWire = "x%3Fy%23z";

// Parses and reprints the text so that key order and spacing stop mattering: QJsonObject keeps its
// keys sorted, so {"text":"yo","reply_to":"m9"} comes out as {"reply_to":"m9","text":"yo"}.
// Malformed text yields an empty array, which operations() would take to mean that no body is
// expected, so the literals must be valid JSON.
QByteArray json(const char* text)
{
    return QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact);
}

} // namespace

// Every operation of the catalogue, with the request it must put on the wire.
class TestApiCatalogue : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_manager;
    // One instance serves all rows and answerUnchanged(), so its record of requests carries over
    // from test to test unless cleared.
    HttpTestServer m_server;

    // Adds one table row. The streaming order must match the order of the addColumn calls in
    // operations_data(). Leaving out body means the request must carry none, which differs from
    // json("{}").
    void row(const char* name, Call call, const char* method, const QByteArray& target, const QByteArray& body = {})
    {
        // The QByteArray conversion is needed because QTestData's << turns a plain const char*
        // into a QString, which would not match the column type.
        QTest::newRow(name) << call << QByteArray(method) << target << body;
    }

private Q_SLOTS:
    // Qt Test runs this once before the other tests, and a failure here stops them from running.
    void initTestCase()
    {
        // Keeps a proxy configured on the machine from standing between the client and the local
        // server.
        m_manager.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(m_server.start());
    }

    // Qt Test pairs this with operations() by the _data suffix and calls it first. The lambdas are
    // only stored here; each runs later, against an Api built for its own row.
    void operations_data()
    {
        // Column names must match the variable names given to QFETCH in operations().
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body"); // empty: no body at all

        // Session and account
        row(
            "getCaptcha", [](Api& a) { return a.getCaptcha(); }, "GET", "/api/captcha");
        // Covers a Cyrillic value in a JSON body, where it stays as UTF-8 text; percent-encoding
        // applies only to the target.
        row(
            "register", [](Api& a) { return a.registerAccount(u"Ник"_s, u"e@x.test"_s, u"pw"_s, u"c1"_s, u"AbC12"_s); },
            "POST", "/api/register",
            json("{\"nickname\":\"Ник\",\"email\":\"e@x.test\",\"password\":\"pw\",\"captcha_id\":\"c1\","
                 "\"captcha\":\"AbC12\"}"));
        row(
            "login", [](Api& a) { return a.login(u"e@x.test"_s, u"pw"_s, u"c1"_s, u"abc"_s); }, "POST", "/api/login",
            json("{\"email\":\"e@x.test\",\"password\":\"pw\",\"captcha_id\":\"c1\",\"captcha\":\"abc\"}"));
        row(
            "me", [](Api& a) { return a.me(); }, "GET", "/api/me");
        // Fields left unset must be missing from the body, not sent as null or empty, so a
        // nickname change sends exactly one key.
        row(
            "updateUserProfile nickname only",
            [](Api& a) { return a.updateUserProfile(kId, ProfileChanges { .nickname = u"N"_s }); }, "PATCH",
            "/api/users/" + kIdWire, json("{\"nickname\":\"N\"}"));
        // The initialisers are positional, so this row also depends on the member order of
        // ProfileChanges. The banner is set to an empty string and must still be sent as "", which
        // keeps "set to empty" apart from "not set".
        row(
            "updateUserProfile all",
            [](Api& a) {
                return a.updateUserProfile(
                    u"u1"_s, ProfileChanges { u"N"_s, u"av"_s, u"fr"_s, u""_s, u"friends"_s, u"nobody"_s });
            },
            "PATCH", "/api/users/u1",
            json("{\"nickname\":\"N\",\"avatar\":\"av\",\"avatar_frame\":\"fr\",\"banner\":\"\","
                 "\"friend_requests_policy\":\"friends\",\"call_policy\":\"nobody\"}"));
        row(
            "getUser", [](Api& a) { return a.getUser(kId); }, "GET", "/api/users/" + kIdWire);
        row(
            "getAchievements", [](Api& a) { return a.getAchievements(kId); }, "GET",
            "/api/users/" + kIdWire + "/achievements");
        // The text is encoded as UTF-8 and then percent-encoded, so the first letter, В, becomes
        // %D0%92. A space becomes %20 rather than +. An unescaped & would end the nickname value
        // after the space and start a second parameter, co=1.
        row(
            "searchUsers", [](Api& a) { return a.searchUsers(u"Вася & co=1"_s); }, "GET",
            "/api/users/search?nickname=%D0%92%D0%B0%D1%81%D1%8F%20%26%20co%3D1");

        // Friends
        row(
            "getFriends", [](Api& a) { return a.getFriends(); }, "GET", "/api/friends");
        row(
            "getFriendRequests", [](Api& a) { return a.getFriendRequests(); }, "GET", "/api/friend-requests");
        row(
            "sendFriendRequest", [](Api& a) { return a.sendFriendRequest(kId); }, "POST",
            "/api/users/" + kIdWire + "/friend-request");
        row(
            "acceptFriendRequest", [](Api& a) { return a.acceptFriendRequest(kId); }, "POST",
            "/api/users/" + kIdWire + "/friend-request/accept");
        row(
            "declineFriendRequest", [](Api& a) { return a.declineFriendRequest(kId); }, "POST",
            "/api/users/" + kIdWire + "/friend-request/decline");
        row(
            "removeFriend", [](Api& a) { return a.removeFriend(kId); }, "DELETE", "/api/friends/" + kIdWire);

        // Messages, reads, search, reports
        row(
            "getMessages bare", [](Api& a) { return a.getMessages(u"dm_a_b"_s); }, "GET",
            "/api/messages?room_id=dm_a_b");
        // The braces fill limit and then before. Both are added after room_id in that order, and
        // the cursor is escaped like any other id.
        row(
            "getMessages paged",
            [](Api& a) {
                return a.getMessages(kId, { 50, kOther });
            },
            "GET", "/api/messages?room_id=" + kIdWire + "&limit=50&before=" + kOtherWire);
        row(
            "getReads", [](Api& a) { return a.getReads(); }, "GET", "/api/reads");
        row(
            "getUnread", [](Api& a) { return a.getUnread(); }, "GET", "/api/unread");
        // A literal + has to travel as %2B, because many servers decode a bare + in a query as a
        // space and would search for "a b".
        row(
            "searchMessages", [](Api& a) { return a.searchMessages(u"a+b"_s); }, "GET", "/api/search?q=a%2Bb");
        // The optional second argument adds server_id; the row above shows that the parameter is
        // absent altogether when it is not given.
        row(
            "searchMessages in server", [](Api& a) { return a.searchMessages(u"hi"_s, kId); }, "GET",
            "/api/search?q=hi&server_id=" + kIdWire);
        row(
            "reportContent", [](Api& a) { return a.reportContent(u"message"_s, u"m1"_s, u"spam"_s); }, "POST",
            "/api/reports", json("{\"target_type\":\"message\",\"target_id\":\"m1\",\"reason\":\"spam\"}"));
        // When adding, the emoji goes into the JSON body as text. Removing, in the next row, puts
        // it in the path instead, so there it needs escaping.
        row(
            "addReaction", [](Api& a) { return a.addReaction(kId, u"👍"_s); }, "POST",
            "/api/messages/" + kIdWire + "/reactions", json("{\"emoji\":\"👍\"}"));
        // The emoji is U+1F44D, whose UTF-8 bytes F0 9F 91 8D give the four escapes in the path.
        row(
            "removeReaction", [](Api& a) { return a.removeReaction(u"m1"_s, u"👍"_s); }, "DELETE",
            "/api/messages/m1/reactions/%F0%9F%91%8D");
        row(
            "sendChannelMessage", [](Api& a) { return a.sendChannelMessage(kId, u"hi"_s); }, "POST",
            "/api/channels/" + kIdWire + "/messages", json("{\"text\":\"hi\"}"));
        // reply_to appears only when a third argument is passed; the plain row above expects text
        // alone.
        row(
            "sendChannelMessage reply", [](Api& a) { return a.sendChannelMessage(u"c1"_s, u"hi"_s, u"m0"_s); }, "POST",
            "/api/channels/c1/messages", json("{\"text\":\"hi\",\"reply_to\":\"m0\"}"));
        // Using two different ids makes a mix-up of channel and message visible, as swapped
        // arguments would give a different path. The member, role and forum message rows rely on
        // the same trick.
        row(
            "pinMessage", [](Api& a) { return a.pinMessage(kId, kOther); }, "POST",
            "/api/channels/" + kIdWire + "/messages/" + kOtherWire + "/pin");
        row(
            "unpinMessage", [](Api& a) { return a.unpinMessage(kId, kOther); }, "DELETE",
            "/api/channels/" + kIdWire + "/messages/" + kOtherWire + "/pin");
        row(
            "getPinnedMessages", [](Api& a) { return a.getPinnedMessages(kId); }, "GET",
            "/api/channels/" + kIdWire + "/pinned");
        row(
            "sendDMMessage", [](Api& a) { return a.sendDMMessage(u"dm_a_b"_s, u"yo"_s); }, "POST",
            "/api/dms/dm_a_b/messages", json("{\"text\":\"yo\"}"));
        row(
            "sendDMMessage reply", [](Api& a) { return a.sendDMMessage(u"dm_a_b"_s, u"yo"_s, u"m9"_s); }, "POST",
            "/api/dms/dm_a_b/messages", json("{\"text\":\"yo\",\"reply_to\":\"m9\"}"));
        row(
            "editDMMessage", [](Api& a) { return a.editDMMessage(u"dm_a_b"_s, kId, u"new"_s); }, "PATCH",
            "/api/dms/dm_a_b/messages/" + kIdWire, json("{\"text\":\"new\"}"));
        row(
            "deleteDMMessage", [](Api& a) { return a.deleteDMMessage(u"dm_a_b"_s, kId); }, "DELETE",
            "/api/dms/dm_a_b/messages/" + kIdWire);

        // Servers
        row(
            "getServers", [](Api& a) { return a.getServers(); }, "GET", "/api/servers");
        row(
            "getServer", [](Api& a) { return a.getServer(kId); }, "GET", "/api/servers/" + kIdWire);
        // With only a name given, icon and channels must be left out rather than sent empty.
        row(
            "createServer bare", [](Api& a) { return a.createServer(u"S"_s); }, "POST", "/api/servers",
            json("{\"name\":\"S\"}"));
        row(
            "createServer full",
            [](Api& a) {
                return a.createServer(u"S"_s, u"ic"_s, QJsonArray { QJsonObject { { u"name"_s, u"general"_s } } });
            },
            "POST", "/api/servers", json("{\"name\":\"S\",\"icon\":\"ic\",\"channels\":[{\"name\":\"general\"}]}"));
        row(
            "renameServer name only", [](Api& a) { return a.renameServer(kId, u"S2"_s); }, "PATCH",
            "/api/servers/" + kIdWire, json("{\"name\":\"S2\"}"));
        // Empty strings and false are real values here and must reach the wire: icon and
        // description become "" and is_public becomes false. The name-only row above expects those
        // same keys to be absent, so a plain emptiness test could not satisfy both rows.
        row(
            "renameServer clearing values",
            [](Api& a) {
                return a.renameServer(u"s1"_s, u"S2"_s, u""_s, u"bn"_s, ServerSettings { u""_s, false, u"w1"_s });
            },
            "PATCH", "/api/servers/s1",
            json("{\"name\":\"S2\",\"icon\":\"\",\"banner\":\"bn\",\"description\":\"\",\"is_public\":false,"
                 "\"wallpaper\":\"w1\"}"));
        // A null QString still produces the q parameter with an empty value; the parameter is not
        // dropped.
        row(
            "discoverServers empty", [](Api& a) { return a.discoverServers(QString()); }, "GET",
            "/api/servers/discover?q=");
        row(
            "discoverServers", [](Api& a) { return a.discoverServers(u"игры"_s); }, "GET",
            "/api/servers/discover?q=%D0%B8%D0%B3%D1%80%D1%8B");
        row(
            "deleteServer", [](Api& a) { return a.deleteServer(kId); }, "DELETE", "/api/servers/" + kIdWire);
        row(
            "leaveServer", [](Api& a) { return a.leaveServer(kId); }, "POST", "/api/servers/" + kIdWire + "/leave");
        row(
            "joinServer", [](Api& a) { return a.joinServer(kId); }, "POST", "/api/servers/" + kIdWire + "/join");
        row(
            "getServerLog", [](Api& a) { return a.getServerLog(kId); }, "GET", "/api/servers/" + kIdWire + "/log");

        // Channels
        row(
            "addChannel", [](Api& a) { return a.addChannel(kId, u"voice-1"_s, u"voice"_s); }, "POST",
            "/api/servers/" + kIdWire + "/channels", json("{\"name\":\"voice-1\",\"type\":\"voice\"}"));
        // The braced options add description and create_posts_role to the body; the voice row
        // above expects neither key.
        row(
            "addChannel forum",
            [](Api& a) {
                return a.addChannel(u"s1"_s, u"f"_s, u"forum"_s, { u"d"_s, u"moderator"_s });
            },
            "POST", "/api/servers/s1/channels",
            json("{\"name\":\"f\",\"type\":\"forum\",\"description\":\"d\",\"create_posts_role\":\"moderator\"}"));
        row(
            "renameChannel", [](Api& a) { return a.renameChannel(kId, u"news"_s); }, "PATCH",
            "/api/channels/" + kIdWire, json("{\"name\":\"news\"}"));
        // The extra object's keys are merged into the top level of the body beside name. A null
        // name is sent as "" and not omitted, so the caller's choice of name matters even when
        // only other settings change.
        row(
            "renameChannel extra",
            [](Api& a) {
                return a.renameChannel(u"c1"_s, QString(),
                    QJsonObject { { u"write_role"_s, u"moderator"_s }, { u"allowed_roles"_s, u"r1,r2"_s } });
            },
            "PATCH", "/api/channels/c1",
            json("{\"name\":\"\",\"write_role\":\"moderator\",\"allowed_roles\":\"r1,r2\"}"));
        row(
            "deleteChannel", [](Api& a) { return a.deleteChannel(kId); }, "DELETE", "/api/channels/" + kIdWire);
        // Shares its method and path with renameChannel but sends only slowmode, as a JSON number
        // and not a string.
        row(
            "setChannelSlowmode", [](Api& a) { return a.setChannelSlowmode(kId, 30); }, "PATCH",
            "/api/channels/" + kIdWire, json("{\"slowmode\":30}"));
        row(
            "moveVoiceMember", [](Api& a) { return a.moveVoiceMember(kId, u"u1"_s, u"c2"_s); }, "POST",
            "/api/servers/" + kIdWire + "/voice/move", json("{\"user_id\":\"u1\",\"channel_id\":\"c2\"}"));
        // A null channel id must become JSON null. Leaving the key out, or sending "", would fail
        // the comparison.
        row(
            "moveVoiceMember disconnect", [](Api& a) { return a.moveVoiceMember(u"s1"_s, u"u1"_s, QString()); }, "POST",
            "/api/servers/s1/voice/move", json("{\"user_id\":\"u1\",\"channel_id\":null}"));

        // Members, roles, moderation
        const QByteArray member = "/api/servers/" + kIdWire + "/members/" + kOtherWire;
        row(
            "getServerMembers", [](Api& a) { return a.getServerMembers(kId); }, "GET",
            "/api/servers/" + kIdWire + "/members");
        row(
            "setMemberRole", [](Api& a) { return a.setMemberRole(kId, kOther, u"moderator"_s); }, "POST",
            member + "/role", json("{\"role\":\"moderator\"}"));
        // The plural call sends an array under role_ids to /roles, while setMemberRole sends a
        // single string under role to /role.
        row(
            "setMemberRoles",
            [](Api& a) {
                return a.setMemberRoles(kId, kOther, { u"r1"_s, u"r2"_s });
            },
            "POST", member + "/roles", json("{\"role_ids\":[\"r1\",\"r2\"]}"));
        // An empty list is still sent as [], so it differs from a request that names no roles key.
        row(
            "setMemberRoles none", [](Api& a) { return a.setMemberRoles(kId, kOther, {}); }, "POST", member + "/roles",
            json("{\"role_ids\":[]}"));
        row(
            "kickMember", [](Api& a) { return a.kickMember(kId, kOther); }, "POST", member + "/kick");
        row(
            "banMember",
            [](Api& a) {
                return a.banMember(kId, kOther, QJsonObject { { u"hours"_s, 24 } });
            },
            "POST", member + "/ban", json("{\"hours\":24}"));
        // Omitted options still produce the body {}. Since json("{}") is two bytes long and not
        // empty, operations() takes its JSON branch and would reject a request without a body;
        // kickMember, by contrast, expects none.
        row(
            "banMember no options", [](Api& a) { return a.banMember(kId, kOther); }, "POST", member + "/ban",
            json("{}"));
        row(
            "unbanMember", [](Api& a) { return a.unbanMember(kId, kOther); }, "POST", member + "/unban");
        row(
            "getServerBans", [](Api& a) { return a.getServerBans(kId); }, "GET", "/api/servers/" + kIdWire + "/bans");
        row(
            "timeoutMember", [](Api& a) { return a.timeoutMember(kId, kOther, 10); }, "POST", member + "/timeout",
            json("{\"minutes\":10}"));
        row(
            "untimeoutMember", [](Api& a) { return a.untimeoutMember(kId, kOther); }, "POST", member + "/untimeout");
        row(
            "updateMemberAppearance",
            [](Api& a) {
                return a.updateMemberAppearance(
                    kId, kOther, QJsonObject { { u"color"_s, u"#ff0000"_s }, { u"nick"_s, u"Z"_s } });
            },
            "POST", member + "/appearance", json("{\"color\":\"#ff0000\",\"nick\":\"Z\"}"));
        row(
            "getServerRoles", [](Api& a) { return a.getServerRoles(kId); }, "GET",
            "/api/servers/" + kIdWire + "/roles");
        row(
            "createRole",
            [](Api& a) {
                return a.createRole(kId,
                    QJsonObject { { u"name"_s, u"Mods"_s }, { u"color"_s, u"#00f"_s },
                        { u"permissions"_s, QJsonArray { u"kick_members"_s } } });
            },
            "POST", "/api/servers/" + kIdWire + "/roles",
            json("{\"name\":\"Mods\",\"color\":\"#00f\",\"permissions\":[\"kick_members\"]}"));
        // Both ids appear in the path, server first and then role, and the given object is the
        // whole body, so only the changed keys are sent.
        row(
            "updateRole",
            [](Api& a) {
                return a.updateRole(kId, kOther, QJsonObject { { u"name"_s, u"M"_s } });
            },
            "PATCH", "/api/servers/" + kIdWire + "/roles/" + kOtherWire, json("{\"name\":\"M\"}"));
        row(
            "deleteRole", [](Api& a) { return a.deleteRole(kId, kOther); }, "DELETE",
            "/api/servers/" + kIdWire + "/roles/" + kOtherWire);

        // Invites
        row(
            "inviteToServer",
            [](Api& a) {
                // The recipient goes into the body as to_id rather than into the path, and the
                // server object is nested whole under server, its empty channels array included.
                return a.inviteToServer(u"f1"_s,
                    QJsonObject { { u"id"_s, u"s1"_s }, { u"name"_s, u"S"_s }, { u"channels"_s, QJsonArray {} } });
            },
            "POST", "/api/servers/invite",
            json("{\"to_id\":\"f1\",\"server\":{\"id\":\"s1\",\"name\":\"S\",\"channels\":[]}}"));
        row(
            "getServerInviteLink", [](Api& a) { return a.getServerInviteLink(kId); }, "GET",
            "/api/servers/" + kIdWire + "/invite-link");
        row(
            "createServerInviteLink",
            [](Api& a) {
                return a.createServerInviteLink(kId, QJsonObject { { u"maxUses"_s, 10 } });
            },
            "POST", "/api/servers/" + kIdWire + "/invite-link", json("{\"maxUses\":10}"));
        row(
            "createServerInviteLink no options", [](Api& a) { return a.createServerInviteLink(u"s1"_s); }, "POST",
            "/api/servers/s1/invite-link", json("{}"));
        row(
            "joinServerByLink", [](Api& a) { return a.joinServerByLink(u"  vemra://invite/AbC \n"_s); }, "POST",
            "/api/join-link", json("{\"code\":\"vemra://invite/AbC\"}"));
        row(
            "getServerInvites", [](Api& a) { return a.getServerInvites(); }, "GET", "/api/server-invites");
        row(
            "acceptServerInvite", [](Api& a) { return a.acceptServerInvite(kId); }, "POST",
            "/api/server-invites/" + kIdWire + "/accept");
        row(
            "declineServerInvite", [](Api& a) { return a.declineServerInvite(kId); }, "POST",
            "/api/server-invites/" + kIdWire + "/decline");

        // Forums
        const QByteArray post = "/api/forums/posts/" + kIdWire;
        row(
            "getForumTags", [](Api& a) { return a.getForumTags(kId); }, "GET", "/api/forums/" + kIdWire + "/tags");
        row(
            "createForumTag",
            [](Api& a) {
                return a.createForumTag(
                    kId, QJsonObject { { u"name"_s, u"bug"_s }, { u"emoji"_s, u"🐞"_s }, { u"color"_s, u"#f00"_s } });
            },
            "POST", "/api/forums/" + kIdWire + "/tags", json("{\"name\":\"bug\",\"emoji\":\"🐞\",\"color\":\"#f00\"}"));
        // Updating and deleting address the tag by its own id under /tags/, whereas listing and
        // creating put the forum's id before /tags.
        row(
            "updateForumTag",
            [](Api& a) {
                return a.updateForumTag(kId, QJsonObject { { u"name"_s, u"b"_s } });
            },
            "PATCH", "/api/forums/tags/" + kIdWire, json("{\"name\":\"b\"}"));
        row(
            "deleteForumTag", [](Api& a) { return a.deleteForumTag(kId); }, "DELETE", "/api/forums/tags/" + kIdWire);
        row(
            "getForumPosts bare", [](Api& a) { return a.getForumPosts(kId); }, "GET",
            "/api/forums/" + kIdWire + "/posts");
        // Positional order is sort, tag, q, before, limit. The target is compared as bytes, so the
        // query must list them in this order too.
        row(
            "getForumPosts all",
            [](Api& a) {
                return a.getForumPosts(u"f1"_s, { u"popular"_s, u"t1"_s, u"a b"_s, u"p9"_s, 20 });
            },
            "GET", "/api/forums/f1/posts?sort=popular&tag=t1&q=a%20b&before=p9&limit=20");
        // Designated initialisers set just two filters; the others must vanish from the query
        // without leaving empty parameters behind.
        row(
            "getForumPosts some", [](Api& a) { return a.getForumPosts(u"f1"_s, { .q = u"x"_s, .limit = 5 }); }, "GET",
            "/api/forums/f1/posts?q=x&limit=5");
        row(
            "createForumPost",
            [](Api& a) {
                return a.createForumPost(kId, { u"T"_s, u"body"_s, { u"t1"_s } });
            },
            "POST", "/api/forums/" + kIdWire + "/posts",
            json("{\"title\":\"T\",\"text\":\"body\",\"tag_ids\":[\"t1\"]}"));
        // Without tags, tag_ids is still sent as an empty array.
        row(
            "createForumPost untagged",
            [](Api& a) {
                return a.createForumPost(u"f1"_s, { u"T"_s, u"b"_s, {} });
            },
            "POST", "/api/forums/f1/posts", json("{\"title\":\"T\",\"text\":\"b\",\"tag_ids\":[]}"));
        row(
            "getForumPost", [](Api& a) { return a.getForumPost(kId); }, "GET", post);
        row(
            "setForumPostTags",
            [](Api& a) {
                return a.setForumPostTags(kId, { u"t1"_s, u"t2"_s });
            },
            "POST", post + "/tags", json("{\"tag_ids\":[\"t1\",\"t2\"]}"));
        // The flag selects the HTTP method, not the path: true gives POST and false gives DELETE
        // on the same address. Close and follow work the same way, and none of them sends a body.
        row(
            "pinForumPost on", [](Api& a) { return a.pinForumPost(kId, true); }, "POST", post + "/pin");
        row(
            "pinForumPost off", [](Api& a) { return a.pinForumPost(kId, false); }, "DELETE", post + "/pin");
        row(
            "closeForumPost on", [](Api& a) { return a.closeForumPost(kId, true); }, "POST", post + "/close");
        row(
            "closeForumPost off", [](Api& a) { return a.closeForumPost(kId, false); }, "DELETE", post + "/close");
        row(
            "followForumPost on", [](Api& a) { return a.followForumPost(kId, true); }, "POST", post + "/follow");
        row(
            "followForumPost off", [](Api& a) { return a.followForumPost(kId, false); }, "DELETE", post + "/follow");
        row(
            "deleteForumPost", [](Api& a) { return a.deleteForumPost(kId); }, "DELETE", post);
        row(
            "sendForumMessage", [](Api& a) { return a.sendForumMessage(kId, u"t"_s); }, "POST", post + "/messages",
            json("{\"text\":\"t\"}"));
        row(
            "sendForumMessage reply", [](Api& a) { return a.sendForumMessage(kId, u"t"_s, u"m1"_s); }, "POST",
            post + "/messages", json("{\"text\":\"t\",\"reply_to\":\"m1\"}"));
        row(
            "editForumMessage", [](Api& a) { return a.editForumMessage(kId, kOther, u"e"_s); }, "PATCH",
            post + "/messages/" + kOtherWire, json("{\"text\":\"e\"}"));
        row(
            "deleteForumMessage", [](Api& a) { return a.deleteForumMessage(kId, kOther); }, "DELETE",
            post + "/messages/" + kOtherWire);

        // Media
        row(
            "searchGifs", [](Api& a) { return a.searchGifs(u"cat dog"_s); }, "GET",
            "/api/gifs/search?q=cat%20dog&limit=16");
        // An explicit limit replaces the 16 that the row above expects when no limit is passed.
        row(
            "searchGifs limit", [](Api& a) { return a.searchGifs(u"x"_s, 4); }, "GET", "/api/gifs/search?q=x&limit=4");
    }

    // Runs one row: builds a client aimed at the test server, performs the stored call, then
    // checks the single recorded request. A failed check returns from the function at once, so
    // later lines can rely on earlier ones.
    void operations()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);

        // Built anew for each row, so no client state passes between rows. Declaration order
        // matters: locals are destroyed in reverse, so nodes outlives client and client outlives
        // api.
        NodeList nodes(&m_manager, m_server.baseUrl());
        ApiClient client(&m_manager, &nodes, [] { return u"tok"_s; });
        Api api(client);
        // Must come before the call, so that requests recorded for earlier rows do not count
        // towards the one expected below.
        m_server.clear();

        // The call returns a coroutine task; waitFor runs an event loop until it finishes, which
        // lets the network reply arrive while this function blocks.
        const ApiResult result = QCoro::waitFor(call(api));
        // No answer is registered for the row's target, so this relies on the server's default
        // reply counting as a success.
        QVERIFY2(result.ok(), qPrintable(result.error().message));
        // Rejects extra traffic such as a repeated request, and guarantees that first() below has
        // an element to return.
        QCOMPARE(m_server.requests().size(), 1);
        const auto& request = m_server.requests().first();
        QCOMPARE(request.method, method);
        // An exact byte comparison, so escaping, letter case in the escapes and the order of query
        // parameters all count.
        QCOMPARE(request.target, target);
        if (body.isEmpty()) {
            QVERIFY2(request.body.isEmpty(), request.body.constData());
        } else {
            // Compare as JSON values: key order on the wire is not part of the contract.
            QJsonParseError error;
            // Reprinting the parsed body sorts its keys just as json() did for the expected text,
            // so the two byte arrays match whenever the values do.
            const QJsonDocument sent = QJsonDocument::fromJson(request.body, &error);
            // Checked first so that an unparseable body is reported as a parse error and not as a
            // confusing difference from the expected JSON.
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(sent.toJson(QJsonDocument::Compact), body);
        }
    }

    // The answer is handed back as the service sent it.
    void answerUnchanged()
    {
        // The unknown key extra and the camel-case myRole would be lost or renamed if the client
        // mapped replies onto its own field names, so they show that the object passes through
        // whole.
        m_server.on("/api/servers", { 200, "{\"servers\":[{\"id\":\"s1\",\"myRole\":\"owner\"}],\"extra\":1}" });
        NodeList nodes(&m_manager, m_server.baseUrl());
        // Passes {} where operations() supplies a token callback, so the call here has to succeed
        // without one.
        ApiClient client(&m_manager, &nodes, {});
        Api api(client);
        const ApiResult result = QCoro::waitFor(api.getServers());
        QVERIFY(result.ok());
        // Both sides go through QJsonDocument's compact form, so what is compared is keys and
        // values, not the raw bytes of the reply.
        QCOMPARE(QJsonDocument(result.object()).toJson(QJsonDocument::Compact),
            json("{\"servers\":[{\"id\":\"s1\",\"myRole\":\"owner\"}],\"extra\":1}"));
    }
};

// The .moc include that follows is needed because a Q_OBJECT class defined in a .cpp file has its
// generated meta-object code compiled in that way; without it the test slots could not be found.
VEMRA_TEST_GUILESS_MAIN(TestApiCatalogue)
#include "tst_api_catalogue.moc"
