#pragma once

// ProfileModel: the profile view's link to the service and the store. It fetches the user and the
// medals (together) whenever the user or the signed-in user changes, and keeps what the view shows
// (presence, friend button, call button, texts in the interface language) current with the store.
// An answer that arrives after the user changed again is dropped.
//
// Set `client` from QML (`client: Client`) and `userId`.

#include "common/picture_address.h"
#include "community/community_actions.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class ProfileModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::CommunityActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    // "loading", "found" or "missing".
    Q_PROPERTY(QString phase READ phase NOTIFY profileChanged)
    Q_PROPERTY(QString name READ name NOTIFY profileChanged)
    Q_PROPERTY(QString avatar READ avatar NOTIFY profileChanged)
    Q_PROPERTY(QString avatarFrame READ avatarFrame NOTIFY profileChanged)
    Q_PROPERTY(QString banner READ banner NOTIFY profileChanged)
    Q_PROPERTY(QString badge READ badge NOTIFY profileChanged)
    Q_PROPERTY(bool isSelf READ isSelf NOTIFY viewChanged)
    Q_PROPERTY(QString joinedDate READ joinedDate NOTIFY viewChanged)
    Q_PROPERTY(QString aboutLine READ aboutLine NOTIFY viewChanged)
    Q_PROPERTY(QString presence READ presence NOTIFY viewChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY viewChanged)
    Q_PROPERTY(QString activityText READ activityText NOTIFY viewChanged)
    Q_PROPERTY(QVariantList medals READ medals NOTIFY viewChanged)
    Q_PROPERTY(bool canCall READ canCall NOTIFY viewChanged)
    // "remove" for a friend, "sent" after a request went out, else "add".
    Q_PROPERTY(QString friendState READ friendState NOTIFY viewChanged)
    Q_PROPERTY(QString friendText READ friendText NOTIFY viewChanged)
    Q_PROPERTY(bool friendBusy READ friendBusy NOTIFY viewChanged)
public:
    explicit ProfileModel(QObject* parent = nullptr);
    ~ProfileModel() override;

    CommunityActions* actions() const { return m_actions; }
    void setActions(CommunityActions* actions);
    QString userId() const { return m_userId; }
    void setUserId(const QString& userId);

    QString phase() const { return m_phase; }
    QString name() const;
    QString avatar() const { return m_user.value(QLatin1String("avatar")).toString(); }
    QString avatarFrame() const { return m_user.value(QLatin1String("avatarFrame")).toString(); }
    QString banner() const { return pictureAddressOrEmpty(m_user.value(QLatin1String("banner")).toString()); }
    QString badge() const { return m_user.value(QLatin1String("badge")).toString(); }
    bool isSelf() const;
    QString joinedDate() const;
    QString aboutLine() const;
    QString presence() const;
    QString statusText() const;
    QString activityText() const;
    QVariantList medals() const;
    bool canCall() const;
    QString friendState() const;
    QString friendText() const;
    bool friendBusy() const { return m_friendBusy; }

    // Opens the conversation with the user and closes the profile.
    Q_INVOKABLE void message();
    // Asks for a call with the user (callRequested) and closes the profile.
    Q_INVOKABLE void call();
    // Removes a friend, or sends a friend request to anyone else.
    Q_INVOKABLE void toggleFriend();
    Q_INVOKABLE void close();
    // Fetches the profile again.
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void actionsChanged();
    void userIdChanged();
    void profileChanged();
    void viewChanged();
    // The call of the profile's user: the DM room id the call runs in.
    void callRequested(const QString& dmRoomId);

private:
    QCoro::Task<void> fetch(quint64 generation, QString userId);
    QCoro::Task<void> runFriendAction(QString userId, bool remove);
    void onStoreChanged(const AppState& old, const AppState& now);
    QString language() const;
    QString currentUserId() const;
    bool isFriend() const;

    QPointer<CommunityActions> m_actions;
    QMetaObject::Connection m_storeConnection;
    QString m_userId;
    QString m_fetchedFor; // signed-in user the last fetch was made for
    quint64 m_generation = 0;
    QString m_phase = QStringLiteral("loading");
    QJsonObject m_user;
    QJsonArray m_achievements;
    bool m_friendBusy = false;
    bool m_requestSent = false;
};

} // namespace vemra::client
