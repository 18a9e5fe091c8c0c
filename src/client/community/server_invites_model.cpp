/*
 * Mirrors the store's server invitations as a list for QML and answers them one at a time. Store
 * changes reach follow(), which rebuilds the entries and signals only if they differ. accept() and
 * decline() both mark the entry in m_handling and start run(), which clears the mark once the
 * answer is in; until then further calls are ignored.
 */
#include "community/server_invites_model.h"

#include "state/app_store.h"
#include "state/detach.h"
#include "state/slice_watch.h"

namespace vemra::client {

ServerInvitesModel::ServerInvitesModel(QObject* parent)
    : QObject(parent)
{ }

void ServerInvitesModel::setActions(ServerActions* actions)
{
    if (m_actions == actions)
        return;
    // The old watch must go first, or the former store would keep replacing the entries. The
    // follow() call below fills the list at once, without waiting for the next change.
    QObject::disconnect(m_connection);
    m_actions = actions;
    if (actions) {
        m_connection = watchSlice(
            actions->store(), this, [](const AppState& s) { return s.serverInvites; },
            [this, store = actions->store()](const auto&) { follow(store->state()); });
    }
    follow(actions ? actions->store()->state() : AppState {});
    Q_EMIT actionsChanged();
}

QVariantList ServerInvitesModel::entriesOf(const AppState& state)
{
    QVariantList out;
    for (const QJsonObject& invite : *state.serverInvites) {
        // Missing or mistyped JSON values read as empty strings, and a missing "server" object as
        // an empty one, so an incomplete invitation still gets an entry.
        const QJsonObject server = invite.value(QLatin1String("server")).toObject();
        out.append(QVariantMap {
            { QStringLiteral("invitationId"), invite.value(QLatin1String("id")).toString() },
            { QStringLiteral("fromName"), invite.value(QLatin1String("from_name")).toString() },
            { QStringLiteral("fromAvatar"), invite.value(QLatin1String("from_avatar")).toString() },
            { QStringLiteral("serverName"), server.value(QLatin1String("name")).toString() },
            { QStringLiteral("serverIcon"), server.value(QLatin1String("icon")).toString() },
        });
    }
    return out;
}

void ServerInvitesModel::follow(const AppState& state)
{
    QVariantList next = entriesOf(state);
    // Compares what is shown, so a change in other fields of an invitation doesn't make the view
    // rebuild.
    if (next == m_invites)
        return;
    m_invites = std::move(next);
    Q_EMIT invitesChanged();
}

void ServerInvitesModel::setHandling(const QString& id)
{
    if (m_handling == id)
        return;
    m_handling = id;
    Q_EMIT handlingChanged();
}

void ServerInvitesModel::refresh()
{
    if (m_actions)
        detach(m_actions->community()->refreshServerInvites());
}

void ServerInvitesModel::accept(const QString& invitationId)
{
    if (!m_actions || !m_handling.isEmpty())
        return;
    // Marked before run() starts, because run() clears the mark when it ends, and it could end
    // without suspending.
    setHandling(invitationId);
    detach(run(invitationId, true));
}

void ServerInvitesModel::decline(const QString& invitationId)
{
    if (!m_actions || !m_handling.isEmpty())
        return;
    setHandling(invitationId);
    detach(run(invitationId, false));
}

// The id is taken by value: a reference parameter could dangle once the coroutine suspends and the
// caller returns.
QCoro::Task<void> ServerInvitesModel::run(QString invitationId, bool accept)
{
    QPointer<ServerInvitesModel> self(this);
    QPointer<ServerActions> actions(m_actions);
    bool joined = false;
    if (accept) {
        QJsonObject invitation;
        for (const QJsonObject& entry : *actions->store()->state().serverInvites) {
            if (entry.value(QLatin1String("id")).toString() == invitationId)
                invitation = entry;
        }
        joined = static_cast<bool>(co_await actions->acceptServerInvite(invitation));
    } else {
        co_await actions->declineServerInvite(invitationId);
    }
    // The model may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    setHandling(QString());
    if (joined)
        Q_EMIT accepted();
}

} // namespace vemra::client
