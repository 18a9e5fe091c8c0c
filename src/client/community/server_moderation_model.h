#pragma once

// ServerModerationModel: the members, bans, log and roles tabs of a server's settings panel. Each
// tab loads its list from the service every time it is opened, into this model's own lists (not
// the store's); a failed load keeps the previous list. All actions share one busy flag: while one
// runs the others are ignored. Which tabs show and which buttons a row offers follow
// permissions.h; the texts a row shows are composed here in the interface language.
//
// Set `actions` from QML (`actions: Client.moderation`) and call open(serverId).

#include "community/moderation_actions.h"

#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class ServerModerationModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ModerationActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY opened)
    // "general", "members", "bans", "log", "roles" as the user may see them.
    Q_PROPERTY(QStringList tabs READ tabs NOTIFY opened)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY opened)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The tab whose list is loading, empty when none.
    Q_PROPERTY(QString loading READ loading NOTIFY loadingChanged)
    // [{ userId, nickname, avatar, avatarFrame, self, timedOut, baseRole, roles: [{ name, color }],
    //    joined, appoint, timeout, kick }]
    Q_PROPERTY(QVariantList members READ members NOTIFY membersChanged)
    // [{ userId, nickname, avatar, line }]
    Q_PROPERTY(QVariantList bans READ bans NOTIFY bansChanged)
    // [{ id, actor, action, target, detail, when }]
    Q_PROPERTY(QVariantList log READ log NOTIFY logChanged)
    // [{ id, name, color, position, permissions, members (the count text), manageable, first, last }]
    Q_PROPERTY(QVariantList roles READ roles NOTIFY rolesChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY membersChanged)
    Q_PROPERTY(int banCount READ banCount NOTIFY bansChanged)
    Q_PROPERTY(int roleCount READ roleCount NOTIFY rolesChanged)
public:
    static constexpr int timeoutMinutes = 10;

    explicit ServerModerationModel(QObject* parent = nullptr);

    ModerationActions* actions() const { return m_actions; }
    void setActions(ModerationActions* actions);
    QString serverId() const { return m_serverId; }
    QStringList tabs() const;
    bool isOwner() const;
    bool busy() const { return m_busy; }
    QString loading() const { return m_loading; }
    QVariantList members() const;
    QVariantList bans() const;
    QVariantList log() const;
    QVariantList roles() const;
    int memberCount() const { return static_cast<int>(m_members.size()); }
    int banCount() const { return static_cast<int>(m_bans.size()); }
    int roleCount() const { return static_cast<int>(m_roles.size()); }

    // Forgets the lists of another server.
    Q_INVOKABLE void open(const QString& serverId);
    // Loads the tab's list(s): members; bans; log; roles with the members.
    Q_INVOKABLE void loadTab(const QString& tab);

    // Members tab.
    Q_INVOKABLE void toggleModerator(const QString& userId);
    Q_INVOKABLE void toggleTimeout(const QString& userId);
    Q_INVOKABLE QString kickQuestion(const QString& userId) const;
    Q_INVOKABLE void kick(const QString& userId);
    // Bans tab.
    Q_INVOKABLE QString unbanQuestion(const QString& userId) const;
    Q_INVOKABLE void unban(const QString& userId);
    // Roles tab. `saved` tells the editor to close (or the new-role fields to clear).
    Q_INVOKABLE void createRole(const QString& name, const QString& color, const QStringList& permissions);
    Q_INVOKABLE void updateRole(
        const QString& roleId, const QString& name, const QString& color, const QStringList& permissions);
    // Moves a role one place up (-1) or down (+1) in the hierarchy.
    Q_INVOKABLE void moveRole(const QString& roleId, int step);
    Q_INVOKABLE QString deleteQuestion(const QString& roleId) const;
    Q_INVOKABLE void deleteRole(const QString& roleId);
    // The permission keys in the editor's order: [{ key, label }].
    Q_INVOKABLE QVariantList permissionKeys() const;

Q_SIGNALS:
    void actionsChanged();
    void opened();
    void busyChanged();
    void loadingChanged();
    void membersChanged();
    void bansChanged();
    void logChanged();
    void rolesChanged();
    void roleSaved();

private:
    QCoro::Task<void> loadMembers();
    QCoro::Task<void> loadBans();
    QCoro::Task<void> loadLog();
    QCoro::Task<void> loadRoles();
    QCoro::Task<void> runAction(QCoro::Task<bool> action, std::function<void()> onSuccess);
    void setBusy(bool busy);
    void setLoading(const QString& tab);
    QString language() const;
    QString myId() const;
    QString myBaseRole() const;
    QStringList myPermissions() const;
    std::optional<int> myTopPosition() const;
    MemberRecord* member(const QString& userId);
    const MemberRecord* member(const QString& userId) const;

    QPointer<ModerationActions> m_actions;
    QString m_serverId;
    bool m_busy = false;
    QString m_loading;
    std::vector<MemberRecord> m_members;
    std::vector<QJsonObject> m_bans;
    std::vector<QJsonObject> m_log;
    std::vector<RoleRecord> m_roles;
    std::function<qint64()> m_clock;
};

} // namespace vemra::client
