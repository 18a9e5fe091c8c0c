/*
 * Builds an AppState in memory from short lists, so that a test row can state its people in one
 * expression. Small builders fill one record each, and people() moves the lists into the shared
 * containers of a state. Whatever a caller leaves out keeps its default.
 */
#pragma once

// People for the DM list: friends and recent partners, the current user u1.

#include "state/app_state.h"

namespace vemra::client::testing::dms {

inline FriendProfile friendOf(const QString& id, const QString& name, bool online = false, const QString& status = {})
{
    FriendProfile f;
    f.id = id;
    f.name = name;
    f.online = online;
    f.status = status;
    return f;
}

inline RecentDmEntry recent(const QString& id, const QString& name, qint64 lastTs)
{
    RecentDmEntry r;
    r.id = id;
    r.name = name;
    r.lastTs = lastTs;
    return r;
}

inline UserStatusEntry live(const QString& status, const QString& activity = {}, const QString& custom = {},
    qint64 lastSeen = 0)
{
    UserStatusEntry e;
    e.status = status;
    e.activity = activity;
    e.customStatus = custom;
    e.lastSeen = lastSeen;
    return e;
}

inline AppState people(std::vector<FriendProfile> friends, std::vector<RecentDmEntry> recents,
    QMap<QString, UserStatusEntry> statuses = {})
{
    AppState s;
    auto me = std::make_shared<CurrentUser>();
    me->id = QStringLiteral("u1");
    me->name = QStringLiteral("Me");
    s.currentUser = me;
    s.friendProfiles = makeList(std::move(friends));
    QMap<QString, RecentDmEntry> map;
    // Keyed by id, so the order of the list is lost and a second entry with the same id replaces
    // the first.
    for (RecentDmEntry& r : recents)
        map.insert(r.id, r);
    s.recentDms = makeMap(std::move(map));
    s.userStatuses = makeMap(std::move(statuses));
    return s;
}

} // namespace vemra::client::testing::dms
