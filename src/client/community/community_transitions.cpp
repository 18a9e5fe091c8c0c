/*
 * Applies a new server badge, or a member's new colour and nick, to a copy of the app state. Both
 * edits go through slice::mapIf, whose callback answers nullopt for an item that stays as it is
 * and a replacement for one that changes.
 */
#include "community/community_transitions.h"

#include "state/list_ops.h"
#include "state/slice_ops.h"

namespace vemra::client {

AppState applyServerBadgeChange(const AppState& state, const QString& serverId, const QString& badge)
{
    AppState next = state;
    next.servers = slice::mapIf(state.servers, [&](const ServerPtr& server) -> std::optional<ServerPtr> {
        // A badge that is already set counts as no change, so a repeated message does not clone
        // the record.
        if (server->id != serverId || server->badge == badge)
            return std::nullopt;
        // The record is shared with earlier states through its pointer; writing to it in place
        // would change those states too.
        auto changed = std::make_shared<ServerRecord>(*server);
        changed->badge = badge;
        return ServerPtr(std::move(changed));
    });
    return next;
}

AppState applyMemberAppearance(const AppState& state, const QString& serverId, const QString& userId,
    const std::optional<QString>& color, const std::optional<QString>& nick)
{
    const auto members = state.serverMembers->constFind(serverId);
    if (members == state.serverMembers->constEnd())
        return state;
    const List<MemberRecord> edited = slice::mapIf(*members, [&](MemberRecord member) -> std::optional<MemberRecord> {
        if (member.id != userId)
            return std::nullopt;
        // The copy lets the last line of this callback tell a real edit from a message that
        // repeats the held values.
        const MemberRecord before = member;
        // A given but empty string is still written, so it clears the field; only an absent one
        // leaves it.
        if (color)
            member.nickColor = *color;
        if (nick)
            member.serverNick = *nick;
        return member == before ? std::nullopt : std::optional(std::move(member));
    });
    AppState next = state;
    next.serverMembers = slice::insert(state.serverMembers, serverId, edited);
    return next;
}

} // namespace vemra::client
