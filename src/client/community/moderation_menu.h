#pragma once

// ModerationMenu: the moderation part of the user menu on a person in a server — which groups it
// offers (time-out, move to a voice channel, ban, role check boxes) by the menu permission of
// permissions.h, and the actions behind them with their success toasts. Time-out, move and ban
// share one busy flag: while one runs the others are ignored. Nothing is offered on oneself, on
// the owner, or outside a server.
//
// Set `actions` from QML (`actions: Client.moderation`).

#include "community/moderation_actions.h"

#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class ModerationMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ModerationActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Moves on whenever what groups() reads changed in the store (bind to it to re-read).
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    explicit ModerationMenu(QObject* parent = nullptr);

    ModerationActions* actions() const { return m_actions; }
    void setActions(ModerationActions* actions);
    bool busy() const { return m_busy; }
    int revision() const { return m_revision; }

    // What the menu offers on `userId` (whose base role on the server is `personRole`, looked up in
    // the member list when empty):
    // { timeout: bool, ban: bool, move: [{ channelId, name }] (empty: no move group),
    //   roles: [{ id, name, color, checked }] (empty: no role group), appearance: bool (the user's
    //   own entry "Ник и цвет на сервере") }.
    Q_INVOKABLE QVariantMap groups(const QString& serverId, const QString& userId, const QString& personRole) const;

    Q_INVOKABLE void timeout(const QString& serverId, const QString& userId, const QString& name, int minutes);
    Q_INVOKABLE void ban(const QString& serverId, const QString& userId, const QString& name, int hours);
    // An empty channel disconnects the person from voice.
    Q_INVOKABLE void move(
        const QString& serverId, const QString& userId, const QString& name, const QString& channelId);
    // Drag and drop onto a voice channel: its own toast.
    Q_INVOKABLE void dropOnChannel(
        const QString& serverId, const QString& userId, const QString& name, const QString& channelId);
    // Adds the role when the person lacks it, else takes it away.
    Q_INVOKABLE void toggleRole(const QString& serverId, const QString& userId, const QString& roleId);

    // The user's own look on the server: { nick, color, serverName, myName }.
    Q_INVOKABLE QVariantMap myAppearance(const QString& serverId) const;
    // The colours offered for a nick.
    Q_INVOKABLE QStringList nickColors() const;
    // Sends the user's server nick (trimmed, cut to 32; empty clears) or colour (empty resets);
    // `appearanceSaved` follows a success, `appearanceEnded` every attempt. A nick while one is
    // on its way is ignored.
    Q_INVOKABLE void saveNick(const QString& serverId, const QString& nick);
    Q_INVOKABLE void saveColor(const QString& serverId, const QString& color);

Q_SIGNALS:
    void appearanceSaved();
    void appearanceEnded();
    void actionsChanged();
    void busyChanged();
    void revisionChanged();

private:
    QCoro::Task<void> runBusy(QCoro::Task<bool> action, QString success);
    QCoro::Task<void> runAppearance(QCoro::Task<bool> action, bool nick);
    QString tr(const QString& russian) const;
    void setBusy(bool busy);

    QPointer<ModerationActions> m_actions;
    bool m_busy = false;
    bool m_savingNick = false;
    int m_revision = 0;
    QMetaObject::Connection m_watch;
};

} // namespace vemra::client
