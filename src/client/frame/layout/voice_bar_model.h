#pragma once

// The voice status bar's data: whether a voice room is joined, and what names it: for a server's
// voice channel the channel and the server, for a call the other party (from the friends or the
// recent conversations). The microphone and deafen states for the bar's buttons.
//
// Set `client` from QML (`client: Client`), or attach() a store directly.

#include "frame/client_root.h"

#include <QMetaObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vemra::client::layout {

class VoiceBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool isCall READ isCall NOTIFY changed)
    Q_PROPERTY(QString roomId READ roomId NOTIFY changed)
    Q_PROPERTY(QString channelName READ channelName NOTIFY changed) // empty: unknown
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed) // empty: unknown
    Q_PROPERTY(QString partnerName READ partnerName NOTIFY changed) // empty: unknown
    Q_PROPERTY(QString partnerAvatar READ partnerAvatar NOTIFY changed)
    Q_PROPERTY(QString partnerFrame READ partnerFrame NOTIFY changed)
    Q_PROPERTY(bool micMuted READ micMuted NOTIFY changed)
    Q_PROPERTY(bool deafened READ deafened NOTIFY changed)
public:
    explicit VoiceBarModel(QObject* parent = nullptr);
    ~VoiceBarModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);
    void attach(AppStore* store);

    bool active() const { return !m_view.roomId.isEmpty(); }
    bool isCall() const { return m_view.isCall; }
    QString roomId() const { return m_view.roomId; }
    QString channelName() const { return m_view.channelName; }
    QString serverName() const { return m_view.serverName; }
    QString partnerName() const { return m_view.partnerName; }
    QString partnerAvatar() const { return m_view.partnerAvatar; }
    QString partnerFrame() const { return m_view.partnerFrame; }
    bool micMuted() const { return m_view.micMuted; }
    bool deafened() const { return m_view.deafened; }

    // Opens the room the bar names: the voice channel, or the call's conversation.
    Q_INVOKABLE void openRoom();

Q_SIGNALS:
    void clientChanged();
    void changed();

private:
    struct View {
        QString roomId;
        QString serverId;
        bool isCall = false;
        QString channelName;
        QString serverName;
        QString partnerName;
        QString partnerAvatar;
        QString partnerFrame;
        bool micMuted = false;
        bool deafened = false;
        bool operator==(const View&) const = default;
    };
    void refresh(const AppState& state);

    QPointer<ClientRoot> m_client;
    QPointer<AppStore> m_store;
    QMetaObject::Connection m_connection;
    View m_view;
};

} // namespace vemra::client::layout
