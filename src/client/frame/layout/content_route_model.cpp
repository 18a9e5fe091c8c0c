/*
 * Keeps the content area's route in step with the attached store. Setting a client attaches its
 * store; attaching computes the route at once, and later store changes recompute it when the
 * servers, the active server or the active room differ.
 */
#include "frame/layout/content_route_model.h"

#include "frame/client_root.h"
#include "state/app_store.h"

namespace vemra::client::layout {

void ContentRouteModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    m_client = client;
    attach(client ? client->store() : nullptr);
    Q_EMIT clientChanged();
}

void ContentRouteModel::attach(AppStore* store)
{
    QObject::disconnect(m_connection);
    m_store = store;
    if (store) {
        m_connection = connect(store, &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
            if (old.servers != now.servers || old.activeServerId != now.activeServerId
                || old.activeRoom != now.activeRoom)
                refresh(now);
        });
    }
    refresh(store ? store->state() : AppState {});
}

void ContentRouteModel::refresh(const AppState& state)
{
    const ContentRoute route = contentRoute(state);
    // An unchanged route emits nothing, so a server rename does not disturb the open view.
    if (route == m_route)
        return;
    m_route = route;
    Q_EMIT routeChanged();
}

} // namespace vemra::client::layout
