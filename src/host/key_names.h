#pragma once

#include <QString>
#include <optional>

namespace vemra::host {

// The keys the push-to-talk hook can watch, named by their UI Events `code` values and keyed by
// Windows virtual-key codes. Any other key is never watched and never reported.

// "KeyV" → 86. F1–F24, Digit0–Digit9 and Numpad0–Numpad9 read the number after the prefix as a
// decimal number, so "F013" and "F+5" are accepted; "KeyA"–"KeyZ" need the capital letter.
std::optional<int> virtualKeyOfName(const QString& name);

// 86 → "KeyV"; nothing for a key outside the table.
std::optional<QString> nameOfVirtualKey(int virtualKey);

} // namespace vemra::host
