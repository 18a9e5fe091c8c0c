/*
 * Decides what a search sends, how a result's place is worded and which room kind a result opens,
 * from its arguments alone.
 */
#include "views/dms/search_rules.h"

#include "i18n/translate.h"

namespace vemra::client::dms {

QString searchQueryToSend(const QString& query)
{
    const QString trimmed = query.trimmed();
    // " a " trims to one character, below the minimum of 2, and gives an empty string.
    return trimmed.size() < searchMinQueryLength ? QString() : trimmed;
}

QString searchResultPlace(const QString& language, const QString& serverName, const QString& channelName)
{
    if (!serverName.isEmpty() && !channelName.isEmpty())
        return serverName + QStringLiteral(" / #") + channelName;
    if (!channelName.isEmpty())
        return QLatin1Char('#') + channelName;
    // Also reached when only the server name is known.
    return i18n::translatePhrase(language, QStringLiteral("Личные сообщения"));
}

SearchTarget searchTarget(const AppState& state, const QString& roomId)
{
    if (isDmRoomId(roomId))
        return { SearchTarget::Dm, {} };
    // Null entries in the list are skipped.
    for (const ServerPtr& server : *state.servers) {
        if (server && server->findChannel(roomId))
            return { SearchTarget::Channel, server->id };
    }
    return {};
}

} // namespace vemra::client::dms
