#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class QWebSocket;

namespace vemra::client {
class AppStore;
struct AppState;
} // namespace vemra::client

namespace vemra::client::net {

class NodeList;

// The event id a frame carries, as a resync cursor; nothing for a missing, non-numeric, non-positive
// or too large (at or above 2^63) value.
std::optional<qint64> eventCursorOf(const QJsonValue& value);

// The client's one realtime connection to the service, at the current node's gateway URL.
//
// Active only while a user is signed in: it opens one socket, identifies with the session token
// as soon as the socket opens, and installs the store's send function for as long as that socket
// is open (a send answers false otherwise; nothing is queued). A closed socket, and one that
// could not be opened at all, is reopened after a fixed pause, forever. Incoming messages are
// capped in size (a larger one closes the socket). Every replacement of the user record and every
// node change restarts it at once; the close of a socket it has already replaced is ignored. Each incoming JSON object
// raises the resync cursor by its `ev_id` before it is handed to the frame handler; frames that
// are not JSON objects are dropped. On "Identified" (reported back through onIdentified) it
// announces presence, exchanges read marks and asks the service to replay what it missed.
//
// Everything runs on the GUI thread. The frame handler and the read-sync actions are plugged in
// by the owner (the message dispatch and the read-state actions).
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
    Gateway(AppStore* store, NodeList* nodes, TokenSource tokenSource, QObject* parent = nullptr);
    ~Gateway() override;

    void setTiming(Timing timing);
    Timing timing() const { return m_timing; }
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

    bool isOpen() const;
    qint64 resyncCursor() const { return m_resyncCursor; }
    // The next identification asks for no replay (the service could not serve this cursor).
    void forgetCursor() { m_resyncCursor = 0; }

    // Connection-level messages, called by the dispatch.
    void onIdentified();
    void onPong();
    void onResyncTooOld();

    // Writes one message on the open socket; false when there is none or the write failed.
    bool sendDirect(const QJsonObject& message);

Q_SIGNALS:
    // The service can no longer replay what this client missed: the application root discards
    // all in-memory state and runs the boot flow again from the persisted store.
    void restartRequested();
    // The current socket opened / closed (for diagnostics and tests).
    void opened();
    void closed();

private:
    void open();
    void onSocketOpened(QWebSocket* socket);
    void onSocketClosed(QWebSocket* socket);
    void onTextFrame(QWebSocket* socket, const QString& text);
    void keepaliveTick();
    void announcePresence(bool direct);
    void discardSocket(QWebSocket* socket);
    void onStoreChanged(const AppState& old, const AppState& now);
    qint64 now() const { return m_clock.elapsed(); }

    AppStore* m_store;
    QPointer<NodeList> m_nodes;
    TokenSource m_tokenSource;
    FrameHandler m_frameHandler;
    Action m_syncReadsFromServer;
    Action m_syncUnreadFromServer;
    Timing m_timing;

    QWebSocket* m_socket = nullptr;
    qint64 m_resyncCursor = 0;
    QElapsedTimer m_clock; // monotonic; the silence limit must not follow wall-clock jumps
    qint64 m_lastPongAt = 0;
    std::optional<qint64> m_lastPresenceAnnounceAt; // nothing: never announced by the keepalive
    QTimer m_keepalive;
    QTimer m_reconnect;
    std::function<void()> m_unsubscribeNodes;
    bool m_running = false;
};

} // namespace vemra::client::net
