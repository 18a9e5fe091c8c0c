#pragma once

// StoreBinding: the QML-facing face of the store. Views bind to its properties; each property's
// change signal fires only when that slice of the state changed, so an action that changes nothing
// re-evaluates no binding. Actions called from QML go straight to the store's named actions.
// Lists of records are exposed as list models by their views' own models, not here.

#include "state/app_store.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace vemra::client {

class StoreBinding : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY currentUserChanged)
    Q_PROPERTY(QVariantMap currentUser READ currentUser NOTIFY currentUserChanged)
    Q_PROPERTY(QString activeServerId READ activeServerId NOTIFY activeServerIdChanged)
    Q_PROPERTY(QString activeRoom READ activeRoom NOTIFY activeRoomChanged)
    Q_PROPERTY(QString viewProfileId READ viewProfileId NOTIFY viewProfileIdChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString myStatus READ myStatus NOTIFY myStatusChanged)
    Q_PROPERTY(bool micMuted READ micMuted NOTIFY micMutedChanged)
    Q_PROPERTY(bool deafened READ deafened NOTIFY deafenedChanged)
    Q_PROPERTY(bool soundEnabled READ soundEnabled NOTIFY soundEnabledChanged)
    Q_PROPERTY(QVariantList toasts READ toasts NOTIFY toastsChanged)
public:
    explicit StoreBinding(AppStore* store, QObject* parent = nullptr);

    bool signedIn() const { return m_store->state().currentUser != nullptr; }
    QVariantMap currentUser() const;
    QString activeServerId() const { return m_store->state().activeServerId; }
    QString activeRoom() const { return m_store->state().activeRoom; }
    QString viewProfileId() const { return m_store->state().viewProfileId; }
    QString language() const { return m_store->state().language; }
    QString myStatus() const { return m_store->state().myStatus; }
    bool micMuted() const { return m_store->state().micMuted; }
    bool deafened() const { return m_store->state().deafened; }
    bool soundEnabled() const { return m_store->state().soundEnabled; }
    QVariantList toasts() const;

    Q_INVOKABLE void setActiveServer(const QString& serverId) { m_store->setActiveServer(serverId); }
    Q_INVOKABLE void setActiveRoom(const QString& roomId) { m_store->setActiveRoom(roomId); }
    Q_INVOKABLE void openChannel(const QString& roomId) { m_store->openChannel(roomId); }
    Q_INVOKABLE void openDM(const QString& dmRoomId) { m_store->openDM(dmRoomId); }
    Q_INVOKABLE void setViewProfileId(const QString& userId) { m_store->setViewProfileId(userId); }
    Q_INVOKABLE void pushToast(const QString& text, const QString& type = QStringLiteral("info"))
    {
        m_store->pushToast(text, type);
    }
    Q_INVOKABLE void dismissToast(double toastId) { m_store->dismissToast(toastId); }

Q_SIGNALS:
    void currentUserChanged();
    void activeServerIdChanged();
    void activeRoomChanged();
    void viewProfileIdChanged();
    void languageChanged();
    void myStatusChanged();
    void micMutedChanged();
    void deafenedChanged();
    void soundEnabledChanged();
    void toastsChanged();

private:
    void onChanged(const AppState& old, const AppState& now);

    AppStore* m_store;
};

} // namespace vemra::client
