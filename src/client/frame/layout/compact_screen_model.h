#pragma once

// The compact screen's state read from the store: the tab bar's badges, the room that covers the
// screen (and its kind), whether a voice room is joined, and the counts the notifications page
// shows. start() puts the store in the compact layout and drops the selection the compact screen
// does not start with; the model's end puts the store back in the wide layout.
//
// Set `client` from QML (`client: Client`).

#include "frame/client_root.h"
#include "frame/layout/compact_rules.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vemra::client::layout {

class CompactScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QString channelsBadge READ channelsBadge NOTIFY badgesChanged)
    Q_PROPERTY(QString friendsBadge READ friendsBadge NOTIFY badgesChanged)
    Q_PROPERTY(QString notificationsBadge READ notificationsBadge NOTIFY badgesChanged)
    Q_PROPERTY(int requestCount READ requestCount NOTIFY badgesChanged)
    Q_PROPERTY(int invitationCount READ invitationCount NOTIFY badgesChanged)
    // The room overlay: its room id (empty while none shows) and kind ("dm", "text", "voice",
    // "forum", "post").
    Q_PROPERTY(QString overlayRoom READ overlayRoom NOTIFY overlayChanged)
    Q_PROPERTY(QString overlayKind READ overlayKind NOTIFY overlayChanged)
    Q_PROPERTY(bool voiceJoined READ voiceJoined NOTIFY voiceJoinedChanged)
public:
    explicit CompactScreenModel(QObject* parent = nullptr);
    ~CompactScreenModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);

    QString channelsBadge() const { return tabBadgeText(m_badges.channels); }
    QString friendsBadge() const { return tabBadgeText(m_badges.friends); }
    QString notificationsBadge() const { return tabBadgeText(m_badges.notifications); }
    int requestCount() const { return m_badges.friends; }
    int invitationCount() const { return m_badges.notifications - m_badges.friends; }
    QString overlayRoom() const { return m_overlay.roomId; }
    QString overlayKind() const { return contentKindName(m_overlay.kind); }
    bool voiceJoined() const { return m_voiceJoined; }

    Q_INVOKABLE void start();
    // The room overlay's back action.
    Q_INVOKABLE void closeRoom();
    // What the pages ask for when they open; failures leave the lists as they were.
    Q_INVOKABLE void refreshServers();
    Q_INVOKABLE void refreshServerMembers(const QString& serverId);
    Q_INVOKABLE void refreshFriends();
    Q_INVOKABLE void refreshServerInvites();
    // The compact server page's subtitle: "2 текстовых · 1 голосовых", with " · N форумов" when
    // there are forums, in the interface language.
    Q_INVOKABLE QString serverPageSubtitle(const QString& serverId) const;

Q_SIGNALS:
    void clientChanged();
    void badgesChanged();
    void overlayChanged();
    void voiceJoinedChanged();

private:
    void refresh(const AppState& state);

    QPointer<ClientRoot> m_client;
    QMetaObject::Connection m_connection;
    CompactBadges m_badges;
    ContentRoute m_overlay;
    bool m_voiceJoined = false;
    bool m_started = false;
};

} // namespace vemra::client::layout
