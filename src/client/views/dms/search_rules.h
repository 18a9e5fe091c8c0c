#pragma once

// The message search's pure rules: when a query is long enough to ask the service, how a result's
// place reads, and where choosing a result leads.

#include "state/app_state.h"

namespace vemra::client::dms {

constexpr int searchMinQueryLength = 2;
constexpr int searchDebounceMs = 300;

// The query as it is sent: trimmed; empty when it is too short to be sent at all.
QString searchQueryToSend(const QString& query);

// "Сервер / #канал", "#канал", else "Личные сообщения" (translated), for the interface language.
QString searchResultPlace(const QString& language, const QString& serverName, const QString& channelName);

// Where a result of `roomId` opens: a DM room, a channel of one of the user's servers, or nowhere
// (the server was left or deleted, or the room is a forum post).
struct SearchTarget {
    enum Kind { Dm, Channel, Gone };
    Kind kind = Gone;
    QString serverId; // for Channel
};
SearchTarget searchTarget(const AppState& state, const QString& roomId);

} // namespace vemra::client::dms
