/*
 * Turns key events into physical key names, using two sources in order of preference. A scan code
 * is looked up in a table of evdev numbers, which does not depend on the keyboard layout. When
 * there is no usable scan code, or the table has no name for it, the Qt key value is translated
 * instead. An empty string means that neither source could name the key.
 */
#include "voice/key_codes.h"

#include <QHash>
#include <Qt>

namespace vemra::client::voice {

namespace {

const QHash<uint32_t, QString>& evdevNames()
{
    // Built once, on the first call, and shared afterwards; initialization of a function-local
    // static is thread-safe in C++.
    static const QHash<uint32_t, QString> names = [] {
        QHash<uint32_t, QString> n;
        const auto put = [&n](uint32_t code, const char* name) { n.insert(code, QString::fromLatin1(name)); };
        put(1, "Escape");
        const char* digits[]
            = { "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9", "Digit0" };
        // Zero comes last in the array because its key follows 9 on the row: code 2 gives "Digit1"
        // and code 11 gives "Digit0".
        for (uint32_t i = 0; i < 10; ++i)
            put(2 + i, digits[i]);
        put(12, "Minus");
        put(13, "Equal");
        put(14, "Backspace");
        put(15, "Tab");
        const char* top = "QWERTYUIOP";
        // Letters follow their position on a US keyboard, not the alphabet: 16 is "KeyQ" and 25 is
        // "KeyP".
        for (uint32_t i = 0; i < 10; ++i)
            n.insert(16 + i, QLatin1String("Key") + QLatin1Char(top[i]));
        put(26, "BracketLeft");
        put(27, "BracketRight");
        put(28, "Enter");
        put(29, "ControlLeft");
        const char* middle = "ASDFGHJKL";
        for (uint32_t i = 0; i < 9; ++i)
            n.insert(30 + i, QLatin1String("Key") + QLatin1Char(middle[i]));
        put(39, "Semicolon");
        put(40, "Quote");
        put(41, "Backquote");
        put(42, "ShiftLeft");
        put(43, "Backslash");
        const char* bottom = "ZXCVBNM";
        for (uint32_t i = 0; i < 7; ++i)
            n.insert(44 + i, QLatin1String("Key") + QLatin1Char(bottom[i]));
        put(51, "Comma");
        put(52, "Period");
        put(53, "Slash");
        put(54, "ShiftRight");
        put(55, "NumpadMultiply");
        put(56, "AltLeft");
        put(57, "Space");
        put(58, "CapsLock");
        // Only F1 to F10 are consecutive here (59 to 68). F11 and F12 are entered separately at 87
        // and 88, and F13 to F24 start at 183.
        for (uint32_t i = 0; i < 10; ++i)
            n.insert(59 + i, QLatin1Char('F') + QString::number(i + 1));
        put(69, "NumLock");
        put(70, "ScrollLock");
        put(71, "Numpad7");
        put(72, "Numpad8");
        put(73, "Numpad9");
        put(74, "NumpadSubtract");
        put(75, "Numpad4");
        put(76, "Numpad5");
        put(77, "Numpad6");
        put(78, "NumpadAdd");
        put(79, "Numpad1");
        put(80, "Numpad2");
        put(81, "Numpad3");
        put(82, "Numpad0");
        put(83, "NumpadDecimal");
        put(86, "IntlBackslash");
        put(87, "F11");
        put(88, "F12");
        put(96, "NumpadEnter");
        put(97, "ControlRight");
        put(98, "NumpadDivide");
        put(99, "PrintScreen");
        put(100, "AltRight");
        put(102, "Home");
        put(103, "ArrowUp");
        put(104, "PageUp");
        put(105, "ArrowLeft");
        put(106, "ArrowRight");
        put(107, "End");
        put(108, "ArrowDown");
        put(109, "PageDown");
        put(110, "Insert");
        put(111, "Delete");
        put(117, "NumpadEqual");
        put(119, "Pause");
        put(125, "MetaLeft");
        put(126, "MetaRight");
        put(127, "ContextMenu");
        // The last step, i = 11, maps code 194 to "F24".
        for (uint32_t i = 0; i < 12; ++i)
            n.insert(183 + i, QLatin1Char('F') + QString::number(13 + i));
        return n;
    }();
    return names;
}

// The fallback when the scan code gives no name. Its result follows the active layout, since Qt
// reports the symbol and not the position. The range checks rely on Qt numbering letters, digits
// and function keys consecutively.
QString codeOfQtKey(int key, bool keypad)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QLatin1String("Key") + QLatin1Char(char('A' + (key - Qt::Key_A)));
    // The same Qt value serves both digit rows, so only the modifier separates them: Key_5 becomes
    // "Numpad5" with it and "Digit5" without.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (keypad ? QLatin1String("Numpad") : QLatin1String("Digit")) + QString::number(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return QLatin1Char('F') + QString::number(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Tab:
        return QStringLiteral("Tab");
    case Qt::Key_Backspace:
        return QStringLiteral("Backspace");
    case Qt::Key_Return:
        return QStringLiteral("Enter");
    case Qt::Key_Enter:
        return keypad ? QStringLiteral("NumpadEnter") : QStringLiteral("Enter");
    case Qt::Key_Space:
        return QStringLiteral("Space");
    case Qt::Key_Insert:
        return QStringLiteral("Insert");
    case Qt::Key_Delete:
        return QStringLiteral("Delete");
    case Qt::Key_Home:
        return QStringLiteral("Home");
    case Qt::Key_End:
        return QStringLiteral("End");
    case Qt::Key_PageUp:
        return QStringLiteral("PageUp");
    case Qt::Key_PageDown:
        return QStringLiteral("PageDown");
    case Qt::Key_Left:
        return QStringLiteral("ArrowLeft");
    case Qt::Key_Right:
        return QStringLiteral("ArrowRight");
    case Qt::Key_Up:
        return QStringLiteral("ArrowUp");
    case Qt::Key_Down:
        return QStringLiteral("ArrowDown");
    // Qt gives one value for both Shift keys, and likewise for Control, Alt and Meta, so the side
    // is lost here.
    case Qt::Key_Shift:
        return QStringLiteral("ShiftLeft");
    case Qt::Key_Control:
        return QStringLiteral("ControlLeft");
    case Qt::Key_Alt:
        return QStringLiteral("AltLeft");
    case Qt::Key_Meta:
        return QStringLiteral("MetaLeft");
    case Qt::Key_CapsLock:
        return QStringLiteral("CapsLock");
    case Qt::Key_Pause:
        return QStringLiteral("Pause");
    case Qt::Key_Print:
        return QStringLiteral("PrintScreen");
    // Off the keypad, which physical key types an asterisk or a plus depends on the layout, so no
    // name is given.
    case Qt::Key_Asterisk:
        return keypad ? QStringLiteral("NumpadMultiply") : QString();
    case Qt::Key_Plus:
        return keypad ? QStringLiteral("NumpadAdd") : QString();
    case Qt::Key_Minus:
        return keypad ? QStringLiteral("NumpadSubtract") : QStringLiteral("Minus");
    case Qt::Key_Slash:
        return keypad ? QStringLiteral("NumpadDivide") : QStringLiteral("Slash");
    case Qt::Key_Comma:
        return QStringLiteral("Comma");
    case Qt::Key_Period:
        return keypad ? QStringLiteral("NumpadDecimal") : QStringLiteral("Period");
    case Qt::Key_Equal:
        return QStringLiteral("Equal");
    case Qt::Key_Semicolon:
        return QStringLiteral("Semicolon");
    default:
        return {};
    }
}

} // namespace

QString keyCodeFromEvdev(uint32_t evdevCode)
{
    // QHash::value() returns an empty string for a missing code, which keyCodeOf() takes as the
    // cue to fall back.
    return evdevNames().value(evdevCode);
}

QString keyCodeOf(uint32_t x11ScanCode, int qtKey, bool keypad)
{
    // X11 codes sit 8 above evdev codes: 55 becomes 47, which is "KeyV". The check also keeps the
    // unsigned subtraction from wrapping for values below 8, including the 0 that stands for no
    // scan code.
    if (x11ScanCode > 8) {
        const QString code = keyCodeFromEvdev(x11ScanCode - 8);
        if (!code.isEmpty())
            return code;
    }
    return codeOfQtKey(qtKey, keypad);
}

} // namespace vemra::client::voice
