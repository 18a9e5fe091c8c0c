/*
 * Builds client records from small JSON objects and checks which value each field ends up with,
 * above all when a key is missing, null or of another type. Servers and messages are also written
 * to their stored form and read back, and must compare equal, so a field has to be handled in both
 * directions. The later tests cover the rule for image values and the length limits on texts,
 * which apply to wire and stored data alike. Rows come from the slot ending in _data that belongs
 * to a test, and tests share no state.
 */
#include "test_main.h"
#include "state/records.h"

#include <QJsonDocument>
#include <QTest>

using namespace vemra::client;

namespace {

// Malformed text gives a null document and so an empty object, not an error. A typo in one of the
// literals therefore shows up as fallback values in the checks.
QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class RecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void currentUserFallbacks_data();
    void currentUserFallbacks();
    void serverAndChannelFromWire();
    void serverAndChannelFallbacks();
    void messageFromWire_data();
    void messageFromWire();
    void friendOnlineTruthiness_data();
    void friendOnlineTruthiness();
    void memberRoleAndForumPostFallbacks();
    void imageRule_data();
    void imageRule();
    void oversizedTextsAreCut_data();
    void oversizedTextsAreCut();
};

// A null nickname is treated like a missing one and becomes "Unknown". The first row also carries
// a badge, which must not reach the record.
void RecordsTest::currentUserFallbacks_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("callPolicy");
    QTest::addColumn<bool>("callsDisabled");

    QTest::newRow("complete") << QByteArray(
        R"({"id":"u1","nickname":"Ann","callPolicy":"friends","callsDisabled":true,"badge":"x"})")
                              << "Ann"
                              << "friends" << true;
    QTest::newRow("no nickname") << QByteArray(R"({"id":"u1"})") << "Unknown"
                                 << "everyone" << false;
    QTest::newRow("null nickname") << QByteArray(R"({"id":"u1","nickname":null})") << "Unknown"
                                   << "everyone" << false;
}

void RecordsTest::currentUserFallbacks()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, name);
    QFETCH(QString, callPolicy);
    QFETCH(bool, callsDisabled);
    const CurrentUser u = CurrentUser::fromWire(QJsonDocument::fromJson(wire).object());
    QCOMPARE(u.id, QStringLiteral("u1"));
    QCOMPARE(u.name, name);
    QCOMPARE(u.callPolicy, callPolicy);
    // No row sends this policy, so it must show its default each time, also in the complete row.
    QCOMPARE(u.friendRequestsPolicy, QStringLiteral("everyone"));
    QCOMPARE(u.callsDisabled, callsDisabled);
    // The badge comes only from the badge-change event, never from the user object.
    QVERIFY(u.badge.isEmpty());
}

void RecordsTest::serverAndChannelFromWire()
{
    // The two levels spell their keys differently: server fields come in camel case (myRole),
    // channel fields mostly with underscores (write_role, allowed_roles).
    const ServerRecord s = ServerRecord::fromWire(parse(R"({
        "id":"s1","name":"Club","icon":"https://i","ownerId":"u1","myRole":"moderator",
        "myPermissions":["manageChannels","kick"],"isPublic":true,"wallpaper":"{\"emojis\":[\"🐱\"]}",
        "channels":[{"id":"c1","name":"general","type":"text","write_role":"role:r1","speak_role":"member",
                     "slowmode":30,"create_posts_role":"moderator","allowed_roles":"r1,r2","description":"d"}]})"));
    QCOMPARE(s.myRole, QStringLiteral("moderator"));
    // The outer parentheses are needed because the preprocessor does not treat braces as grouping.
    // Without them the comma in the list would split the macro's arguments.
    QCOMPARE(s.myPermissions, (QStringList { QStringLiteral("manageChannels"), QStringLiteral("kick") }));
    QVERIFY(s.isPublic);
    QCOMPARE(s.channels->size(), std::size_t(1));
    const ChannelRecord& c = s.channels->front();
    QCOMPARE(c.writeRole, QStringLiteral("role:r1"));
    QCOMPARE(c.speakRole, QStringLiteral("member"));
    QCOMPARE(c.slowmode, 30);
    QCOMPARE(c.createPostsRole, QStringLiteral("moderator"));
    QCOMPARE(c.allowedRoles, QStringLiteral("r1,r2"));
    // The stored form reads back to the same record.
    QVERIFY(ServerRecord::fromStored(s.toStored()) == s);
}

// Both role fields checked here fall back to "member" and not to an empty string, while
// allowedRoles stays empty when no restriction was sent.
void RecordsTest::serverAndChannelFallbacks()
{
    const ServerRecord s
        = ServerRecord::fromWire(parse(R"({"id":"s1","name":"Club","channels":[{"id":"c1","type":"forum"}]})"));
    QCOMPARE(s.myRole, QStringLiteral("member"));
    QVERIFY(s.myPermissions.isEmpty());
    QVERIFY(!s.isPublic);
    QVERIFY(s.banner.isEmpty() && s.badge.isEmpty() && s.ownerId.isEmpty() && s.wallpaper.isEmpty());
    QCOMPARE(s.channels->front().createPostsRole, QStringLiteral("member"));
    QVERIFY(s.channels->front().allowedRoles.isEmpty());
    QCOMPARE(s.channels->front().slowmode, 0);
    // No channels on the wire: the shared empty list.
    QCOMPARE(ServerRecord::fromWire(parse(R"({"id":"s2"})")).channels, emptyList<ChannelRecord>());
}

// The rows show where the room is taken from: channel_id, else room_id, else the room that was
// asked for. The signed-in user is "u1" throughout, which decides isSelf.
void RecordsTest::messageFromWire_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("askedRoom");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("room");
    QTest::addColumn<bool>("isSelf");
    QTest::addColumn<bool>("hasReactions");

    QTest::newRow("gateway arrival") << QByteArray(R"({"id":"m1","user_id":"u1","channel_id":"c1","timestamp":5})")
                                     << ""
                                     << "m1"
                                     << "c1" << true << false;
    // Without an id, one is made from timestamp and author: 1700000000123 and u2 give
    // "1700000000123-u2".
    QTest::newRow("gateway arrival without id")
        << QByteArray(R"({"user_id":"u2","channel_id":"c1","timestamp":1700000000123})") << ""
        << "1700000000123-u2"
        << "c1" << false << false;
    QTest::newRow("send answer") << QByteArray(R"({"id":"m2","user_id":"u1","room_id":"dm_u1_u2"})") << ""
                                 << "m2"
                                 << "dm_u1_u2" << true << false;
    // The message names no room itself, so it gets p1, the room whose history was requested.
    QTest::newRow("history page") << QByteArray(
        R"({"id":"m3","user_id":"u2","reactions":{"👍":{"emoji":"👍","count":1,"me":false,"users":[{"id":"u2","name":"B","avatar":""}]}}})")
                                  << "p1"
                                  << "m3"
                                  << "p1" << false << true;
}

void RecordsTest::messageFromWire()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, askedRoom);
    QFETCH(QString, id);
    QFETCH(QString, room);
    QFETCH(bool, isSelf);
    QFETCH(bool, hasReactions);

    const MessageRecord m
        = MessageRecord::fromWire(QJsonDocument::fromJson(wire).object(), QStringLiteral("u1"), askedRoom);
    QCOMPARE(m.id, id);
    QCOMPARE(m.channelId, room);
    QCOMPARE(m.isSelf, isSelf);
    // Reactions that were not sent leave the optional without a value, which is not the same as an
    // empty map.
    QCOMPARE(m.reactions.has_value(), hasReactions);
    QVERIFY(m.replyTo.isEmpty() && m.avatarFrame.isEmpty() && m.badge.isEmpty());
    if (hasReactions) {
        const ReactionEntry r = m.reactions->value(QStringLiteral("👍"));
        QCOMPARE(r.count, 1);
        QCOMPARE(r.users.size(), std::size_t(1));
        QCOMPARE(r.users.front().name, QStringLiteral("B"));
    }
    // Covers the rows' special cases too: the made-up id, the room that was filled in and the
    // reactions must survive storing.
    QVERIFY(MessageRecord::fromStored(m.toStored()) == m);
}

// The online flag may arrive as a boolean or as a number, where 0 is false and 1 is true. Null
// counts as offline.
void RecordsTest::friendOnlineTruthiness_data()
{
    QTest::addColumn<QByteArray>("online");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("number 0") << QByteArray("0") << false;
    QTest::newRow("number 1") << QByteArray("1") << true;
    QTest::newRow("null") << QByteArray("null") << false;
}

void RecordsTest::friendOnlineTruthiness()
{
    QFETCH(QByteArray, online);
    QFETCH(bool, expected);
    // The value is spliced in as raw JSON, so the parser gives it its real type. In quotes, 0 and
    // false would arrive as strings.
    const QByteArray wire = R"({"id":"u2","nickname":"B","online":)" + online + "}";
    const FriendProfile f = FriendProfile::fromWire(QJsonDocument::fromJson(wire).object());
    QCOMPARE(f.online, expected);
    QCOMPARE(f.name, QStringLiteral("B"));
}

void RecordsTest::memberRoleAndForumPostFallbacks()
{
    // The member's name is read from "nickname". No status was sent, so "online" is assumed, and a
    // missing timeout becomes 0.
    const MemberRecord m = MemberRecord::fromWire(parse(
        R"({"id":"u2","nickname":"B","roles":[{"id":"r1","name":"Mods","color":"#fff"}],"role":"moderator","joinedAt":7})"));
    QCOMPARE(m.name, QStringLiteral("B"));
    QCOMPARE(m.status, QStringLiteral("online"));
    QCOMPARE(m.timeoutUntil, 0);
    QCOMPARE(m.roles.size(), std::size_t(1));
    QCOMPARE(m.roles.front().color, QStringLiteral("#fff"));
    QCOMPARE(m.joinedAt, 7);

    const RoleRecord r = RoleRecord::fromWire(parse(R"({"id":"r1","name":"Mods","position":2})"));
    QCOMPARE(r.position, 2);
    QVERIFY(r.color.isEmpty() && r.permissions.isEmpty());

    // pinned comes as the number 1 and must read as true. The flags that are not sent, closed and
    // following, must read as false.
    const ForumPostRecord p = ForumPostRecord::fromWire(parse(
        R"({"id":"p1","channel_id":"f1","server_id":"s1","title":"T","pinned":1,"tags":[{"id":"t1","name":"bug"}]})"));
    QCOMPARE(p.channelId, QStringLiteral("f1"));
    QVERIFY(p.pinned);
    QVERIFY(!p.closed && !p.following);
    QVERIFY(p.preview.isEmpty() && p.authorAvatarFrame.isEmpty());
    QCOMPARE(p.tags.size(), std::size_t(1));
    QVERIFY(p.tags.front().emoji.isEmpty() && p.tags.front().color.isEmpty());
}

// An image given inline as a data address is dropped and stored as empty, like a missing or null
// one. Other texts pass unchanged, including a bare frame id such as "neon", so the value need not
// be a web address.
void RecordsTest::imageRule_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("data address") << QJsonValue(QStringLiteral("data:image/png;base64,AAA")) << "";
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
    QTest::newRow("web address") << QJsonValue(QStringLiteral("https://cdn/a.png")) << "https://cdn/a.png";
    QTest::newRow("frame id") << QJsonValue(QStringLiteral("neon")) << "neon";
}

void RecordsTest::imageRule()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, stored);
    QCOMPARE(storedImage(value), stored);
}

// A faulty or hostile node (or a storage file written by one) cannot hand the views an unbounded text.
void RecordsTest::oversizedTextsAreCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("nameLength");
    const QString huge(100000, QLatin1Char('x'));
    // Texts are cut at 4000 and names at 100, counted in UTF-16 units as QString does. The next
    // row, exactly at both limits, must lose nothing.
    QTest::newRow("huge") << huge << QString(5000, QLatin1Char('n')) << 4000 << 100;
    QTest::newRow("at the limit") << QString(4000, QLatin1Char('x')) << QString(100, QLatin1Char('n')) << 4000 << 100;
    QTest::newRow("short") << QStringLiteral("hi") << QStringLiteral("Anna") << 2 << 4;
    // The cut never leaves half of a character behind: the pair at units 3999-4000 goes whole.
    QTest::newRow("pair across the limit") << QString(3999, QLatin1Char('x')) + QStringLiteral("😀") + QStringLiteral("yy")
                                           << QStringLiteral("Anna") << 3999 << 4;
}

void RecordsTest::oversizedTextsAreCut()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(int, textLength);
    QFETCH(int, nameLength);
    // The same message in its two forms. They differ in the author's key, user_id on the wire and
    // userId in storage.
    const QJsonObject wire { { QStringLiteral("id"), QStringLiteral("m1") }, { QStringLiteral("text"), text },
        { QStringLiteral("name"), name }, { QStringLiteral("user_id"), QStringLiteral("u1") } };
    const QJsonObject stored { { QStringLiteral("id"), QStringLiteral("m1") }, { QStringLiteral("text"), text },
        { QStringLiteral("name"), name }, { QStringLiteral("userId"), QStringLiteral("u1") } };
    // Besides the lengths, this checks that the text is a prefix of the input, so cutting may only
    // drop the end. A failed QCOMPARE normally returns just from the lambda, and the calls after
    // it still run.
    const auto check = [&](const QString& shownText, const QString& shownName) {
        QCOMPARE(shownText.size(), textLength);
        QCOMPARE(shownName.size(), nameLength);
        QVERIFY(text.startsWith(shownText));
    };
    // The limits must hold on each way in: message and pinned message, from the wire and from
    // storage. Cutting only on arrival would let an oversized stored text through.
    check(MessageRecord::fromWire(wire, QString()).text, MessageRecord::fromWire(wire, QString()).name);
    check(MessageRecord::fromStored(stored).text, MessageRecord::fromStored(stored).name);
    check(PinnedMessageRecord::fromWire(wire).text, PinnedMessageRecord::fromWire(wire).name);
    check(PinnedMessageRecord::fromStored(stored).text, PinnedMessageRecord::fromStored(stored).name);
}

VEMRA_TEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
