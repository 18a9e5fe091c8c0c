#pragma once

// ChannelSettingsModel: the "Настройки канала" dialog. load() copies the channel's name, roles,
// visibility, slow mode and (forums) description. save() runs three steps in order — the rename
// (the old name if the field is blank), the permissions, the slow mode — and stops at the first
// that fails (its own toast; the dialog stays); after all three the "Настройки канала сохранены"
// toast and `saved`. The role choices are the three ranks, then one per role of the server.
//
// Set `actions` from QML (`actions: Client.servers`) and call load(serverId, channelId).

#include "community/server_actions.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class ChannelSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ServerActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(QString channelType READ channelType NOTIFY loaded)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY fieldsChanged)
    Q_PROPERTY(QString description MEMBER m_description NOTIFY fieldsChanged)
    // The requirement that applies to the channel's type: who may write, or (voice) speak.
    Q_PROPERTY(QString mainRole MEMBER m_mainRole NOTIFY fieldsChanged)
    Q_PROPERTY(QString createPostsRole MEMBER m_createPostsRole NOTIFY fieldsChanged)
    Q_PROPERTY(int slowmode MEMBER m_slowmode NOTIFY fieldsChanged)
    Q_PROPERTY(QStringList allowedRoles READ allowedRoles NOTIFY fieldsChanged)
    // [{ value, label, description }]
    Q_PROPERTY(QVariantList roleChoices READ roleChoices NOTIFY loaded)
    // [{ roleId, name, color }]
    Q_PROPERTY(QVariantList serverRoles READ serverRoles NOTIFY loaded)
    // [{ seconds, label }]
    Q_PROPERTY(QVariantList slowmodeChoices READ slowmodeChoices CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit ChannelSettingsModel(QObject* parent = nullptr);

    ServerActions* actions() const { return m_actions; }
    void setActions(ServerActions* actions);
    QString channelType() const { return m_type; }
    QStringList allowedRoles() const { return m_allowedRoles; }
    QVariantList roleChoices() const;
    QVariantList serverRoles() const;
    QVariantList slowmodeChoices() const;
    bool busy() const { return m_busy; }

    Q_INVOKABLE void load(const QString& serverId, const QString& channelId);
    Q_INVOKABLE void toggleAllowedRole(const QString& roleId);
    Q_INVOKABLE void save();

    // The permissions step's fields for these settings.
    QJsonObject permissionFields() const;

Q_SIGNALS:
    void actionsChanged();
    void loaded();
    void fieldsChanged();
    void busyChanged();
    void saved();

private:
    QCoro::Task<void> run();
    void setBusy(bool busy);

    QPointer<ServerActions> m_actions;
    QString m_serverId;
    QString m_channelId;
    QString m_type;
    QString m_oldName;
    QString m_name;
    QString m_description;
    QString m_mainRole;
    QString m_createPostsRole;
    int m_slowmode = 0;
    QStringList m_allowedRoles;
    bool m_busy = false;
};

} // namespace vemra::client
