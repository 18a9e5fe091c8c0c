#pragma once

// Which view fills the content area, for QML: the kind ("friends", "dm", "text", "voice",
// "forum", "post", "choose-channel" or "none"), its room, and a key that changes whenever the
// view has to be made anew.
//
// Set `client` from QML (`client: Client`), or attach() a store directly.

#include "frame/client_root.h"
#include "frame/layout/layout_rules.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vemra::client::layout {

class ContentRouteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QString kind READ kind NOTIFY routeChanged)
    Q_PROPERTY(QString roomId READ roomId NOTIFY routeChanged)
    Q_PROPERTY(QString key READ key NOTIFY routeChanged)
public:
    using QObject::QObject;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);
    void attach(AppStore* store);

    QString kind() const { return contentKindName(m_route.kind); }
    QString roomId() const { return m_route.roomId; }
    QString key() const { return kind() + QLatin1Char('/') + m_route.roomId; }

Q_SIGNALS:
    void clientChanged();
    void routeChanged();

private:
    void refresh(const AppState& state);

    QPointer<ClientRoot> m_client;
    QPointer<AppStore> m_store;
    QMetaObject::Connection m_connection;
    ContentRoute m_route;
};

// The server icon tile's rule, for every view that draws a server's icon.
class ServerIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE bool isPicture(const QString& icon) const { return serverIconIsPicture(icon); }
    Q_INVOKABLE QString tileText(const QString& icon, const QString& serverName) const
    {
        return serverIconText(icon, serverName);
    }
};

} // namespace vemra::client::layout
