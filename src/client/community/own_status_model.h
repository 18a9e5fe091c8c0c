#pragma once

// The signed-in user's own presence for QML (the user panel and its status menu): the stored
// status, activity and custom status, the line shown under the own name, and the two actions the
// menu offers. Set `client` from QML (`client: Client`).

#include "community/community_actions.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class OwnStatusModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::CommunityActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString activity READ activity NOTIFY changed)
    Q_PROPERTY(QString customStatus READ customStatus NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
public:
    explicit OwnStatusModel(QObject* parent = nullptr);

    CommunityActions* actions() const { return m_actions; }
    void setActions(CommunityActions* actions);

    QString status() const;
    QString activity() const;
    QString customStatus() const;
    QString line() const;

    // "online", "dnd" or "offline".
    Q_INVOKABLE void setStatus(const QString& status);
    Q_INVOKABLE void setCustomStatus(const QString& text);

Q_SIGNALS:
    void actionsChanged();
    void changed();

private:
    QPointer<CommunityActions> m_actions;
    QMetaObject::Connection m_storeConnection;
};

} // namespace vemra::client
