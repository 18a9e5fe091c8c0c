#pragma once

// The channel sidebar's data for the active server: the header (name, badge mark, banner), what
// the user's role allows (managing channels), and the channels in three lists: text, voice and
// forum, each in the server's channel order, with lock marks, unread badges and the highlight of
// the active room.
//
// Set `client` from QML (`client: Client`), or attach() a store directly.

#include "common/keyed_list_model.h"
#include "frame/client_root.h"

#include <QPointer>

namespace vemra::client::layout {

// One section's channels.
class ChannelListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ChannelSidebarModel")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        TypeRole,
        LockedRole, // text and forum: cannot write; voice: cannot speak
        UnreadRole,
        BadgeTextRole, // empty when nothing is shown
        ActiveRole,
        PeopleRole, // voice: who is in the channel, each {id, name, avatar, frame}
    };
    Q_ENUM(Role)

    struct Row {
        QString id;
        QString name;
        QString type;
        bool locked = false;
        int unread = 0;
        QString badgeText;
        bool active = false;
        QVariantList people;
    };

    using KeyedListModel::KeyedListModel;

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    static QVariant roleData(const Row& row, int role);
    std::vector<Row> m_rows;
};

class ChannelSidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    // The server shown instead of the active one (the compact server page); empty: the active one.
    Q_PROPERTY(QString pageServerId READ pageServerId WRITE setPageServerId NOTIFY pageServerIdChanged)
    Q_PROPERTY(bool hasServer READ hasServer NOTIFY headerChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY headerChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY headerChanged)
    Q_PROPERTY(QString serverBadge READ serverBadge NOTIFY headerChanged)
    Q_PROPERTY(QString banner READ banner NOTIFY headerChanged)
    Q_PROPERTY(bool managesChannels READ managesChannels NOTIFY headerChanged)
    // The user's base role in the server: "owner", "moderator" or "member" (or the service's own).
    Q_PROPERTY(QString baseRole READ baseRole NOTIFY headerChanged)
    Q_PROPERTY(bool showForums READ showForums NOTIFY headerChanged)
    Q_PROPERTY(vemra::client::layout::ChannelListModel* textChannels READ textChannels CONSTANT)
    Q_PROPERTY(vemra::client::layout::ChannelListModel* voiceChannels READ voiceChannels CONSTANT)
    Q_PROPERTY(vemra::client::layout::ChannelListModel* forumChannels READ forumChannels CONSTANT)
public:
    explicit ChannelSidebarModel(QObject* parent = nullptr);
    ~ChannelSidebarModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);
    void attach(AppStore* store);
    QString pageServerId() const { return m_pageServerId; }
    void setPageServerId(const QString& serverId);

    bool hasServer() const { return !m_header.serverId.isEmpty(); }
    QString serverId() const { return m_header.serverId; }
    QString serverName() const { return m_header.name; }
    QString serverBadge() const { return m_header.badge; }
    QString banner() const { return m_header.banner; }
    bool managesChannels() const { return m_header.manages; }
    QString baseRole() const { return m_header.baseRole; }
    bool showForums() const { return m_header.showForums; }
    ChannelListModel* textChannels() const { return m_text; }
    ChannelListModel* voiceChannels() const { return m_voice; }
    ChannelListModel* forumChannels() const { return m_forum; }

Q_SIGNALS:
    void clientChanged();
    void pageServerIdChanged();
    void headerChanged();

private:
    struct Header {
        QString serverId;
        QString name;
        QString badge;
        QString banner;
        bool manages = false;
        QString baseRole;
        bool showForums = false;
        bool operator==(const Header&) const = default;
    };
    void refresh(const AppState& state);

    QPointer<ClientRoot> m_client;
    QPointer<AppStore> m_store;
    QMetaObject::Connection m_connection;
    QString m_pageServerId;
    Header m_header;
    ChannelListModel* m_text;
    ChannelListModel* m_voice;
    ChannelListModel* m_forum;
};

} // namespace vemra::client::layout
