/*
 * Exposes the stored presence fields to QML as bindable properties. Reads go straight to the store
 * behind the actions object, so the model keeps no copy that could go stale; a store change that
 * touches a field shown here is turned into the one `changed` signal. Writes are handed to the
 * actions object and are dropped while none is set.
 */
#include "community/own_status_model.h"

#include "community/community_actions.h"
#include "community/own_presence.h"
#include "i18n/translate.h"
#include "state/app_store.h"

namespace vemra::client {

OwnStatusModel::OwnStatusModel(QObject* parent)
    : QObject(parent)
{ }

void OwnStatusModel::setActions(CommunityActions* actions)
{
    if (m_actions == actions)
        return;
    // The old store must be let go before the pointer moves on, or its changes would still raise
    // `changed` here.
    QObject::disconnect(m_storeConnection);
    m_actions = actions;
    if (actions) {
        m_storeConnection
            = connect(actions->store(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
                  // The language counts too, because line() is translated with it. Other store
                  // changes raise no signal, which spares the bindings a re-read.
                  if (old.myStatus != now.myStatus || old.myActivity != now.myActivity
                      || old.myCustomStatus != now.myCustomStatus || old.language != now.language)
                      Q_EMIT changed();
              });
    }
    Q_EMIT actionsChanged();
    // The getters now read another store or their defaults, so bindings must re-read even though
    // no store change took place.
    Q_EMIT changed();
}

QString OwnStatusModel::status() const
{
    // The QPointer turns null when the actions object is destroyed, so the defaults also cover
    // that case.
    return m_actions ? m_actions->store()->state().myStatus : QStringLiteral("online");
}

QString OwnStatusModel::activity() const
{
    return m_actions ? m_actions->store()->state().myActivity : QString();
}

QString OwnStatusModel::customStatus() const
{
    return m_actions ? m_actions->store()->state().myCustomStatus : QString();
}

QString OwnStatusModel::line() const
{
    const QString language
        = m_actions ? i18n::normalizedLanguage(m_actions->store()->state().language) : QStringLiteral("ru");
    return ownStatusLine(language, status(), activity(), customStatus());
}

void OwnStatusModel::setStatus(const QString& status)
{
    if (m_actions)
        m_actions->setMyStatus(status);
}

void OwnStatusModel::setCustomStatus(const QString& text)
{
    if (m_actions)
        m_actions->setMyCustomStatus(text);
}

} // namespace vemra::client
