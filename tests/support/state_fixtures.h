/*
 * Builds store records by hand, along with the shared lists and maps that hold them, so that a
 * test can set up a state in memory. Each record builder sets just a few fields and leaves the
 * others at the record's defaults. Single records go into the list and map builders, and
 * twoServers() joins their results into one whole AppState.
 */
#pragma once

// Small builders for store states used across the state tests.

#include "state/app_state.h"

#include <QStringList>
#include <initializer_list>
#include <utility>

namespace vemra::client::testing {

// A server whose channels are given as {id, type} pairs, in order.
inline ServerPtr server(const QString& id, std::initializer_list<std::pair<const char*, const char*>> channels = {})
{
    auto record = std::make_shared<ServerRecord>();
    record->id = id;
    record->name = QStringLiteral("Server ") + id;
    std::vector<ChannelRecord> list;
    for (const auto& [channelId, type] : channels) {
        ChannelRecord channel;
        channel.id = QString::fromLatin1(channelId);
        channel.name = channel.id;
        channel.type = QString::fromLatin1(type);
        list.push_back(channel);
    }
    // Without channels the record keeps its default `channels`, and no empty list is made for it.
    if (!list.empty())
        record->channels = makeList(std::move(list));
    return record;
}

inline List<ServerPtr> servers(std::initializer_list<ServerPtr> items)
{
    return makeList(std::vector<ServerPtr>(items));
}

// Name and text derive from the ids: message("m1", "c1") comes from "u2", is signed "Name of u2"
// and reads "text m1". The default author differs from the "u1" that twoServers() signs in, so it
// counts as someone else's message there.
inline MessagePtr message(const QString& id, const QString& room, const QString& userId = QStringLiteral("u2"))
{
    auto m = std::make_shared<MessageRecord>();
    m->id = id;
    m->channelId = room;
    m->userId = userId;
    m->name = QStringLiteral("Name of ") + userId;
    m->text = QStringLiteral("text ") + id;
    // The same moment for every message, so a test about time order has to set its own values.
    m->timestamp = 1700000000000;
    return m;
}

inline ForumPostPtr post(const QString& id, const QString& forumChannelId, const QString& serverId)
{
    auto p = std::make_shared<ForumPostRecord>();
    p->id = id;
    p->channelId = forumChannelId;
    p->serverId = serverId;
    p->title = QStringLiteral("Post ") + id;
    return p;
}

// The map gets this one forum as its only key.
inline Map<List<ForumPostPtr>> forumPosts(const QString& forumChannelId, std::initializer_list<ForumPostPtr> posts)
{
    return makeMap(
        QMap<QString, List<ForumPostPtr>> { { forumChannelId, makeList(std::vector<ForumPostPtr>(posts)) } });
}

inline List<QString> ids(const QStringList& list)
{
    return makeList(std::vector<QString>(list.begin(), list.end()));
}

// `list` must point at a list, since it is dereferenced without a check.
inline QStringList toStringList(const List<QString>& list)
{
    return QStringList(list->begin(), list->end());
}

inline Shared<CurrentUser> user(const QString& id)
{
    auto u = std::make_shared<CurrentUser>();
    u->id = id;
    u->name = QStringLiteral("Me");
    return u;
}

// Servers s1 (text c1, voice v1, text c2, forum f1) and s2 (voice v2 only), with post p1 in f1.
inline AppState twoServers()
{
    AppState s;
    s.servers = servers(
        { server(QStringLiteral("s1"), { { "c1", "text" }, { "v1", "voice" }, { "c2", "text" }, { "f1", "forum" } }),
            server(QStringLiteral("s2"), { { "v2", "voice" } }) });
    // The map key and the post's own ids agree with the server built above: f1 is a channel of s1.
    s.forumPosts
        = forumPosts(QStringLiteral("f1"), { post(QStringLiteral("p1"), QStringLiteral("f1"), QStringLiteral("s1")) });
    s.currentUser = user(QStringLiteral("u1"));
    return s;
}

} // namespace vemra::client::testing
