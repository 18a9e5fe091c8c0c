#pragma once

#include "voice/voice_handlers.h"

#include <QString>
#include <functional>

namespace vemra::client {

class AppStore;
namespace wire {
class GatewayDispatch;
}

// The refreshes that server, role, invitation and friendship messages ask for. Any may be left empty.
struct CommunityRefreshes {
    std::function<void()> refreshServers;
    std::function<void(const QString& serverId)> refreshServerMembers;
    std::function<void(const QString& serverId)> refreshServerRoles;
    std::function<void()> refreshServerInvites;
    std::function<void()> refreshFriends;
};

// Registers the people messages (presence, profiles, badges, deleted users, friendship changes)
// and the server messages (changes, badges, roles, member looks, kicks, bans, time-outs,
// invitations). A member removed from the server whose voice room they are in leaves it with
// `cues`. `refreshes` and `cues` must outlive the dispatch.
void handleCommunityMessages(
    wire::GatewayDispatch& dispatch, AppStore& store, const CommunityRefreshes& refreshes, const VoiceCues& cues);

// The toast texts of the moderation messages, built from their parts.
namespace moderation_text {
QString kicked(const QString& serverName);
// `expiresAt` 0: permanent; otherwise the local date and time it ends, in the interface language
// (the Russian form "03.02.2031, 04:05:06"); the fixed pieces pass the dictionary.
QString banned(const QString& language, const QString& serverName, qint64 expiresAt);
QString timedOut(const QString& serverName, qint64 until, qint64 now);
} // namespace moderation_text

} // namespace vemra::client
