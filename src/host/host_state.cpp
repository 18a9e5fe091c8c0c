/*
 * Holds the close choice, "tray" until a recognised text replaces it, and an invite that leaves
 * the object when first read.
 */
#include "host_state.h"

namespace vemra::host {

AppState::AppState(std::optional<QString> startupInvite)
    : m_closeBehavior(QStringLiteral("tray"))
    , m_startupInvite(std::move(startupInvite))
{ }

QString AppState::closeBehavior() const
{
    std::lock_guard lock(m_closeMutex);
    return m_closeBehavior;
}

void AppState::setCloseBehavior(const QString& behavior)
{
    if (behavior != QLatin1String("tray") && behavior != QLatin1String("exit"))
        return;
    std::lock_guard lock(m_closeMutex);
    m_closeBehavior = behavior;
}

std::optional<QString> AppState::takeStartupInvite()
{
    std::lock_guard lock(m_inviteMutex);
    // Reading and clearing under one lock keeps two callers from both getting the invite.
    return std::exchange(m_startupInvite, std::nullopt);
}

} // namespace vemra::host
