#pragma once

// ProfileActions: what the user card and the user menu do with a person — the card's contents
// read from the store, the friend entry and its actions (failures shown as error toasts), opening
// the profile or the conversation, copying the id, and the card's placement.
//
// Set `client` from QML (`client: Client`).

#include "community/community_actions.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class ProfileActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::CommunityActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
public:
    explicit ProfileActions(QObject* parent = nullptr);

    CommunityActions* actions() const { return m_actions; }
    void setActions(CommunityActions* actions);

    Q_INVOKABLE bool isSelf(const QString& userId) const;
    Q_INVOKABLE bool isFriend(const QString& userId) const;
    // What the user card shows of a person: the member record of `serverId` (the active server
    // when empty), else the friend record, else `known` (name, avatar, avatarFrame, badge as the
    // caller has them). Keys: userId, name, nameColor, avatar, avatarFrame, badge, presence,
    // statusWord, customStatus, activityText, roleLabel, roles ([{name, color}]), self, friend,
    // messageText (empty for the user).
    Q_INVOKABLE QVariantMap card(const QString& userId, const QString& serverId, const QVariantMap& known) const;

    // Friend actions; each refreshes the friend lists. `friendRequestDone` reports a request that
    // the service took.
    Q_INVOKABLE void addFriend(const QString& userId);
    Q_INVOKABLE void removeFriend(const QString& userId);

    Q_INVOKABLE void openProfile(const QString& userId);
    Q_INVOKABLE void openConversation(const QString& userId);
    Q_INVOKABLE void copyId(const QString& userId);

    // hoverCardPosition() for QML: where a card of `cardWidth` × `cardHeight` opens beside the
    // anchor rectangle, all in window coordinates.
    Q_INVOKABLE QPointF cardPosition(qreal anchorX, qreal anchorY, qreal anchorWidth, qreal anchorHeight,
        qreal cardWidth, qreal cardHeight, qreal windowWidth, qreal windowHeight) const;

Q_SIGNALS:
    void actionsChanged();
    void friendRequestDone(const QString& userId);
    void friendActionEnded(const QString& userId);

private:
    QCoro::Task<void> runFriendAction(QString userId, bool remove);
    QString language() const;

    QPointer<CommunityActions> m_actions;
};

} // namespace vemra::client
