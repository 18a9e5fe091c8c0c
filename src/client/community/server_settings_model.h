#pragma once

// ServerSettingsModel: the general tab of a server's settings. load() copies the server's record
// into the editable fields; save() is enabled when the trimmed name is not empty and something
// differs from the record, and calls renameServer with the trimmed name and description, the
// icon, the banner, the publicity and the pattern (`saved` tells the panel to close once asked).
// The background pattern editor works on `wallpaper` through the rules of community/wallpaper.h.
// A member who is not the owner only reads why nothing can be changed.
//
// Set `actions` from QML (`actions: Client.servers`) and call load(serverId).

#include "community/server_actions.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class ServerSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ServerActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY loaded)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY loaded)
    // "модератор" or "участник", for someone who is not the owner.
    Q_PROPERTY(QString myRoleName READ myRoleName NOTIFY loaded)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY fieldsChanged)
    Q_PROPERTY(QString icon MEMBER m_icon NOTIFY fieldsChanged)
    Q_PROPERTY(QString banner MEMBER m_banner NOTIFY fieldsChanged)
    Q_PROPERTY(QString description MEMBER m_description NOTIFY fieldsChanged)
    Q_PROPERTY(bool isPublic MEMBER m_isPublic NOTIFY fieldsChanged)
    Q_PROPERTY(QString wallpaper MEMBER m_wallpaper NOTIFY fieldsChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY fieldsChanged)
    // The editor: the set shown (⚡ 🎮 💜 while the pattern is empty), the presets
    // [{ name, shown, active }] and the palette.
    Q_PROPERTY(QStringList currentEmojis READ currentEmojis NOTIFY fieldsChanged)
    Q_PROPERTY(QVariantList presets READ presets NOTIFY fieldsChanged)
    Q_PROPERTY(QStringList palette READ palette CONSTANT)
public:
    static constexpr int descriptionLimit = 200;

    explicit ServerSettingsModel(QObject* parent = nullptr);

    ServerActions* actions() const { return m_actions; }
    void setActions(ServerActions* actions);
    QString serverId() const { return m_serverId; }
    bool isOwner() const;
    QString myRoleName() const;
    bool canSave() const;
    QStringList currentEmojis() const;
    QVariantList presets() const;
    QStringList palette() const;

    Q_INVOKABLE void load(const QString& serverId);
    Q_INVOKABLE void save();
    Q_INVOKABLE void toggleEmoji(const QString& emoji);
    Q_INVOKABLE void applyPreset(int index);
    Q_INVOKABLE void resetPattern();

Q_SIGNALS:
    void actionsChanged();
    void loaded();
    void fieldsChanged();
    void saved();

private:
    ServerPtr server() const;

    QPointer<ServerActions> m_actions;
    QString m_serverId;
    QString m_name;
    QString m_icon;
    QString m_banner;
    QString m_description;
    bool m_isPublic = false;
    QString m_wallpaper;
};

} // namespace vemra::client
