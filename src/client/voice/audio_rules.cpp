/*
 * Holds the voice decisions as functions of their arguments: capture keys and re-acquisition,
 * transmission, meter scales, and the naming and lookup of devices, keys and hotkeys.
 * constraintKey() produces the strings that needsReacquire() compares, and meterLevel() the level
 * that isSpeaking() tests. The hotkey functions share kHotkeyOrder, which fixes both the lookup
 * and its priority.
 */
#include "voice/audio_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace vemra::client::voice {

// The device id is serialized inside a one-element array to get JSON escaping, then the brackets
// are cut off: [“mic”] becomes “mic” with its quotes kept. No device gives an empty JSON string.
QString constraintKey(const AudioSettings& settings)
{
    // Written by hand: the field order is part of the key and a JSON object would sort it.
    const QByteArray dev = QJsonDocument(QJsonArray { settings.inputDeviceId.value_or(QString()) })
                               .toJson(QJsonDocument::Compact)
                               .chopped(1)
                               .mid(1);
    // One arg() call fills all three places in a single pass, so a "%1" inside a device id is not
    // expanded.
    return QStringLiteral("{\"ec\":%1,\"agc\":%2,\"dev\":%3}")
        .arg(settings.echoCancellation ? QLatin1String("true") : QLatin1String("false"),
            settings.autoGainControl ? QLatin1String("true") : QLatin1String("false"), QString::fromUtf8(dev));
}

bool needsReacquire(
    bool haveCapture, const QString& currentKey, const QString& appliedKey, const QString& lastAttemptedKey)
{
    // With A applied and B tried without success, B stays false and is not retried in a loop,
    // while a change to C returns true.
    return haveCapture && currentKey != appliedKey && currentKey != lastAttemptedKey;
}

bool transmits(bool micMuted, bool deafened, bool pttEnabled, bool pttHeld)
{
    return !micMuted && !deafened && (!pttEnabled || pttHeld);
}

double meterLevel(double rmsDb)
{
    // Digital silence can arrive as minus infinity, and a NaN would pass through the clamp; both
    // read 0.
    if (!std::isfinite(rmsDb))
        return 0;
    // -62.4 dB gives 9.6 / 0.8 = 12. Full scale, 0 dBFS, gives 90, so the upper bound is reached
    // only at +132 dB.
    return std::clamp((rmsDb + 72.0) / 0.8, 0.0, 255.0);
}

bool isSpeaking(bool micMuted, double level, int voiceThreshold)
{
    // The comparison is strict: level 12 with threshold 12 is not speech.
    return !micMuted && level > voiceThreshold;
}

int micTestPercent(double rmsAmplitude)
{
    if (!std::isfinite(rmsAmplitude) || rmsAmplitude <= 0)
        return 0;
    // An amplitude of 0.1 shows 26, and about 0.383 already shows 100. Capping before the cast
    // keeps large values within int.
    return int(std::min(100.0, std::round(rmsAmplitude * 260.0)));
}

bool micTestHeard(int percent)
{
    return percent > 8;
}

bool micTestBarLit(bool running, int percent, int index)
{
    // The cast avoids integer division, which would give 0 for the bars below 24. Bar 1 has the
    // limit -0.8 and is lit at 0 percent while the test runs; bar 12 needs more than 45 and bar 24
    // more than 95.
    return running && percent > double(index) / kMicTestBars * 100.0 - 5.0;
}

QString deviceLabel(const QString& name, const QString& id, bool input)
{
    if (!name.isEmpty())
        return name;
    // left(8) returns the whole id when it is shorter.
    return (input ? QLatin1String("Microphone (") : QLatin1String("Speakers (")) + id.left(8) + QLatin1Char(')');
}

QString keyDisplayName(const QString& code)
{
    if (code.isEmpty())
        return QStringLiteral("—");
    // Static, so the patterns are built once. They are anchored to the whole code, so "KeyV"
    // matches but a longer name starting with "Key" does not.
    static const QRegularExpression letter(QStringLiteral("^Key([A-Za-z])$"));
    static const QRegularExpression digit(QStringLiteral("^Digit([0-9])$"));
    static const QRegularExpression numpad(QStringLiteral("^Numpad(.+)$"));
    static const QRegularExpression function(QStringLiteral("^F[0-9]{1,2}$"));
    if (const auto m = letter.match(code); m.hasMatch())
        return m.captured(1).toUpper();
    if (const auto m = digit.match(code); m.hasMatch())
        return m.captured(1);
    if (const auto m = numpad.match(code); m.hasMatch())
        return QLatin1String("Num ") + m.captured(1);
    if (function.match(code).hasMatch())
        return code;
    QString shown = code;
    // Replaces the first match only, and case-sensitively. "ControlLeft" becomes "Control←" and
    // then "Ctrl←"; "ArrowUp" becomes "Arrow↑".
    const auto replaceFirst = [&shown](QLatin1String what, QStringView with) {
        const qsizetype at = shown.indexOf(what);
        if (at >= 0)
            shown.replace(at, what.size(), with.toString());
    };
    replaceFirst(QLatin1String("Left"), u"←");
    replaceFirst(QLatin1String("Right"), u"→");
    replaceFirst(QLatin1String("Up"), u"↑");
    replaceFirst(QLatin1String("Down"), u"↓");
    replaceFirst(QLatin1String("Control"), u"Ctrl");
    return shown;
}

QString hotkeyName(HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::ToggleMic:
        return QStringLiteral("toggleMic");
    case HotkeyAction::ToggleDeafen:
        return QStringLiteral("toggleDeafen");
    case HotkeyAction::ToggleScreenShare:
        return QStringLiteral("toggleScreenShare");
    case HotkeyAction::LeaveVoice:
        return QStringLiteral("leaveVoice");
    }
    // Reached only for a value outside the enum.
    return {};
}

std::optional<HotkeyAction> hotkeyActionNamed(const QString& name)
{
    // Searching through hotkeyName() keeps both directions in agreement, but an action missing
    // from kHotkeyOrder would never be found.
    for (HotkeyAction action : kHotkeyOrder) {
        if (hotkeyName(action) == name)
            return action;
    }
    return std::nullopt;
}

QString hotkeyCode(const Hotkeys& hotkeys, HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::ToggleMic:
        return hotkeys.toggleMic;
    case HotkeyAction::ToggleDeafen:
        return hotkeys.toggleDeafen;
    case HotkeyAction::ToggleScreenShare:
        return hotkeys.toggleScreenShare;
    case HotkeyAction::LeaveVoice:
        return hotkeys.leaveVoice;
    }
    return {};
}

std::optional<HotkeyAction> hotkeyFor(const Hotkeys& hotkeys, const QString& code)
{
    // An unbound hotkey has an empty code, so without this check an empty key would run the first
    // unbound action.
    if (code.isEmpty())
        return std::nullopt;
    // If mute and deafen are both bound to "KeyM", ToggleMic wins because it comes first.
    for (HotkeyAction action : kHotkeyOrder) {
        if (hotkeyCode(hotkeys, action) == code)
            return action;
    }
    return std::nullopt;
}

QStringList watchedKeys(const AudioSettings& settings, const Hotkeys& hotkeys)
{
    QStringList keys;
    const auto add = [&keys](const QString& code) {
        // A key shared by several actions keeps its first position.
        if (!code.isEmpty() && !keys.contains(code))
            keys.append(code);
    };
    add(settings.pttKey);
    for (HotkeyAction action : kHotkeyOrder)
        add(hotkeyCode(hotkeys, action));
    return keys;
}

} // namespace vemra::client::voice
