/*
 * Translates between key names and virtual-key codes in both directions. Irregular keys come from
 * a table, letters from arithmetic on their codes, and digits, numpad digits and function keys
 * from numbered ranges. Several spellings of a number lead to one code, but a code leads back to
 * one plain name, so "F05" returns as "F5".
 */
#include "key_names.h"

#include <array>

namespace vemra::host {

namespace {

struct FixedKey {
    int vk;
    const char* name;
};

// Searched first in both directions, so an entry here would hide a letter (65–90) or a numbered
// key with the same code or name.
constexpr std::array fixedKeys {
    FixedKey { 8, "Backspace" },
    FixedKey { 9, "Tab" },
    FixedKey { 13, "Enter" },
    FixedKey { 20, "CapsLock" },
    FixedKey { 27, "Escape" },
    FixedKey { 32, "Space" },
    FixedKey { 33, "PageUp" },
    FixedKey { 34, "PageDown" },
    FixedKey { 35, "End" },
    FixedKey { 36, "Home" },
    FixedKey { 37, "ArrowLeft" },
    FixedKey { 38, "ArrowUp" },
    FixedKey { 39, "ArrowRight" },
    FixedKey { 40, "ArrowDown" },
    FixedKey { 45, "Insert" },
    FixedKey { 46, "Delete" },
    FixedKey { 160, "ShiftLeft" },
    FixedKey { 161, "ShiftRight" },
    FixedKey { 162, "ControlLeft" },
    FixedKey { 163, "ControlRight" },
    FixedKey { 164, "AltLeft" },
    FixedKey { 165, "AltRight" },
    FixedKey { 186, "Semicolon" },
    FixedKey { 187, "Equal" },
    FixedKey { 188, "Comma" },
    FixedKey { 189, "Minus" },
    FixedKey { 190, "Period" },
    FixedKey { 191, "Slash" },
    FixedKey { 192, "Backquote" },
    FixedKey { 219, "BracketLeft" },
    FixedKey { 220, "Backslash" },
    FixedKey { 221, "BracketRight" },
    FixedKey { 222, "Quote" },
};

// Numbered families: name prefix, first number, last number, virtual key of the first.
struct NumberedKeys {
    const char* prefix;
    int first;
    int last;
    int firstVk;
};

// The code is firstVk plus the distance from first: F13 is 112 + (13 - 1) = 124. The last numbers
// bound the ranges at 57, 105 and 135.
constexpr std::array numberedKeys {
    NumberedKeys { "Digit", 0, 9, 48 },
    NumberedKeys { "Numpad", 0, 9, 96 },
    NumberedKeys { "F", 1, 24, 112 },
};

// A decimal number with an optional leading "+", as an unsigned integer parser reads it.
std::optional<int> parseDecimal(QStringView text)
{
    if (text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    // Nine digits at most keep the value below one billion, which fits an int, so the loop cannot
    // overflow. A lone "+" is empty by now and is refused.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

std::optional<int> virtualKeyOfName(const QString& name)
{
    for (const FixedKey& key : fixedKeys)
        if (name == QLatin1String(key.name))
            return key.vk;
    // The length test makes the letter the whole remainder; "Keya" and "Key1" end here with
    // nothing.
    if (name.size() == 4 && name.startsWith(QLatin1String("Key"))) {
        const QChar letter = name.at(3);
        if (letter >= QLatin1Char('A') && letter <= QLatin1Char('Z'))
            return 65 + (letter.unicode() - 'A');
        return std::nullopt;
    }
    for (const NumberedKeys& family : numberedKeys) {
        const QLatin1String prefix(family.prefix);
        if (!name.startsWith(prefix))
            continue;
        const auto number = parseDecimal(QStringView(name).mid(prefix.size()));
        // The range check turns away names such as "F0", "F25" and "Digit10".
        if (number && *number >= family.first && *number <= family.last)
            return family.firstVk + (*number - family.first);
    }
    return std::nullopt;
}

std::optional<QString> nameOfVirtualKey(int virtualKey)
{
    for (const FixedKey& key : fixedKeys)
        if (key.vk == virtualKey)
            return QString::fromLatin1(key.name);
    // These codes equal the ASCII capitals, so the code itself serves as the letter.
    if (virtualKey >= 65 && virtualKey <= 90)
        return QStringLiteral("Key") + QChar(virtualKey);
    for (const NumberedKeys& family : numberedKeys) {
        const int number = family.first + (virtualKey - family.firstVk);
        // The lower bound is needed as well: for code 47 the Digit family computes -1, which would
        // pass the upper test alone.
        if (virtualKey >= family.firstVk && number <= family.last)
            return QLatin1String(family.prefix) + QString::number(number);
    }
    return std::nullopt;
}

} // namespace vemra::host
