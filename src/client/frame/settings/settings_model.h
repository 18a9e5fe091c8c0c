#pragma once

// The settings screen's state and actions: the profile changes (nickname, avatar, frame, banner,
// privacy policies) sent through `updateUserProfile` with a busy flag that lasts while any of them
// runs, the local preferences kept in the store (close behaviour and start at login, also handed
// to the desktop host when there is one; the language), the version line and signing out.
// Successes are told by info toasts; failures by the profile update's own error toasts.
//
// Set `client` from QML (`client: Client`).

#include "frame/client_root.h"
#include "net/api.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY clientChanged)
    Q_PROPERTY(QString closeBehavior READ closeBehavior NOTIFY preferencesChanged)
    Q_PROPERTY(bool autostart READ autostart NOTIFY preferencesChanged)
    Q_PROPERTY(QString language READ language NOTIFY preferencesChanged)
    Q_PROPERTY(QString friendRequestsPolicy READ friendRequestsPolicy NOTIFY profileChanged)
    Q_PROPERTY(QString callPolicy READ callPolicy NOTIFY profileChanged)
    // [{ value, label }] in the order offered.
    Q_PROPERTY(QVariantList friendRequestChoices READ friendRequestChoices CONSTANT)
    Q_PROPERTY(QVariantList callChoices READ callChoices CONSTANT)
    // The nickname field: filled with the current name, refilled when the signed-in user changes.
    Q_PROPERTY(QString nicknameField READ nicknameField WRITE setNicknameField NOTIFY nicknameFieldChanged)
    Q_PROPERTY(bool nicknameSavable READ nicknameSavable NOTIFY nicknameSavableChanged)
public:
    explicit SettingsModel(QObject* parent = nullptr);
    ~SettingsModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);

    bool busy() const { return m_running > 0; }
    QString versionText() const;
    QString closeBehavior() const;
    bool autostart() const;
    QString language() const;
    QString friendRequestsPolicy() const;
    QString callPolicy() const;
    QVariantList friendRequestChoices() const;
    QVariantList callChoices() const;

    QString nicknameField() const { return m_nicknameField; }
    void setNicknameField(const QString& text);
    bool nicknameSavable() const;
    // Puts the current name back into the field.
    Q_INVOKABLE void refillNickname();
    // Saves the field (Enter saves even while busy; the button does not).
    Q_INVOKABLE void saveNickname();
    // `picture` is a prepared image (the picker's answer).
    Q_INVOKABLE void setAvatar(const QString& picture);
    // The generated avatar of the current name.
    Q_INVOKABLE void resetAvatar();
    Q_INVOKABLE void chooseFrame(const QString& frameId);
    Q_INVOKABLE void setBanner(const QString& picture);
    Q_INVOKABLE void resetBanner();
    Q_INVOKABLE void setFriendRequestsPolicy(const QString& policy);
    Q_INVOKABLE void setCallPolicy(const QString& policy);

    Q_INVOKABLE void setCloseBehavior(const QString& behavior);
    Q_INVOKABLE void setAutostart(bool enabled);
    Q_INVOKABLE void setLanguage(const QString& language);
    // Forgets the stored session and the signed-in user (which also ends a voice room).
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void clientChanged();
    void busyChanged();
    void preferencesChanged();
    void profileChanged();
    void nicknameFieldChanged();
    void nicknameSavableChanged();

private:
    // Runs one profile change with the busy flag held; `done` is the toast of a success.
    QCoro::Task<void> runProfileChange(net::ProfileChanges changes, QString done);
    QString currentName() const;

    QPointer<ClientRoot> m_client;
    QMetaObject::Connection m_connection;
    int m_running = 0;
    QString m_nicknameField;
};

} // namespace vemra::client
