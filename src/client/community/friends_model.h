#pragma once

// The friend page for QML: the friend and request lists (rows follow the store), the friend
// filter, and the add-friend attempt with its outcome line. While the model is attached, `active`
// (the page is shown) and a user is signed in, the friend lists are refreshed at once and every
// 30 seconds; the timer stops when any of the three ends.
//
// Set `client` from QML (`client: Client`).

#include "common/keyed_list_model.h"
#include "community/community_actions.h"
#include "community/friends.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class FriendRowsModel : public layout::KeyedListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        AvatarRole,
        AvatarFrameRole,
        BadgeRole,
        PresenceRole,
        StatusLineRole
    };
    struct Row {
        QString id;
        QString name;
        QString avatar;
        QString avatarFrame;
        QString badge;
        QString presence;
        QString statusLine;
    };
    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<Row> rows);

private:
    static QVariant roleData(const Row& row, int role);
    std::vector<Row> m_rows;
};

class FriendsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::CommunityActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(vemra::client::FriendRowsModel* friends READ friends CONSTANT)
    Q_PROPERTY(vemra::client::FriendRowsModel* requests READ requests CONSTANT)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY activeChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(int friendCount READ friendCount NOTIFY countsChanged)
    Q_PROPERTY(int requestCount READ requestCount NOTIFY countsChanged)
    Q_PROPERTY(bool addBusy READ addBusy NOTIFY addChanged)
    Q_PROPERTY(QString addText READ addText NOTIFY addChanged)
    Q_PROPERTY(bool addSuccess READ addSuccess NOTIFY addChanged)
public:
    explicit FriendsModel(QObject* parent = nullptr);

    CommunityActions* actions() const { return m_actions; }
    void setActions(CommunityActions* actions);

    FriendRowsModel* friends() { return &m_friends; }
    FriendRowsModel* requests() { return &m_requests; }
    bool active() const { return m_active; }
    void setActive(bool active);
    // Whether the periodic refresh runs.
    bool refreshing() const { return m_refreshTimer.isActive(); }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);
    int friendCount() const { return m_friendCount; }
    int requestCount() const { return m_requestCount; }
    bool addBusy() const { return m_addBusy; }
    QString addText() const;
    bool addSuccess() const { return m_outcome && isAddFriendSuccess(m_outcome->result); }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void addFriend(const QString& nickname);
    Q_INVOKABLE void accept(const QString& userId);
    Q_INVOKABLE void decline(const QString& userId);
    Q_INVOKABLE void removeFriend(const QString& userId);
    // Opens the conversation with a friend.
    Q_INVOKABLE void openConversation(const QString& userId);
    Q_INVOKABLE void openProfile(const QString& userId);

Q_SIGNALS:
    void actionsChanged();
    void activeChanged();
    void filterChanged();
    void countsChanged();
    void addChanged();
    // A request went out (or was not needed): the view clears its input.
    void addSucceeded();

private:
    QCoro::Task<void> runAdd(QString nickname);
    void rebuild();
    // Starts or stops the periodic refresh to match the conditions; a start refreshes at once.
    void updateRefreshing();
    QString language() const;

    QPointer<CommunityActions> m_actions;
    QMetaObject::Connection m_storeConnection;
    FriendRowsModel m_friends;
    FriendRowsModel m_requests;
    bool m_active = true;
    QString m_filter;
    int m_friendCount = 0;
    int m_requestCount = 0;
    bool m_addBusy = false;
    std::optional<AddFriendOutcome> m_outcome;
    QTimer m_refreshTimer;
    QTimer m_outcomeTimer;
};

} // namespace vemra::client
