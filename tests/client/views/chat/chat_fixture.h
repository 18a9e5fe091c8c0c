/*
 * Builds an AppState in memory for the chat tests, from plain records and without a store.
 * serverRoom() gives the server, its members and the current user but no messages; a test assigns
 * its own, made with msg() and wrapped by messages(). Records are created anew on each call, so a
 * test may change its state freely.
 */
#pragma once

// A server room to draw: server s1 with text channels "general" (c1), "Random" (c2) and a
// moderators-only "news" (c3); members u1 (me), u2 "bob" known on the server as "Bobby" with a
// role colour, u3 "alice" with a nick colour only; the current user u1, room c1 open.

#include "state/app_state.h"

#include <QDateTime>

namespace vemra::client::testing::chat {

// The parts are read in the machine's local time zone, so a day break or a "10:00" label comes out
// the same wherever the tests run.
inline qint64 at(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

inline MessagePtr msg(const QString& id, const QString& userId, qint64 timestamp, const QString& text = {},
    const QString& room = QStringLiteral("c1"))
{
    auto m = std::make_shared<MessageRecord>();
    m->id = id;
    m->userId = userId;
    // Differs from every member name, so a test can tell a name taken from the message from one
    // looked up among the members.
    m->name = QStringLiteral("stored ") + userId;
    m->text = text.isEmpty() ? QStringLiteral("text ") + id : text;
    m->timestamp = timestamp;
    m->channelId = room;
    // The id must stay equal to currentUser->id in serverRoom().
    m->isSelf = userId == QLatin1String("u1");
    return m;
}

inline MemberRecord member(const QString& id, const QString& name, const QString& nick = {})
{
    MemberRecord m;
    m.id = id;
    m.name = name;
    m.serverNick = nick;
    m.role = QStringLiteral("member");
    return m;
}

inline AppState serverRoom()
{
    AppState s;
    auto server = std::make_shared<ServerRecord>();
    server->id = QStringLiteral("s1");
    server->name = QStringLiteral("Server");
    std::vector<ChannelRecord> channels;
    for (const auto& [id, name, writeRole] : { std::tuple { "c1", "general", "" }, std::tuple { "c2", "Random", "" },
             std::tuple { "c3", "news", "moderator" } }) {
        ChannelRecord c;
        c.id = QString::fromLatin1(id);
        c.name = QString::fromLatin1(name);
        c.type = QStringLiteral("text");
        c.writeRole = QString::fromLatin1(writeRole);
        channels.push_back(c);
    }
    server->channels = makeList(std::move(channels));
    s.servers = makeList(std::vector<ServerPtr> { server });
    auto me = std::make_shared<CurrentUser>();
    me->id = QStringLiteral("u1");
    me->name = QStringLiteral("Me");
    s.currentUser = me;
    s.activeServerId = QStringLiteral("s1");
    s.activeRoom = QStringLiteral("c1");

    MemberRecord bob = member(QStringLiteral("u2"), QStringLiteral("bob"), QStringLiteral("Bobby"));
    // Both colours are set so that a test can see which one wins.
    bob.roleColor = QStringLiteral("#ff0000");
    bob.nickColor = QStringLiteral("#00ff00");
    bob.roles = { MemberRole { QStringLiteral("r1"), QStringLiteral("Helpers"), {} } };
    MemberRecord alice = member(QStringLiteral("u3"), QStringLiteral("alice"));
    alice.nickColor = QStringLiteral("#0000ff");
    // Order matters: a test replaces the nick of the member at index 1 and expects it to be u2.
    s.serverMembers = makeMap(QMap<QString, List<MemberRecord>> { { QStringLiteral("s1"),
        makeList(std::vector<MemberRecord> { member(QStringLiteral("u1"), QStringLiteral("Me")), bob, alice }) } });
    return s;
}

inline List<MessagePtr> messages(std::vector<MessagePtr> items)
{
    return makeList(std::move(items));
}

} // namespace vemra::client::testing::chat
