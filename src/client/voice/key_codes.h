#pragma once

// Physical key code names ("KeyV", "ControlLeft", "Numpad5") for keys the window receives. A
// physical name stays the same whatever the keyboard layout: the V key is "KeyV" under a Russian
// layout too, so the code comes from the scan code where the platform gives one, and only without
// it from the layout's key.

#include <QString>
#include <cstdint>

namespace vemra::client::voice {

// The code of a Linux input event code (evdev); empty for a key without a name.
QString keyCodeFromEvdev(uint32_t evdevCode);

// The code of a key event: from the X11/xcb scan code (evdev + 8) when `x11ScanCode` is given (not
// 0), else from the toolkit's key, where the keypad modifier makes a digit a numpad key. Keys that
// exist on both sides are taken as the left one when only the toolkit's key is known.
QString keyCodeOf(uint32_t x11ScanCode, int qtKey, bool keypad);

} // namespace vemra::client::voice
