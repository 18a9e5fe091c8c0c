#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vemra::host {

// Invite links are command-line arguments that begin with "vemra://invite/" (case-sensitive).
// Their code is the rest of the argument with every trailing "/" removed, used unchanged.

// The code of an invite-link argument, or nothing when the argument is not an invite link.
// An invite link with nothing after the prefix (or only slashes) has an empty code.
std::optional<QString> inviteCodeOf(const QString& argument);

// The start-up scan: the first invite link with a non-empty code among the program's own
// arguments (without the program path); links with an empty code are passed over.
std::optional<QString> scanStartupInvite(const QStringList& argumentsWithoutProgram);

// The hand-over of a second start: only the first invite link counts, even when its code is
// empty. Answers the code to announce, or nothing.
std::optional<QString> deepLinkFromSecondStart(const QStringList& argumentsWithProgram);

} // namespace vemra::host
