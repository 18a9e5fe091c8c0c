#pragma once

// The compact layout's rules that do not depend on drawing: where the compact screen starts, which
// room covers the screen, and the tab bar's badges.

#include "frame/layout/layout_rules.h"
#include "state/app_state.h"

namespace vemra::client::layout {

// The compact screen starts on the server list: without a joined voice room, an active server or
// room is dropped (directly, not through the store's actions, so nothing is remembered or opened).
AppState compactStart(const AppState& state);

// The room that slides over the compact screen, if any: a DM, a text channel, a forum, a forum
// post, or the voice channel the user is connected to (another voice channel shows nothing).
ContentRoute compactRoomOverlay(const AppState& state);

// The tab bar's counts: channels — the read state's compact channels-tab count; friends — incoming
// requests; notifications — requests plus invitations.
struct CompactBadges {
    int channels = 0;
    int friends = 0;
    int notifications = 0;
    bool operator==(const CompactBadges&) const = default;
};
CompactBadges compactBadges(const AppState& state);
// A tab's badge text: empty for none, "9+" above 9.
QString tabBadgeText(int count);

// The compact server page's subtitle: "2 текстовых · 1 голосовых", then " · 3 форумов" only when
// the server has forums.
QString serverPageCounts(const QString& language, const ServerRecord& server);

} // namespace vemra::client::layout
