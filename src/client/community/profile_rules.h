#pragma once

// The rules of the profile view and the user card: whose presence they show, the medal texts in
// the interface language, the registration dates, and where the card opens beside its anchor.

#include "state/app_state.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace vemra::client {

// "online", "dnd" or "offline". The signed-in user is shown with the own `myStatus`. For others the
// profile view reads the realtime entry, else the profile's `status`, else "online".
QString profilePresence(const AppState& state, const QString& userId, const QString& profileStatus);
// The user card reads the realtime entry, else the record's `status`, else its `online` flag
// (a missing flag reads as offline).
QString hoverCardPresence(
    const AppState& state, const QString& userId, const QString& recordStatus, std::optional<bool> recordOnline);

// A medal's name and description as shown: the service's own texts, replaced by the client's
// English ones for the known medals while the interface is English.
struct MedalText {
    QString name;
    QString description;
    bool operator==(const MedalText&) const = default;
};
MedalText medalText(const QString& language, const QString& medalId, const QString& name, const QString& description);

// "На VEMRA с" tile: the registration day in the interface language's date format, "—" without one.
QString joinedDate(const QString& language, qint64 createdAtMs);
// The "Обо мне" sentence: "Пользователь платформы VEMRA Зарегистрирован <date>." with the date as
// joinedDate gives it, or "недавно" without one. Fixed pieces pass the dictionary.
QString aboutLine(const QString& language, qint64 createdAtMs);

// The user card's place in window coordinates: right of the anchor with a 12-pixel gap, or left of
// it when the right side would come closer than 8 pixels to the window's edge; top-aligned with
// the anchor, or bottom-aligned when it would come closer than 8 pixels to the bottom; then kept
// within [4, window - card - 8] on both axes.
QPointF hoverCardPosition(const QRectF& anchor, const QSizeF& card, const QSizeF& window);

} // namespace vemra::client
