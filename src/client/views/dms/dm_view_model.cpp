/*
 * Keeps the state behind a DM room's header in step with the room id, the store and the partner's
 * profile. setClient() wires everything through attach(), and from then on the store's changed
 * signal and setRoomId() drive the refresh methods and reload(). reload() clears the partner and
 * starts fetchPartner(), which fills the fields in later. m_generation ties each answer to the
 * reload that asked for it.
 */
#include "views/dms/dm_view_model.h"

#include "messages/message_actions.h"
#include "net/api.h"
#include "state/app_store.h"

#include <QLoggingCategory>

namespace vemra::client::dms {

Q_LOGGING_CATEGORY(lcDmView, "vemra.client.dms")

DmViewModel::DmViewModel(QObject* parent)
    : QObject(parent)
{ }

DmViewModel::~DmViewModel() = default;

void DmViewModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    m_client = client;
    Fetch fetch;
    if (client) {
        // The fetcher holds a plain pointer into the client, so it may only be called while that
        // client lives.
        net::Api* api = &client->api();
        fetch = [api](QString userId) { return api->getUser(userId); };
    }
    attach(client ? client->store() : nullptr, client ? client->messages() : nullptr, std::move(fetch));
    Q_EMIT clientChanged();
}

void DmViewModel::attach(AppStore* store, MessageActions* actions, Fetch fetch)
{
    // Without this, a store that was replaced would go on updating the header.
    QObject::disconnect(m_connection);
    m_store = store;
    m_actions = actions;
    m_fetch = std::move(fetch);
    if (store) {
        m_connection = connect(store, &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
            if (old.showCallButton != now.showCallButton || old.activeCallDm != now.activeCallDm)
                refreshCallState(now);
            if (old.mutedRooms != now.mutedRooms)
                refreshMuted(now);
            // Only the ids are compared: an edit to the user's own profile leaves the partner as
            // it is, while a login, logout or account switch reloads it.
            const QString oldMe = old.currentUser ? old.currentUser->id : QString();
            const QString newMe = now.currentUser ? now.currentUser->id : QString();
            if (oldMe != newMe)
                reload();
        });
        refreshCallState(store->state());
    }
    refreshMuted(store ? store->state() : AppState {});
    reload();
}

void DmViewModel::setRoomId(const QString& roomId)
{
    if (m_roomId == roomId)
        return;
    // Must be set before the refreshes below, which all read m_roomId.
    m_roomId = roomId;
    Q_EMIT roomIdChanged();
    if (m_store)
        refreshCallState(m_store->state());
    refreshMuted(m_store ? m_store->state() : AppState {});
    reload();
}

void DmViewModel::refreshCallState(const AppState& state)
{
    const bool show = state.showCallButton;
    // The empty check keeps "no room" from matching an empty activeCallDm and counting as a call.
    const bool inCall = !m_roomId.isEmpty() && state.activeCallDm == m_roomId;
    if (show == m_showCallButton && inCall == m_inCall)
        return;
    m_showCallButton = show;
    m_inCall = inCall;
    Q_EMIT callStateChanged();
}

void DmViewModel::refreshMuted(const AppState& state)
{
    const bool muted = !m_roomId.isEmpty() && state.mutedRooms->value(m_roomId, false);
    if (muted == m_muted)
        return;
    m_muted = muted;
    Q_EMIT mutedChanged();
}

void DmViewModel::reload()
{
    // The profile belongs to one room: a new room (or a late answer for an old one) starts over.
    ++m_generation;
    const AppState state = m_store ? m_store->state() : AppState {};
    const QString me = state.currentUser ? state.currentUser->id : QString();
    // The partner is derived from the room id and the user's own id, so there is none until a user
    // is known.
    m_partnerId = me.isEmpty() ? QString() : dmPartnerId(m_roomId, me);
    m_hasPartner = false;
    m_name.clear();
    m_avatar.clear();
    m_avatarFrame.clear();
    m_badge.clear();
    m_loading = !m_partnerId.isEmpty() && bool(m_fetch);
    // Announces the cleared fields first, so the view does not show the previous partner while the
    // request runs.
    Q_EMIT partnerChanged();
    if (m_loading)
        fetchPartner(m_generation, m_partnerId);
}

QCoro::Task<void> DmViewModel::fetchPartner(quint64 generation, QString userId)
{
    // The object can be destroyed during the await, so `self` has to be tested before any member
    // is read. If the room changes while generation 3 waits, m_generation becomes 4 and the old
    // answer leaves m_loading to the newer request.
    QPointer<DmViewModel> self(this);
    // A local copy keeps the callable alive across the await even if attach() replaces m_fetch.
    Fetch fetch = m_fetch;
    const net::ApiResult result = co_await fetch(userId);
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (result.ok()) {
        const QJsonObject user = result.object().value(QLatin1String("user")).toObject();
        const QString nickname = user.value(QLatin1String("nickname")).toString();
        m_name = nickname.isEmpty() ? QStringLiteral("Unknown") : nickname;
        m_avatar = user.value(QLatin1String("avatar")).toString();
        m_avatarFrame = user.value(QLatin1String("avatarFrame")).toString();
        m_badge = user.value(QLatin1String("badge")).toString();
        m_hasPartner = true;
    } else {
        // m_partnerId stays set after a failure, so openProfile() still works, while startCall()
        // is held back by m_hasPartner.
        qCInfo(lcDmView) << "partner profile not loaded:" << result.error().message;
    }
    Q_EMIT partnerChanged();
}

void DmViewModel::openProfile()
{
    if (m_store && !m_partnerId.isEmpty())
        m_store->setViewProfileId(m_partnerId);
}

void DmViewModel::toggleMuted()
{
    // m_muted is not changed here; it follows once the store reports new mutedRooms.
    if (m_actions && !m_roomId.isEmpty())
        m_actions->toggleRoomMuted(m_roomId);
}

void DmViewModel::startCall()
{
    // Nothing to start while this room's call runs or calls are hidden.
    if (m_roomId.isEmpty() || !m_showCallButton || m_inCall || !m_hasPartner)
        return;
    Q_EMIT callRequested(m_roomId);
}

} // namespace vemra::client::dms
