#pragma once

// InviteFriendsModel: the "Пригласить друзей" dialog of one server. open() refreshes the friend
// list and shows the server's current invite link, if any. createLink() makes a new link with a
// use limit (0: none); copyLink() puts it on the clipboard and shows a tick for 2000 ms. The friend
// list is filtered by name, ignoring case, without the user; invite() sends an invitation, after
// which that friend shows "Отправлено" for 2500 ms. Failures are shown in the dialog with the
// service's text, else the operation's own.
//
// Set `actions` from QML (`actions: Client.servers`) and `serverId`.

#include "community/server_actions.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class InviteFriendsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ServerActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(QString serverId READ serverId WRITE setServerId NOTIFY serverChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY serverChanged)
    Q_PROPERTY(QString linkUrl READ linkUrl NOTIFY linkChanged)
    Q_PROPERTY(int linkMaxUses READ linkMaxUses NOTIFY linkChanged)
    Q_PROPERTY(int chosenLimit READ chosenLimit WRITE setChosenLimit NOTIFY linkChanged)
    Q_PROPERTY(bool linkBusy READ linkBusy NOTIFY linkChanged)
    Q_PROPERTY(QString linkError READ linkError NOTIFY linkChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY linkChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY friendsChanged)
    // [{ userId, name, avatar, sent }]
    Q_PROPERTY(QVariantList friends READ friends NOTIFY friendsChanged)
    Q_PROPERTY(bool hasFriends READ hasFriends NOTIFY friendsChanged)
    Q_PROPERTY(QString inviteError READ inviteError NOTIFY friendsChanged)
public:
    explicit InviteFriendsModel(QObject* parent = nullptr);

    ServerActions* actions() const { return m_actions; }
    void setActions(ServerActions* actions);
    QString serverId() const { return m_serverId; }
    void setServerId(const QString& serverId);
    QString serverName() const;
    QString linkUrl() const { return m_linkUrl; }
    int linkMaxUses() const { return m_linkMaxUses; }
    int chosenLimit() const { return m_chosenLimit; }
    void setChosenLimit(int limit);
    bool linkBusy() const { return m_linkBusy; }
    QString linkError() const { return m_linkError; }
    bool copied() const { return m_copied; }
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QVariantList friends() const { return m_friends; }
    bool hasFriends() const { return m_hasFriends; }
    QString inviteError() const { return m_inviteError; }

    // Starts over for the current server: no link shown until the service answers, no errors.
    Q_INVOKABLE void open();
    Q_INVOKABLE void createLink();
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void invite(const QString& friendId);

    // The friends whose name holds the query, ignoring case, without `myId`.
    static std::vector<FriendProfile> matchingFriends(const AppState& state, const QString& query);
    // "Можно использовать 10 раз" / "Без ограничения по числу использований", in the language.
    Q_INVOKABLE QString limitText(int maxUses) const;

Q_SIGNALS:
    void actionsChanged();
    void serverChanged();
    void linkChanged();
    void friendsChanged();

private:
    QCoro::Task<void> loadLink(quint64 attempt);
    QCoro::Task<void> makeLink(quint64 attempt, int limit);
    QCoro::Task<void> sendInvite(quint64 attempt, QString friendId);
    void rebuildFriends();

    QPointer<ServerActions> m_actions;
    QMetaObject::Connection m_connection;
    QString m_serverId;
    QString m_linkUrl;
    int m_linkMaxUses = 0;
    int m_chosenLimit = 0;
    bool m_linkBusy = false;
    QString m_linkError;
    bool m_copied = false;
    QString m_query;
    QVariantList m_friends;
    bool m_hasFriends = false;
    QString m_inviteError;
    QSet<QString> m_sent;
    quint64 m_attempt = 0;
};

} // namespace vemra::client
