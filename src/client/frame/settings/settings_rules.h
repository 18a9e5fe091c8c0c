#pragma once

// The settings screen's rules that do not depend on drawing: what saving a nickname does, when its
// button may be pressed, the version line, and the choices of the privacy policies.

#include <QList>
#include <QString>

namespace vemra::client::settings {

inline constexpr int nicknameMinLength = 2;
inline constexpr int nicknameMaxLength = 24;

// What "Сохранить" does with the nickname field.
enum class NicknameVerdict {
    Refused, // shorter than 2 or longer than 24 characters once trimmed: "Ник должен быть от 2 до 24 символов"
    Unchanged, // the trimmed text is the current name: nothing is sent
    Save, // send `nickname`
};
struct NicknameCheck {
    NicknameVerdict verdict = NicknameVerdict::Refused;
    QString nickname; // the trimmed text
    bool operator==(const NicknameCheck&) const = default;
};
// Characters are counted as the user sees them (code points), so an emoji is one.
NicknameCheck checkNickname(const QString& field, const QString& currentName);
// The save button: not while a profile action runs, nor for an empty field or the current name.
bool nicknameSaveEnabled(const QString& field, const QString& currentName, bool busy);

// "v1.2.3", or "…" while the version is not known.
QString versionText(const QString& version);

// One choice of a privacy policy: the wire value and its label.
struct PolicyChoice {
    QString value;
    QString label;
};
// In the order they are offered.
const QList<PolicyChoice>& friendRequestPolicyChoices();
const QList<PolicyChoice>& callPolicyChoices();
// The value the choice shows: an absent or unknown one counts as "everyone".
QString shownPolicy(const QString& value);

} // namespace vemra::client::settings
