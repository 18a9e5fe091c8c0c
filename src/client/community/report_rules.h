#pragma once

// The report dialog's fixed reasons and the reason text the service receives.

#include <QString>
#include <QStringList>

namespace vemra::client {

// The five reasons in their Russian wording, in the dialog's order. The service gets this
// wording whatever the interface language.
QStringList reportReasons();
// The reason, followed by " — " and the trimmed details when any are left after trimming.
QString reportReasonText(const QString& reason, const QString& details);
// The longest details text the dialog accepts.
inline constexpr int kReportDetailsMax = 300;

} // namespace vemra::client
