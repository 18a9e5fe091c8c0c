/*
 * Decides what saving a nickname does and which privacy choices are offered, as functions of their
 * arguments alone, so the settings model can ask them at any time.
 */
#include "frame/settings/settings_rules.h"

namespace vemra::client::settings {

namespace {

// Counts a surrogate pair as one: "a" followed by an emoji outside the BMP has size 3 but counts
// 2. An unpaired surrogate counts as one.
qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

PolicyChoice choice(const char* value, const char* label)
{
    // The labels hold Cyrillic, which Latin-1 decoding would garble; the values are plain ASCII.
    return { QString::fromLatin1(value), QString::fromUtf8(label) };
}

} // namespace

// Both bounds are inclusive, and length is checked first, so a current name of one character is
// Refused, not Unchanged.
NicknameCheck checkNickname(const QString& field, const QString& currentName)
{
    const QString nickname = field.trimmed();
    const qsizetype length = characterCount(nickname);
    if (length < nicknameMinLength || length > nicknameMaxLength)
        return { NicknameVerdict::Refused, nickname };
    if (nickname == currentName)
        return { NicknameVerdict::Unchanged, nickname };
    return { NicknameVerdict::Save, nickname };
}

// Compares the raw text, so "Anna " enables the button for the name "Anna"; `checkNickname` then
// finds it Unchanged.
bool nicknameSaveEnabled(const QString& field, const QString& currentName, bool busy)
{
    return !busy && !field.isEmpty() && field != currentName;
}

QString versionText(const QString& version)
{
    return version.isEmpty() ? QStringLiteral("…") : QStringLiteral("v") + version;
}

const QList<PolicyChoice>& friendRequestPolicyChoices()
{
    static const QList<PolicyChoice> choices {
        choice("everyone", "Все могут добавлять меня"),
        choice("friends_of_friends", "Друзья друзей"),
        choice("friends", "Только друзья"),
        choice("nobody", "Никто"),
    };
    return choices;
}

const QList<PolicyChoice>& callPolicyChoices()
{
    static const QList<PolicyChoice> choices {
        choice("everyone", "Все"),
        choice("friends", "Только друзья"),
        choice("friends_of_friends", "Друзья друзей"),
        choice("nobody", "Никто"),
    };
    return choices;
}

QString shownPolicy(const QString& value)
{
    // Serves the call policy as well, which works because both lists hold the same four values. A
    // value added to the call list alone would be shown as "everyone".
    for (const PolicyChoice& c : friendRequestPolicyChoices())
        if (c.value == value)
            return value;
    return QStringLiteral("everyone");
}

} // namespace vemra::client::settings
