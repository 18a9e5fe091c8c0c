/*
 * Carries one report from choosing a target to closing the dialog. open() starts a numbered
 * attempt with an empty form, the setters fill it, and send() hands copies of the form to the
 * coroutine run(), which awaits the service. The answer gives a toast in either case, but it
 * touches the dialog's state only while its attempt is still the current one.
 */
#include "community/report_model.h"

#include "community/report_rules.h"
#include "i18n/translate.h"
#include "net/api.h"
#include "state/app_store.h"
#include "state/detach.h"

namespace vemra::client {

namespace {

constexpr int kCloseAfterMs = 700;

} // namespace

ReportModel::ReportModel(QObject* parent)
    : QObject(parent)
{
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(kCloseAfterMs);
    connect(&m_closeTimer, &QTimer::timeout, this, &ReportModel::finished);
}

void ReportModel::setActions(CommunityActions* client)
{
    if (m_actions == client)
        return;
    m_actions = client;
    Q_EMIT actionsChanged();
}

QStringList ReportModel::reasons() const
{
    return reportReasons();
}

int ReportModel::detailsMax() const
{
    return kReportDetailsMax;
}

void ReportModel::setReasonIndex(int index)
{
    // -1 is accepted and means no reason chosen. With the five reasons the range is -1 to 4, so 5
    // is ignored and the earlier choice stays.
    if (index < -1 || index >= reportReasons().size() || index == m_reasonIndex)
        return;
    m_reasonIndex = index;
    Q_EMIT formChanged();
    // canSend() depends on the reason but is notified through stateChanged, so bindings to it
    // would go stale without this.
    Q_EMIT stateChanged();
}

void ReportModel::setDetails(const QString& details)
{
    // Capped before comparing: typing past 300 UTF-16 units at the end of a full text gives the
    // same text and no signal.
    const QString capped = details.left(kReportDetailsMax);
    if (capped == m_details)
        return;
    m_details = capped;
    Q_EMIT formChanged();
}

void ReportModel::open(const QString& targetType, const QString& targetId, const QString& targetName)
{
    ++m_attempt; // an answer to an earlier dialog changes nothing here
    // A timer left from an earlier success would close the dialog just opened.
    m_closeTimer.stop();
    // Every type but "message" is filed as "user".
    m_targetType = targetType == QLatin1String("message") ? targetType : QStringLiteral("user");
    m_targetId = targetId;
    m_targetName = targetName;
    m_reasonIndex = -1;
    m_details.clear();
    m_busy = false;
    m_sent = false;
    Q_EMIT targetChanged();
    Q_EMIT formChanged();
    Q_EMIT stateChanged();
}

QString ReportModel::reasonText() const
{
    const QStringList all = reportReasons();
    if (m_reasonIndex < 0 || m_reasonIndex >= all.size())
        return {};
    return reportReasonText(all.at(m_reasonIndex), m_details);
}

void ReportModel::send()
{
    if (!canSend() || !m_actions)
        return;
    m_busy = true;
    Q_EMIT stateChanged();
    detach(run(m_attempt, m_targetType, m_targetId, reasonText()));
}

QCoro::Task<void> ReportModel::run(quint64 attempt, QString type, QString id, QString reason)
{
    // Either object may be destroyed during the wait. The toast needs the client alone, so it is
    // shown even when the dialog's model is gone.
    QPointer<ReportModel> self(this);
    QPointer<CommunityActions> client(m_actions);
    const net::ApiResult result = co_await client->api().reportContent(type, id, reason);
    if (!client)
        co_return;
    const QString language = client->store()->state().language;
    if (result) {
        client->store()->pushToast(
            i18n::translatePhrase(language, QStringLiteral("Жалоба отправлена модерации")), QStringLiteral("success"));
    } else {
        const QString message = result.error().message;
        client->store()->pushToast(message.isEmpty()
                ? i18n::translatePhrase(language, QStringLiteral("Не удалось отправить жалобу"))
                : message,
            QStringLiteral("error"));
    }
    // Sent as attempt 1 and reopened as 2, the dialog keeps its new form when the answer to 1
    // arrives.
    if (!self || attempt != m_attempt)
        co_return;
    m_busy = false;
    if (result) {
        m_sent = true;
        m_closeTimer.start();
    }
    Q_EMIT stateChanged();
}

} // namespace vemra::client
