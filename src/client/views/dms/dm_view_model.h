#pragma once

// The DM view's header: who the partner of the open DM room is (asked from the service for every
// room the view shows; a late answer for an earlier room is dropped), whether the room is muted,
// and the call button's state from the store. The chat below marks the room read itself.
//
// Set `client` from QML (`client: Client`), or attach() a store, the message actions and a
// profile fetcher directly.

#include "frame/client_root.h"
#include "net/api_client.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vemra::client::dms {

class DmViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY roomIdChanged)
    Q_PROPERTY(QString partnerId READ partnerId NOTIFY partnerChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY partnerChanged)
    Q_PROPERTY(bool hasPartner READ hasPartner NOTIFY partnerChanged)
    Q_PROPERTY(QString name READ name NOTIFY partnerChanged)
    Q_PROPERTY(QString avatar READ avatar NOTIFY partnerChanged)
    Q_PROPERTY(QString avatarFrame READ avatarFrame NOTIFY partnerChanged)
    Q_PROPERTY(QString badge READ badge NOTIFY partnerChanged)
    Q_PROPERTY(bool showCallButton READ showCallButton NOTIFY callStateChanged)
    Q_PROPERTY(bool inCall READ inCall NOTIFY callStateChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
public:
    using Fetch = std::function<QCoro::Task<net::ApiResult>(QString userId)>;

    explicit DmViewModel(QObject* parent = nullptr);
    ~DmViewModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);
    void attach(AppStore* store, MessageActions* actions, Fetch fetch);

    QString roomId() const { return m_roomId; }
    void setRoomId(const QString& roomId);

    QString partnerId() const { return m_partnerId; }
    bool loading() const { return m_loading; }
    bool hasPartner() const { return m_hasPartner; }
    QString name() const { return m_name; }
    QString avatar() const { return m_avatar; }
    QString avatarFrame() const { return m_avatarFrame; }
    QString badge() const { return m_badge; }
    bool showCallButton() const { return m_showCallButton; }
    bool inCall() const { return m_inCall; }
    bool muted() const { return m_muted; }

    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void toggleMuted();
    // Asks for a call in this room; the call session answers callRequested once it exists.
    Q_INVOKABLE void startCall();

Q_SIGNALS:
    void clientChanged();
    void roomIdChanged();
    void partnerChanged();
    void callStateChanged();
    void mutedChanged();
    void callRequested(const QString& roomId);

private:
    void reload();
    QCoro::Task<void> fetchPartner(quint64 generation, QString userId);
    void refreshCallState(const AppState& state);
    void refreshMuted(const AppState& state);

    QPointer<ClientRoot> m_client;
    QPointer<AppStore> m_store;
    QPointer<MessageActions> m_actions;
    QMetaObject::Connection m_connection;
    Fetch m_fetch;
    QString m_roomId;
    quint64 m_generation = 0;
    QString m_partnerId;
    bool m_loading = false;
    bool m_hasPartner = false;
    QString m_name;
    QString m_avatar;
    QString m_avatarFrame;
    QString m_badge;
    bool m_showCallButton = true;
    bool m_inCall = false;
    bool m_muted = false;
};

} // namespace vemra::client::dms
