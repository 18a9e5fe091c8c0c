#include "frame/layout/compact_rules.h"

#include "i18n/translate.h"
#include "messages/read_state.h"

namespace vemra::client::layout {

AppState compactStart(const AppState& state)
{
    if (state.voiceConnection || (state.activeServerId.isEmpty() && state.activeRoom.isEmpty()))
        return state;
    AppState next = state;
    next.activeServerId.clear();
    next.activeRoom.clear();
    return next;
}

ContentRoute compactRoomOverlay(const AppState& state)
{
    const ContentRoute route = contentRoute(state);
    switch (route.kind) {
    case ContentKind::Dm:
    case ContentKind::TextChannel:
    case ContentKind::Forum:
    case ContentKind::ForumPost:
        return route;
    case ContentKind::VoiceChannel:
        if (state.voiceConnection && state.voiceConnection->roomId == route.roomId)
            return route;
        return {};
    case ContentKind::Friends:
    case ContentKind::ChooseChannel:
    case ContentKind::None:
        break;
    }
    return {};
}

CompactBadges compactBadges(const AppState& state)
{
    const int requests = int(state.friendRequests->size());
    return {
        UnreadTable(state).compactChannelsTabBadge(),
        requests,
        requests + int(state.serverInvites->size()),
    };
}

QString tabBadgeText(int count)
{
    return count > 0 ? serverBadgeText(count) : QString();
}

QString serverPageCounts(const QString& language, const ServerRecord& server)
{
    int text = 0;
    int voice = 0;
    int forums = 0;
    for (const ChannelRecord& channel : *server.channels) {
        if (channel.type == QLatin1String("text"))
            ++text;
        else if (channel.type == QLatin1String("voice"))
            ++voice;
        else if (channel.type == QLatin1String("forum"))
            ++forums;
    }
    const auto tr = [&](const char* phrase) { return i18n::translatePhrase(language, QString::fromUtf8(phrase)); };
    QString line = QString::number(text) + QLatin1Char(' ') + tr("текстовых") + QStringLiteral(" · ")
        + QString::number(voice) + QLatin1Char(' ') + tr("голосовых");
    if (forums > 0)
        line += QStringLiteral(" · ") + QString::number(forums) + QLatin1Char(' ') + tr("форумов");
    return line;
}

} // namespace vemra::client::layout
