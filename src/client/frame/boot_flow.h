#pragma once

// BootFlow: what the client root starts once, in a fixed order, and keeps running for its life —
// the activity probe, the realtime connection, the host integration (close behaviour, start-up
// invite, autostart, deep links, shortcut repair), the node refresh and the periodic failover
// check, the server refresh at every sign-in and the session check. Each step is independent of
// the others' results. Host steps run only when a host is present; their refusals and errors are ignored.
//
// It also holds the invite code handed over by the host (at start or by a later link); the QML
// root shows the join dialog with it once a user is signed in, and clears it when that closes.

#include "common/host_api.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace vemra::host {
class HostBridge;
}

namespace vemra::client {

struct AppState;
class ActivityProbe;
class AppStore;
class ChatNotifications;
class CommunityActions;

class Session;
namespace net {
class NodeList;
}
namespace wire {
class Gateway;
}

class BootFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString inviteCode READ inviteCode NOTIFY inviteCodeChanged)
public:
    struct Timing {
        std::chrono::milliseconds failoverInterval { 20000 };
        std::chrono::milliseconds shortcutRepairDelay { 3000 };
        std::chrono::milliseconds activityInterval { 30000 };
    };

    struct Parts {
        AppStore* store = nullptr;
        net::NodeList* nodes = nullptr;
        Session* session = nullptr;
        wire::Gateway* gateway = nullptr; // may be null (not started then)
        CommunityActions* community = nullptr;
        host::HostBridge* host = nullptr; // null outside the desktop host
        ChatNotifications* notifications = nullptr; // may be null
    };

    explicit BootFlow(Parts parts, QObject* parent = nullptr);
    ~BootFlow() override;

    // Takes effect for the timers started by start().
    void setTiming(Timing timing) { m_timing = timing; }
    Timing timing() const { return m_timing; }

    // Runs the steps; a second call does nothing.
    void start();
    bool started() const { return m_started; }

    // Runs the session check and the sign-in refreshes again, as at start; the caller has discarded
    // what was held in memory (the service could not replay what this client missed).
    QCoro::Task<void> restart();

    QString inviteCode() const { return m_inviteCode; }
    void setInviteCode(const QString& code);
    Q_INVOKABLE void clearInviteCode() { setInviteCode(QString()); }

Q_SIGNALS:
    void inviteCodeChanged();
    // A failover check moved the client to another node (after its toast and refreshes).
    void failedOver();

private:
    void onStoreChanged(const AppState& old, const AppState& now);
    void setCloseBehaviorInHost();
    void refreshForSignedInUser();
    void takeStartupInvite();
    void readAutostart();
    void listenForDeepLinks();
    void startNodeWatch();
    void repairShortcut();
    void refreshFriendsAndServers();
    QCoro::Task<void> checkFailover();
    QCoro::Task<void> restoreSession();

    Parts m_parts;
    HostApi m_host;
    Timing m_timing;
    bool m_started = false;
    QString m_inviteCode;
    QTimer m_failoverTimer;
    QTimer m_shortcutTimer;
    std::unique_ptr<ActivityProbe> m_activity; // inside the host only
    std::function<void()> m_unsubscribeNodes;
    quint64 m_deepLinkListener = 0;
};

} // namespace vemra::client
