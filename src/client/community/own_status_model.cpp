#include "community/own_status_model.h"

#include "community/community_actions.h"
#include "community/own_presence.h"
#include "state/app_store.h"

namespace vemra::client {

OwnStatusModel::OwnStatusModel(QObject* parent)
    : QObject(parent)
{ }

void OwnStatusModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    QObject::disconnect(m_storeConnection);
    QObject::disconnect(m_languageConnection);
    m_client = client;
    if (client) {
        m_storeConnection
            = connect(client->store(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
                  if (old.myStatus != now.myStatus || old.myActivity != now.myActivity
                      || old.myCustomStatus != now.myCustomStatus)
                      Q_EMIT changed();
              });
        m_languageConnection
            = connect(client->translator(), &i18n::Translator::languageChanged, this, &OwnStatusModel::changed);
    }
    Q_EMIT clientChanged();
    Q_EMIT changed();
}

QString OwnStatusModel::status() const
{
    return m_client ? m_client->store()->state().myStatus : QStringLiteral("online");
}

QString OwnStatusModel::activity() const
{
    return m_client ? m_client->store()->state().myActivity : QString();
}

QString OwnStatusModel::customStatus() const
{
    return m_client ? m_client->store()->state().myCustomStatus : QString();
}

QString OwnStatusModel::line() const
{
    const QString language = m_client ? m_client->translator()->language() : QStringLiteral("ru");
    return ownStatusLine(language, status(), activity(), customStatus());
}

void OwnStatusModel::setStatus(const QString& status)
{
    if (m_client)
        m_client->community()->setMyStatus(status);
}

void OwnStatusModel::setCustomStatus(const QString& text)
{
    if (m_client)
        m_client->community()->setMyCustomStatus(text);
}

} // namespace vemra::client
