#pragma once

// Pure transitions that apply the service's answers to the user's own server and channel edits,
// and the rule for the name of a new channel. Each returns the input state when nothing changes
// (an unknown server or channel included).

#include "state/app_state.h"

#include <QJsonObject>
#include <optional>

namespace vemra::client {

// A new channel's name: trimmed, lower-cased, every run of white space one "-".
QString normaliseChannelName(const QString& typed);

// What a server edit changed; a value left unset stays as the record holds it.
struct ServerEdit {
    QString name;
    std::optional<QString> icon;
    std::optional<QString> banner;
    std::optional<QString> description;
    std::optional<bool> isPublic;
    std::optional<QString> wallpaper;
};
AppState applyServerEdit(const AppState& state, const QString& serverId, const ServerEdit& edit);

AppState appendChannel(const AppState& state, const QString& serverId, ChannelRecord channel);
AppState renameChannelLocally(
    const AppState& state, const QString& serverId, const QString& channelId, const QString& name);
// The channel's answer to a permissions change: `writeRole` and `speakRole` always, the slow mode,
// description, topic-creation role and visibility only where the answer holds them.
AppState applyChannelPerms(
    const AppState& state, const QString& serverId, const QString& channelId, const QJsonObject& answer);
AppState setChannelSlowmodeLocally(
    const AppState& state, const QString& serverId, const QString& channelId, int seconds);

// The invitation of that id leaves the inbox.
AppState removeServerInvite(const AppState& state, const QString& invitationId);

} // namespace vemra::client
