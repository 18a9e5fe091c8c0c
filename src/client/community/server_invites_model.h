#pragma once

// ServerInvitesModel: the inbox of server invitations. refresh() asks the service for the list;
// the entries follow the store. accept() and decline() handle one entry at a time (`handling`
// names it while its answer is on the way); a joined server opens and `accepted` tells the dialog
// to close. Failures are only logged: the entry stays for another try.
//
// Set `actions` from QML (`actions: Client.servers`).

#include "community/server_actions.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class ServerInvitesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ServerActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    // [{ invitationId, fromName, fromAvatar, serverName, serverIcon }], newest first as the service lists them.
    Q_PROPERTY(QVariantList invites READ invites NOTIFY invitesChanged)
    Q_PROPERTY(QString handling READ handling NOTIFY handlingChanged)
public:
    explicit ServerInvitesModel(QObject* parent = nullptr);

    ServerActions* actions() const { return m_actions; }
    void setActions(ServerActions* actions);
    QVariantList invites() const { return m_invites; }
    QString handling() const { return m_handling; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void accept(const QString& invitationId);
    Q_INVOKABLE void decline(const QString& invitationId);

    static QVariantList entriesOf(const AppState& state);

Q_SIGNALS:
    void actionsChanged();
    void invitesChanged();
    void handlingChanged();
    void accepted();

private:
    QCoro::Task<void> run(QString invitationId, bool accept);
    void follow(const AppState& state);
    void setHandling(const QString& id);

    QPointer<ServerActions> m_actions;
    QMetaObject::Connection m_connection;
    QVariantList m_invites;
    QString m_handling;
};

} // namespace vemra::client
