#pragma once

// The signed-in user's own presence for QML (the user panel and its status menu): the stored
// status, activity and custom status, the line shown under the own name, and the two actions the
// menu offers. Set `client` from QML (`client: Client`).

#include "frame/client_root.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class OwnStatusModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString activity READ activity NOTIFY changed)
    Q_PROPERTY(QString customStatus READ customStatus NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
public:
    explicit OwnStatusModel(QObject* parent = nullptr);

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);

    QString status() const;
    QString activity() const;
    QString customStatus() const;
    QString line() const;

    // "online", "dnd" or "offline".
    Q_INVOKABLE void setStatus(const QString& status);
    Q_INVOKABLE void setCustomStatus(const QString& text);

Q_SIGNALS:
    void clientChanged();
    void changed();

private:
    QPointer<ClientRoot> m_client;
    QMetaObject::Connection m_storeConnection;
    QMetaObject::Connection m_languageConnection;
};

} // namespace vemra::client
