#pragma once

// The signed-in user's own presence: the store changes behind the status actions, the line the
// user panel shows under the own name, and the user record rebuilt from a profile update's reply.

#include "state/app_state.h"

#include <QJsonObject>
#include <QString>

namespace vemra::client {

// Store the value only; the actions send it to the service.
AppState setMyStatus(const AppState& state, const QString& status);
AppState setMyActivity(const AppState& state, const QString& activity);

// The custom status in «» when set; else the game (🎮, "playing" and the title) unless the user
// is invisible ("offline"); else the keyed word of the status.
QString ownStatusLine(
    const QString& language, const QString& myStatus, const QString& myActivity, const QString& myCustomStatus);

// The signed-in user after a profile update: the reply's fields, each policy falling back to the
// old value (then "everyone"); the id stays when the reply names none, the badge always stays.
CurrentUser profileReplyUser(const CurrentUser& old, const QJsonObject& reply);

} // namespace vemra::client
