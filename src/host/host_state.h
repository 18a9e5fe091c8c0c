#pragma once

#include <QString>
#include <mutex>
#include <optional>

namespace vemra::host {

// The host's shared state: read by command handlers and the close handler. Each field has its
// own mutex, held for one read or one replace only; no code holds both.
class AppState {
public:
    explicit AppState(std::optional<QString> startupInvite = std::nullopt);

    QString closeBehavior() const;
    // Stores "tray" or "exit" (exact match only); any other text leaves the value as it was.
    void setCloseBehavior(const QString& behavior);

    // Hands the startup invite out once: the first call answers it, later calls answer nothing.
    std::optional<QString> takeStartupInvite();

private:
    mutable std::mutex m_closeMutex;
    QString m_closeBehavior;
    std::mutex m_inviteMutex;
    std::optional<QString> m_startupInvite;
};

} // namespace vemra::host
