/*
 * Extracts invite codes from command-line arguments, with two policies for links whose code is
 * empty.
 */
#include "invite_link.h"

namespace vemra::host {

namespace {
const QString invitePrefix = QStringLiteral("vemra://invite/");
}

std::optional<QString> inviteCodeOf(const QString& argument)
{
    if (!argument.startsWith(invitePrefix, Qt::CaseSensitive))
        return std::nullopt;
    QString code = argument.mid(invitePrefix.size());
    while (code.endsWith(QLatin1Char('/')))
        code.chop(1);
    return code;
}

std::optional<QString> scanStartupInvite(const QStringList& argumentsWithoutProgram)
{
    for (const QString& argument : argumentsWithoutProgram) {
        const auto code = inviteCodeOf(argument);
        // An empty code does not end the search, so a later valid link still wins.
        if (code && !code->isEmpty())
            return code;
    }
    return std::nullopt;
}

std::optional<QString> deepLinkFromSecondStart(const QStringList& argumentsWithProgram)
{
    for (const QString& argument : argumentsWithProgram) {
        // The first link decides: an empty one followed by a valid one gives nothing.
        if (const auto code = inviteCodeOf(argument))
            return code->isEmpty() ? std::nullopt : code;
    }
    return std::nullopt;
}

} // namespace vemra::host
