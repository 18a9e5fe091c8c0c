#pragma once

// The server rail's places in rail order: a row per shown folder (its head while open, its one tile
// while collapsed: the first server's icon and a count) and a row per shown server, with what each
// tile shows: the icon, the badge mark, the unread badge, the active bar, the voice dot and the
// tooltip. Also the
// rail's own buttons' state: home highlighted while no server is active, the invitations badge.
//
// Set `client` from QML (`client: Client`), or attach() a store directly.

#include "common/keyed_list_model.h"
#include "frame/client_root.h"

#include <QPointer>

namespace vemra::client::layout {

class ServerRailModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(bool homeActive READ homeActive NOTIFY homeActiveChanged)
    Q_PROPERTY(int invitationCount READ invitationCount NOTIFY invitationsChanged)
    Q_PROPERTY(QString invitationBadge READ invitationBadge NOTIFY invitationsChanged)
    // Unread DMs and friend requests on the home button ("9+" above 9), empty for none.
    Q_PROPERTY(QString homeBadge READ homeBadge NOTIFY homeBadgeChanged)
    // Every folder, shown or not, in order: [{ folderId, name }], for the "move to folder" menu.
    Q_PROPERTY(QVariantList folders READ folders NOTIFY foldersChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        IconRole,
        BadgeRole, // the server's badge mark: empty, "partner" or another non-empty value
        UnreadRole,
        UnreadTextRole, // empty when nothing is shown
        ActiveRole,
        VoiceActiveRole,
        TooltipRole,
        IsFolderRole,
        FolderIdRole, // a folder row's own id, or the folder holding a server; empty for none
        CollapsedRole,
        CountRole, // a folder's shown servers
        TileNameRole, // the name whose letters a tile without a picture shows (a folder: its first server's)
        ChannelCountRole, // a server's channels, for the compact server list
        CompactUnreadTextRole, // the compact list's badge: the server's non-voice channels, empty for none
    };
    Q_ENUM(Role)

    struct Row {
        QString id;
        QString name;
        QString icon;
        QString badge;
        int unread = 0;
        QString unreadText;
        bool active = false;
        bool voiceActive = false;
        QString tooltip;
        bool isFolder = false;
        QString folderId;
        bool collapsed = false;
        int count = 0;
        QString tileName;
        int channelCount = 0;
        QString compactUnreadText;
    };

    explicit ServerRailModel(QObject* parent = nullptr);
    ~ServerRailModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);
    void attach(AppStore* store);

    bool homeActive() const { return m_homeActive; }
    int invitationCount() const { return m_invitationCount; }
    QString invitationBadge() const;
    QString homeBadge() const { return m_homeBadge; }
    // What the home button counts: unread messages of the DM rooms (the open one left out) and
    // friend requests.
    static int homeCount(const AppState& state);
    QVariantList folders() const { return m_folders; }

    // A server's notifications: whether they are off, and switching them.
    Q_INVOKABLE bool isMuted(const QString& serverId) const;
    Q_INVOKABLE void toggleMuted(const QString& serverId);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows a state gives, in rail order.
    static std::vector<Row> rowsFor(const AppState& state);

Q_SIGNALS:
    void clientChanged();
    void homeActiveChanged();
    void invitationsChanged();
    void homeBadgeChanged();
    void foldersChanged();

private:
    void refresh(const AppState& state);
    static QVariant roleData(const Row& row, int role);

    QPointer<ClientRoot> m_client;
    QPointer<AppStore> m_store;
    QMetaObject::Connection m_connection;
    std::vector<Row> m_rows;
    bool m_homeActive = true;
    QString m_homeBadge;
    int m_invitationCount = 0;
    QVariantList m_folders;
};

} // namespace vemra::client::layout
