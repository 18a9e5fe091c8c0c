#pragma once

// AppStore: owns the one current AppState and is the only place it changes.
//
// Every change goes through apply(): when the new state differs, `changed(old, now)` is emitted
// once; when a persisted slice changed, the stored entry is written once at the end of the current
// event-loop turn (so a burst of changes costs one write) and, at the latest, on flush(), which
// the application calls when it quits. The persisted subset is loaded synchronously in the
// constructor, before anything is drawn.

#include "state/app_state.h"
#include "state/key_value_storage.h"
#include "state/persisted_writer.h"
#include "state/transitions.h"

#include <QObject>
#include <QPointer>

namespace vemra::client {

class AppStore;

// Held by the one running server-list refresh; releases the one-at-a-time guard when destroyed,
// whatever way the refresh ends.
class ServerRefreshTicket {
public:
    explicit ServerRefreshTicket(AppStore* store)
        : m_store(store)
    { }
    ~ServerRefreshTicket();
    ServerRefreshTicket(ServerRefreshTicket&& other) noexcept
        : m_store(other.m_store)
    {
        other.m_store = nullptr;
    }
    ServerRefreshTicket& operator=(ServerRefreshTicket&&) = delete;
    ServerRefreshTicket(const ServerRefreshTicket&) = delete;

private:
    QPointer<AppStore> m_store;
};

class AppStore : public QObject {
    Q_OBJECT
public:
    // `storage` may be null (nothing is loaded or written); it must outlive the store.
    explicit AppStore(KeyValueStorage* storage, QObject* parent = nullptr);
    ~AppStore() override;

    const AppState& state() const { return m_state; }

    // Makes `next` the current state. Nothing happens when it equals the current one.
    void apply(AppState next);
    template <class Transition, class... Args> void update(Transition&& transition, Args&&... args)
    {
        apply(transition(m_state, std::forward<Args>(args)...));
    }

    // Writes a pending persisted change now.
    void flush();

    // Whether the window is in the compact layout; the reconciliation depends on it.
    void setCompactLayout(bool compact) { m_compactLayout = compact; }
    bool compactLayout() const { return m_compactLayout; }

    // Navigation.
    void setCurrentUser(std::optional<CurrentUser> user);
    void setViewProfileId(const QString& userId);
    // A message to scroll to once it is drawn (a search result); empty clears it.
    void setPendingScrollTo(const QString& messageId);
    void setActiveServer(const QString& serverId);
    void setActiveRoom(const QString& roomId);
    void openChannel(const QString& roomId);
    void openDM(const QString& dmRoomId);
    void addKnownRoomId(const QString& roomId);
    void setDraft(const QString& roomId, const QString& text);
    // Records DM activity; emits partnerProfileWanted when the partner's name is unknown.
    void touchDm(
        const QString& dmRoomId, const QString& name = {}, const QString& avatar = {}, const QString& frame = {});

    // Toasts: at most four on screen, each removed after five seconds. Returns the toast's id.
    double pushToast(const QString& text, const QString& type = QStringLiteral("info"));
    void dismissToast(double toastId);

    // The server list. A refresh starts by taking the ticket; nullopt while another runs.
    std::optional<ServerRefreshTicket> tryBeginServerRefresh();
    bool serverRefreshRunning() const { return m_refreshRunning; }
    void applyServerList(List<ServerPtr> servers);
    void removeServer(const QString& serverId);
    void removeChannel(const QString& serverId, const QString& channelId);

    // The gateway installs its sender while a connection is open.
    void setSendWsMessage(SendWsMessage send);
    // True when the frame was written; false without an open connection.
    bool sendWsMessage(const QJsonObject& message) const;

Q_SIGNALS:
    void changed(const vemra::client::AppState& old, const vemra::client::AppState& now);
    // A DM partner's profile is needed to name them; the answer comes back through touchDm.
    void partnerProfileWanted(const QString& userId);

private:
    friend class ServerRefreshTicket;
    void scheduleWrite();
    void writeStoredState();
    void applyDmTouch(DmTouch touch);

    AppState m_state;
    SafeStorage m_storage;
    bool m_toldWriteFailure = false;
    PersistedWriter m_writer; // keeps each record's stored text between writes
    bool m_writePending = false;
    bool m_writeScheduled = false;
    bool m_compactLayout = false;
    bool m_refreshRunning = false;
};

} // namespace vemra::client
