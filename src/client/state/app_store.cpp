/*
 * Holds the current AppState and replaces it as actions come in. Most setters run a transition
 * function on m_state and hand the result to apply(), which swaps it in, schedules a write if a
 * persisted slice changed, and then emits changed(). Two flags gather the writes: m_writePending
 * means there is something to save, m_writeScheduled that a queued flush is still to run.
 */
#include "state/app_store.h"

#include "state/persisted_state.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>

Q_LOGGING_CATEGORY(lcStore, "vemra.client.store", QtInfoMsg)

namespace vemra::client {

ServerRefreshTicket::~ServerRefreshTicket()
{
    // Null once the store is gone or the ticket has been moved from, so passing a ticket on does
    // not release the guard early.
    if (m_store)
        m_store->m_refreshRunning = false;
}

AppStore::AppStore(KeyValueStorage* storage, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
{
    LoadedState loaded = loadStoredEntry(m_storage.get(storedStateKey));
    // Assigned directly instead of through apply(): state that was just read needs no signal and,
    // unless the loader asks for it, no write.
    m_state = std::move(loaded.state);
    if (loaded.writeBack)
        writeStoredState();
}

AppStore::~AppStore()
{
    flush();
}

void AppStore::apply(AppState next)
{
    if (next == m_state)
        return;
    // Swapped before the signal, so state() already returns the new value inside a receiver, while
    // the old one lives on in this local for comparison.
    AppState old = std::exchange(m_state, std::move(next));
    if (!persistedSlicesEqual(old, m_state))
        scheduleWrite();
    Q_EMIT changed(old, m_state);
}

void AppStore::scheduleWrite()
{
    // Set on each call, even with a flush already queued: after a change, a direct flush() and a
    // second change, the flush still in the queue must find the second one pending.
    m_writePending = true;
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    // Queued: runs once the current turn of the event loop has finished its work.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_writeScheduled = false;
            flush();
        },
        Qt::QueuedConnection);
}

void AppStore::flush()
{
    if (!m_writePending)
        return;
    // Cleared whatever the outcome: a failed write is tried again only with the next persisted
    // change.
    m_writePending = false;
    writeStoredState();
}

void AppStore::writeStoredState()
{
    // The write comes first in the condition, so later writes are still attempted after a reported
    // failure, just without another message. A null storage reports success and never gets here.
    if (m_storage.setUtf8(storedStateKey, m_writer.encode(m_state)) || m_toldWriteFailure)
        return;
    // A full disk (or a storage that could not be opened): the client runs on from memory and says
    // so once. Queued, so that a failure while the store is going away tells nobody.
    m_toldWriteFailure = true;
    qCWarning(lcStore) << "the stored copy cannot be written; changes are kept in memory only";
    QMetaObject::invokeMethod(
        this,
        [this] {
            pushToast(QStringLiteral("Не удаётся сохранить данные на диск: изменения сохранятся только до выхода"),
                QStringLiteral("error"));
        },
        Qt::QueuedConnection);
}

void AppStore::setCurrentUser(std::optional<CurrentUser> user)
{
    // The client:: prefix is needed here and in the setters below, because the member of the same
    // name hides the free function.
    update(client::setCurrentUser, user ? std::make_shared<const CurrentUser>(std::move(*user)) : nullptr);
}

void AppStore::setViewProfileId(const QString& userId)
{
    update(client::setViewProfileId, userId);
}
void AppStore::setPendingScrollTo(const QString& messageId)
{
    update(client::setPendingScrollTo, messageId);
}

void AppStore::setDraft(const QString& roomId, const QString& text)
{
    update(client::setDraft, roomId, text);
}
void AppStore::setActiveServer(const QString& serverId)
{
    update(client::setActiveServer, serverId);
}
void AppStore::setActiveRoom(const QString& roomId)
{
    update(client::setActiveRoom, roomId);
}
void AppStore::openChannel(const QString& roomId)
{
    update(client::openChannel, roomId);
}
void AppStore::addKnownRoomId(const QString& roomId)
{
    update(client::addKnownRoomId, roomId);
}

void AppStore::openDM(const QString& dmRoomId)
{
    applyDmTouch(client::openDM(m_state, dmRoomId, QDateTime::currentMSecsSinceEpoch()));
}

void AppStore::touchDm(const QString& dmRoomId, const QString& name, const QString& avatar, const QString& frame)
{
    applyDmTouch(client::touchDm(m_state, dmRoomId, name, avatar, frame, QDateTime::currentMSecsSinceEpoch()));
}

void AppStore::applyDmTouch(DmTouch touch)
{
    // Applied before the signal, so a receiver already sees the new state. Only touch.state is
    // moved from; fetchProfileOf stays readable.
    apply(std::move(touch.state));
    if (!touch.fetchProfileOf.isEmpty())
        Q_EMIT partnerProfileWanted(touch.fetchProfileOf);
}

double AppStore::pushToast(const QString& text, const QString& type)
{
    ToastRecord toast;
    // The random fraction tells toasts of the same millisecond apart; at this magnitude a double
    // still resolves steps of 1/4096.
    toast.id = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) + QRandomGenerator::global()->generateDouble();
    toast.text = text;
    toast.type = type.isEmpty() ? QStringLiteral("info") : type;
    // Read before the toast is moved away, for the timer and the caller.
    const double id = toast.id;
    update(client::pushToast, std::move(toast));
    // Precise: a coarse timer may fire up to 5% early, and a toast owes its full five seconds.
    QTimer::singleShot(toastLifetimeMs, Qt::PreciseTimer, this, [this, id] { dismissToast(id); });
    return id;
}

void AppStore::dismissToast(double toastId)
{
    update(client::dismissToast, toastId);
}

std::optional<ServerRefreshTicket> AppStore::tryBeginServerRefresh()
{
    if (m_refreshRunning)
        return std::nullopt;
    m_refreshRunning = true;
    return std::optional<ServerRefreshTicket>(std::in_place, this);
}

void AppStore::applyServerList(List<ServerPtr> servers)
{
    update(client::applyServerList, std::move(servers), m_compactLayout);
}

void AppStore::removeServer(const QString& serverId)
{
    update(client::removeServer, serverId);
}

void AppStore::removeChannel(const QString& serverId, const QString& channelId)
{
    update(client::removeChannel, serverId, channelId);
}

void AppStore::setSendWsMessage(SendWsMessage send)
{
    AppState next = m_state;
    // Each installed sender gets a new pointer, and states compare pointers by identity, so
    // installing one always counts as a change. Clearing a sender that is already null changes
    // nothing and emits nothing.
    next.sendWsMessage = send ? std::make_shared<const SendWsMessage>(std::move(send)) : nullptr;
    apply(std::move(next));
}

bool AppStore::sendWsMessage(const QJsonObject& message) const
{
    return m_state.sendWsMessage && (*m_state.sendWsMessage)(message);
}

} // namespace vemra::client
