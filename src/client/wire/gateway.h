#pragma once

#include "net/realtime_socket.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace vemra::client {
class AppStore;
struct AppState;
} // namespace vemra::client

namespace vemra::client::net {
class NodeList;
}

namespace vemra::client::wire {

class GatewayDispatch;

// The event id a frame carries, as a resync cursor; nothing for a missing, non-numeric, non-positive
// or too large (at or above 2^63) value.
std::optional<qint64> eventCursorOf(const QJsonValue& value);

// The client's realtime session with the service, on one realtime socket at the current node's
// gateway URL.
//
// Active only while a user is signed in: the socket identifies with the session token as soon as it
// opens, and the store's send function is installed for as long as that socket is open (a send
// answers false otherwise; nothing is queued). The socket reopens after a fixed pause, forever.
// Every replacement of the user record and every node change restarts it at once. Each incoming
// message raises the resync cursor by its `ev_id` before the dispatch gets it. On "Identified" it
// announces presence, exchanges read marks and asks the service to replay what it missed; presence
// is announced again with the keepalive every presence interval.
//
// Everything runs on the GUI thread. The read-sync actions are plugged in by the owner.
class Gateway : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds keepalive { 25000 };
        std::chrono::milliseconds silenceLimit { 60000 };
        std::chrono::milliseconds presenceInterval { 120000 };
        std::chrono::milliseconds reconnectDelay { 2500 };
        std::chrono::milliseconds readSyncPause { 900 };
    };
    using TokenSource = std::function<QString()>;
    using FrameHandler = std::function<void(const QJsonObject&)>;
    using Action = std::function<void()>;

    // `tokenSource` answers the stored session token, empty when there is none. The store and the
    // node list must outlive the gateway.
    Gateway(AppStore* store, net::NodeList* nodes, TokenSource tokenSource, QObject* parent = nullptr);
    ~Gateway() override;

    void setTiming(Timing timing);
    Timing timing() const { return m_timing; }
    // Every incoming message goes here after the cursor was raised (the dispatch table).
    void setFrameHandler(FrameHandler handler) { m_frameHandler = std::move(handler); }
    // The read-state actions of the identification: raising the read marks from the service and
    // replacing the unread counts with the service's (after the pause that follows "SyncReads").
    void setReadSync(Action syncReadsFromServer, Action syncUnreadFromServer);

    // Follows the store's user record and the node list from now on, and starts when a user is
    // already signed in. Called once by the application root.
    void run();

    // Start: open and keep alive (only while signed in). Stop: close without reconnecting; the
    // cursor goes back to 0 when nobody is signed in any more.
    void start();
    void stop();

    bool isOpen() const { return m_socket.isOpen(); }
    bool isStarted() const { return m_socket.isRunning(); }
    qint64 resyncCursor() const { return m_resyncCursor; }
    // The next identification asks for no replay (the service could not serve this cursor).
    void forgetCursor() { m_resyncCursor = 0; }

    void onIdentified();
    void onPong() { m_socket.noteAlive(); }
    void onResyncTooOld() { Q_EMIT restartRequested(); }

    // Writes one message on the open socket; false when there is none or the write failed.
    bool sendDirect(const QJsonObject& message) { return m_socket.send(message); }

Q_SIGNALS:
    // The service can no longer replay what this client missed: the application root discards
    // all in-memory state and runs the boot flow again from the persisted store.
    void restartRequested();
    // The current socket opened / closed by the other side or could not be opened (it is opened
    // again after the pause).
    void opened();
    void closed();
    // The connection is wanted (a user signed in) / no longer wanted.
    void started();
    void stopped();

private:
    void onOpened();
    void onClosed();
    void onMessage(const QJsonObject& message);
    void onKeptAlive();
    void announcePresence(bool direct);
    void onStoreChanged(const AppState& old, const AppState& now);

    AppStore* m_store;
    QPointer<net::NodeList> m_nodes;
    TokenSource m_tokenSource;
    FrameHandler m_frameHandler;
    Action m_syncReadsFromServer;
    Action m_syncUnreadFromServer;
    Timing m_timing;
    net::RealtimeSocket m_socket;
    qint64 m_resyncCursor = 0;
    QElapsedTimer m_presenceClock;
    bool m_announcedByKeepalive = false;
    std::function<void()> m_unsubscribeNodes;
    bool m_running = false;
};

// Registers the connection-level messages ("Identified", "Pong", "ResyncTooOld", "ResyncDone"),
// answered by `gateway`; without one (or once it is gone) they are taken and dropped.
void handleConnectionMessages(GatewayDispatch& dispatch, Gateway* gateway);

} // namespace vemra::client::wire
