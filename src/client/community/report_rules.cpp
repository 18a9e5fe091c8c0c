/*
 * Supplies the fixed report reasons and joins the chosen one with the user's details into a single
 * text.
 */
#include "community/report_rules.h"

namespace vemra::client {

QStringList reportReasons()
{
    return { QStringLiteral("Спам"), QStringLiteral("Оскорбление или травля"), QStringLiteral("Порно / NSFW"),
        QStringLiteral("Политика или экстремизм"), QStringLiteral("Другое") };
}

QString reportReasonText(const QString& reason, const QString& details)
{
    // Details of spaces alone count as none: "Спам" stays "Спам", while " реклама " gives "Спам —
    // реклама".
    const QString trimmed = details.trimmed();
    return trimmed.isEmpty() ? reason : reason + QStringLiteral(" — ") + trimmed;
}

} // namespace vemra::client
