#pragma once

// The persisted subset of AppState and its stored entry: one JSON text under "vemra-v3" holding
// {"state": {field: value, …}, "version": 1}. Images never enter the stored copy (data: addresses
// are blanked); the live state keeps them.

#include "state/app_state.h"

#include <QByteArray>
#include <optional>

namespace vemra::client {

inline constexpr QLatin1String storedStateKey("vemra-v3");
inline constexpr int storedStateVersion = 1;

// The persisted fields as one JSON object, with the image rule applied.
QJsonObject persistedSubset(const AppState& state);
// The whole stored entry as compact JSON text.
QByteArray encodeStoredEntry(const AppState& state);

// Whether any persisted slice differs (identity for shared slices, value for the rest).
bool persistedSlicesEqual(const AppState& a, const AppState& b);

// Brings the `state` member of an entry of another version to the current form.
QJsonValue migrateStoredState(const QJsonValue& state);

// Shallow merge: each persisted field present in `stored` replaces the one in `base` wholesale.
AppState mergeStoredState(AppState base, const QJsonObject& stored);

struct LoadedState {
    AppState state;
    bool writeBack = false; // the entry was migrated and must be written again at once
};
// Reads an entry as found in storage (nothing stored: nullopt). Text that is not a JSON object
// leaves the defaults.
LoadedState loadStoredEntry(const std::optional<QString>& entry);

} // namespace vemra::client
