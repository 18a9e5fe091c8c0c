#pragma once

// The home view's DM list as rows for QML, following the store: every change that touches the
// list turns into row inserts, moves, removals and per-role changes, never a reset, so the
// delegates (and an open context menu) survive incoming messages and presence changes.
//
// Set `client` from QML (`client: Client`), or attach() a store and message actions directly.

#include "common/keyed_list_model.h"
#include "frame/client_root.h"

#include <QPointer>
#include <functional>

namespace vemra::client::dms {

class DmListModel : public layout::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        RoomIdRole,
        NameRole,
        AvatarRole,
        AvatarFrameRole,
        BadgeRole,
        IsFriendRole,
        PresenceRole, // "online", "dnd", "offline" or "unknown" (no dot)
        StatusLineRole,
        UnreadRole, // 0 for the active room
        UnreadTextRole, // empty when no badge is shown
        ActiveRole,
    };
    Q_ENUM(Role)

    struct Row {
        QString id;
        QString roomId;
        QString name;
        QString avatar;
        QString avatarFrame;
        QString badge;
        bool isFriend = false;
        QString presence;
        QString statusLine;
        int unread = 0;
        QString unreadText;
        bool active = false;
    };

    explicit DmListModel(QObject* parent = nullptr);
    ~DmListModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);
    void attach(AppStore* store, MessageActions* actions);
    // The clock of the last-seen texts; the message actions' clock by default.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static std::vector<Row> rowsFor(const AppState& state, qint64 nowMs);

    // Opens the conversation with the partner of `row`.
    Q_INVOKABLE void open(int row);
    // "Скрыть чат": drops the partner from the recent conversations (a friend stays listed).
    Q_INVOKABLE void hide(int row);

Q_SIGNALS:
    void clientChanged();

private:
    void refresh(const AppState& state);
    static QVariant roleData(const Row& row, int role);

    QPointer<ClientRoot> m_client;
    QPointer<AppStore> m_store;
    QPointer<MessageActions> m_actions;
    QMetaObject::Connection m_connection;
    std::function<qint64()> m_now;
    std::vector<Row> m_rows;
};

} // namespace vemra::client::dms
