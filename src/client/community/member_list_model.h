#pragma once

// The member list beside the active server's rooms, for QML: a header row per group ("Владелец",
// a role, "Модераторы", "Участники") followed by its members, in the order of member_list.h, with
// each member's presence, shown name and colour, first role and status line. While `shown` and a
// server is active the members are refreshed every 30 seconds (the server's opening loads them).
//
// Set `actions` from QML (`actions: Client.moderation`).

#include "common/keyed_list_model.h"
#include "community/moderation_actions.h"

#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class MemberListModel : public layout::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ModerationActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY serverChanged)
    // Whether the user may drag members who are in voice to another voice channel.
    Q_PROPERTY(bool mayMove READ mayMove NOTIFY serverChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        HeaderRole,
        LabelRole, // a header's label (a phrase key for the fixed groups)
        ColorRole, // a role header's colour
        CountRole,
        UserIdRole,
        NameRole,
        NameColorRole,
        AvatarRole,
        AvatarFrameRole,
        BadgeRole,
        PresenceRole,
        RoleNameRole,
        RoleColorRole,
        CustomStatusRole,
        ActivityRole,
        BaseRoleRole,
        InVoiceRole,
    };
    struct Row {
        QString id;
        bool header = false;
        QString label;
        QString color;
        int count = 0;
        QString userId;
        QString name;
        QString nameColor;
        QString avatar;
        QString avatarFrame;
        QString badge;
        QString presence;
        QString roleName;
        QString roleColor;
        QString customStatus;
        QString activity;
        QString baseRole;
        bool inVoice = false;
    };

    static constexpr int refreshIntervalMs = 30000;

    explicit MemberListModel(QObject* parent = nullptr);

    ModerationActions* actions() const { return m_actions; }
    void setActions(ModerationActions* actions);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    QString serverId() const { return m_serverId; }
    bool mayMove() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void actionsChanged();
    void shownChanged();
    void serverChanged();

private:
    void rebuild();
    void updateTimer();
    static QVariant roleData(const Row& row, int role);

    QPointer<ModerationActions> m_actions;
    QMetaObject::Connection m_watch;
    bool m_shown = false;
    QString m_serverId;
    std::vector<Row> m_rows;
    QTimer m_timer;
};

} // namespace vemra::client
