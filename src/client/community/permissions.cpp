/*
 * Answers questions of rights as plain functions of the records passed in, with no state beyond
 * constant tables. Two scales are at work: base roles compare by rank, where larger is higher, and
 * custom roles by position, where smaller is higher. hasServerPermission() is the test behind the
 * settings tabs and the member actions, so its owner and administrator shortcuts carry over to
 * both, while the user menu has a test of its own. The rest maps wire keys to Russian phrase keys
 * and translates log details.
 */
#include "community/permissions.h"

#include "i18n/translate.h"

#include <QRegularExpression>
#include <algorithm>

namespace vemra::client::permissions {

namespace {

const QString administratorKey = QStringLiteral("administrator");

} // namespace

const std::vector<PermissionKey>& permissionKeys()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The entry order is the order callers get.
    static const std::vector<PermissionKey> keys {
        { QStringLiteral("administrator"), QStringLiteral("Администратор") },
        { QStringLiteral("manageChannels"), QStringLiteral("Управление каналами") },
        { QStringLiteral("manageMessages"), QStringLiteral("Удалять чужие сообщения") },
        { QStringLiteral("kickMembers"), QStringLiteral("Исключать участников") },
        { QStringLiteral("banMembers"), QStringLiteral("Бан участников") },
        { QStringLiteral("timeoutMembers"), QStringLiteral("Тайм-аут участников") },
        { QStringLiteral("manageRoles"), QStringLiteral("Управление ролями") },
        { QStringLiteral("manageInvites"), QStringLiteral("Ссылки-приглашения") },
        { QStringLiteral("managePosts"), QStringLiteral("Управление форумом (темы, теги)") },
        { QStringLiteral("manageTags"), QStringLiteral("Выбор тегов форума") },
        { QStringLiteral("moveMembers"), QStringLiteral("Перемещать участников") },
        { QStringLiteral("viewAuditLog"), QStringLiteral("Просмотр журнала") },
        { QStringLiteral("bypassSlowmode"), QStringLiteral("Обход медленного режима") },
    };
    return keys;
}

int roleRank(const QString& role)
{
    if (role == ownerRole)
        return 3;
    if (role == moderatorRole)
        return 2;
    if (role == memberRole)
        return 1;
    return 0;
}

// A non-empty `myRole` wins even when `ownerId` names the user; ownership is consulted just to
// fill the gap.
QString baseRole(const ServerRecord& server, const QString& myUserId)
{
    if (!server.myRole.isEmpty())
        return server.myRole;
    // Without the empty check, a missing user id would equal a missing owner id and yield "owner".
    if (!myUserId.isEmpty() && server.ownerId == myUserId)
        return ownerRole;
    return memberRole;
}

bool ownsServer(const ServerRecord& server, const QString& myUserId)
{
    return baseRole(server, myUserId) == ownerRole;
}

bool hasServerPermission(const QString& baseRole, const QStringList& permissions, const QString& key)
{
    if (baseRole == ownerRole)
        return true;
    // Holding "administrator" answers for whatever key is asked, even one that permissionKeys()
    // does not list.
    return permissions.contains(administratorKey) || permissions.contains(key);
}

bool meetsRoleRequirement(
    const QString& baseRole, const QStringList& permissions, const QStringList& ownRoleIds, const QString& requirement)
{
    const QString required = requirement.isEmpty() ? memberRole : requirement;
    // This comes before the "role:" branch, so the owner and administrators pass without holding
    // the named role.
    if (baseRole == ownerRole || permissions.contains(administratorKey))
        return true;
    // "role:" is five characters long, so "role:42" leaves "42", which is looked up among the
    // user's own role ids. Rank plays no part here: a moderator without role 42 fails.
    if (required.startsWith(QLatin1String("role:")))
        return ownRoleIds.contains(required.mid(5));
    // A higher base role meets a lower requirement: "moderator" (2) passes "member" (1), while
    // "member" fails "moderator".
    return roleRank(baseRole) >= roleRank(required);
}

bool hasMenuPermission(const ServerRecord& server, const QString& myUserId, const QString& key)
{
    // Unlike baseRole(), a match on `ownerId` counts here even when `myRole` says something else.
    return server.myRole == ownerRole || (!myUserId.isEmpty() && server.ownerId == myUserId)
        || server.myPermissions.contains(key);
}

int rolePosition(const List<RoleRecord>& roles, const QString& roleId)
{
    for (const RoleRecord& role : *roles) {
        if (role.id == roleId)
            return role.position;
    }
    return unknownPosition;
}

std::optional<int> topPosition(const MemberRecord& member, const List<RoleRecord>& roles)
{
    // Stays empty for a member without custom roles, which mayManageRole() reads as no right to
    // manage. A held role missing from `roles` enters as 99, so it decides the result just when no
    // listed role sits lower in number: positions 5 and 99 give 5.
    std::optional<int> top;
    for (const MemberRole& held : member.roles) {
        const int position = rolePosition(roles, held.id);
        if (!top || position < *top)
            top = position;
    }
    return top;
}

bool mayManageRole(bool owner, std::optional<int> myTopPosition, int rolePosition)
{
    if (owner)
        return true;
    // Strictly greater, so a role level with one's own top is out of reach. With a top position of
    // 3, a role at 4 may be managed, those at 3 and 2 may not.
    return myTopPosition && rolePosition > *myTopPosition;
}

std::vector<RoleRecord> assignableRoles(bool owner, std::optional<int> myTopPosition, const List<RoleRecord>& roles)
{
    std::vector<RoleRecord> out;
    for (const RoleRecord& role : *roles) {
        // Tests the role's own position rather than looking it up again, so the result agrees with
        // mayManageRole() for the same record.
        if (mayManageRole(owner, myTopPosition, role.position))
            out.push_back(role);
    }
    return out;
}

QStringList settingsTabs(const QString& baseRole, const QStringList& permissions)
{
    const auto has = [&](const char* key) { return hasServerPermission(baseRole, permissions, QLatin1String(key)); };
    QStringList tabs { QStringLiteral("general"), QStringLiteral("members") };
    if (has("banMembers"))
        tabs << QStringLiteral("bans");
    // A moderator sees the log by base role alone, with an empty permission list; a plain member
    // needs one of the listed keys or "administrator".
    if (baseRole == ownerRole || baseRole == moderatorRole || has("kickMembers") || has("banMembers")
        || has("timeoutMembers") || has("manageMessages") || has("manageRoles"))
        tabs << QStringLiteral("log");
    if (has("manageRoles"))
        tabs << QStringLiteral("roles");
    return tabs;
}

MemberActions memberTabActions(
    const QString& myBaseRole, const QStringList& permissions, const QString& targetRole, bool targetIsMe)
{
    MemberActions out;
    // Returns with the three flags still false: one cannot act on oneself, and the owner cannot be
    // acted on by anyone.
    if (targetIsMe || targetRole == ownerRole)
        return out;
    out.appoint = myBaseRole == ownerRole;
    out.timeout = hasServerPermission(myBaseRole, permissions, QStringLiteral("timeoutMembers"));
    // Moderators cannot kick each other, whatever their permission list says, since the base roles
    // are compared apart from it. The time-out flag has no such exception.
    out.kick = hasServerPermission(myBaseRole, permissions, QStringLiteral("kickMembers"))
        && !(myBaseRole == moderatorRole && targetRole == moderatorRole);
    return out;
}

QString logActionText(const QString& action)
{
    static const QHash<QString, QString> texts {
        { QStringLiteral("server_rename"), QStringLiteral("переименовал сервер") },
        { QStringLiteral("channel_create"), QStringLiteral("создал канал") },
        { QStringLiteral("channel_rename"), QStringLiteral("переименовал канал") },
        { QStringLiteral("channel_slowmode"), QStringLiteral("изменил замедление канала") },
        { QStringLiteral("channel_delete"), QStringLiteral("удалил канал") },
        { QStringLiteral("role"), QStringLiteral("изменил роль участника") },
        { QStringLiteral("role_create"), QStringLiteral("создал роль") },
        { QStringLiteral("role_delete"), QStringLiteral("удалил роль") },
        { QStringLiteral("role_update"), QStringLiteral("изменил роль") },
        { QStringLiteral("role_assign"), QStringLiteral("изменил роли участника") },
        { QStringLiteral("kick"), QStringLiteral("выгнал участника") },
        { QStringLiteral("ban"), QStringLiteral("забанил участника") },
        { QStringLiteral("unban"), QStringLiteral("разбанил участника") },
        { QStringLiteral("timeout"), QStringLiteral("выдал тайм-аут") },
        { QStringLiteral("untimeout"), QStringLiteral("снял тайм-аут") },
    };
    // The key doubles as the fallback, so an action absent from the table still shows as text
    // rather than as an empty entry.
    return texts.value(action, action);
}

// Tries the three patterns in turn and the first match builds the text. Only the fixed words go
// through the phrase lookup, because a phrase containing a role name or a number could not be
// listed in advance.
QString logDetailText(const QString& language, const QString& detail)
{
    const auto tr = [&language](const QString& russian) { return i18n::translatePhrase(language, russian); };
    // Anchored at both ends, so a longer text that merely contains such a form is not split. The
    // name group keeps its «» quotes and admits no closing quote inside.
    static const QRegularExpression roleForm(
        QStringLiteral("^(создана роль|удалена роль|роль) («[^»]*»)( обновлена)?$"));
    static const QRegularExpression hoursForm(QStringLiteral("^на (\\d+) ч\\.$"));
    static const QRegularExpression minutesForm(QStringLiteral("^(\\d+) мин\\.$"));
    if (const auto m = roleForm.match(detail); m.hasMatch()) {
        QString out = tr(m.captured(1)) + QLatin1Char(' ') + m.captured(2);
        // The third group is optional and includes its leading space, so it only signals presence
        // and the bare word is translated. «роль «A» обновлена» becomes the translated "роль",
        // then «A» as written, then the translated "обновлена".
        if (m.hasCaptured(3) && !m.captured(3).isEmpty())
            out += QLatin1Char(' ') + tr(QStringLiteral("обновлена"));
        return out;
    }
    // "на 24 ч." captures 24 and puts it back between the two translated words.
    if (const auto m = hoursForm.match(detail); m.hasMatch())
        return tr(QStringLiteral("на")) + QLatin1Char(' ') + m.captured(1) + QLatin1Char(' ')
            + tr(QStringLiteral("ч."));
    if (const auto m = minutesForm.match(detail); m.hasMatch())
        return m.captured(1) + QLatin1Char(' ') + tr(QStringLiteral("мин."));
    return tr(detail);
}

QString joinMethodText(const QString& method)
{
    static const QHash<QString, QString> texts {
        { QStringLiteral("owner"), QStringLiteral("создатель сервера") },
        { QStringLiteral("created"), QStringLiteral("создал сервер") },
        { QStringLiteral("link"), QStringLiteral("по ссылке-приглашению") },
        { QStringLiteral("invite"), QStringLiteral("по приглашению друга") },
        { QStringLiteral("id"), QStringLiteral("по ID сервера") },
    };
    // Unlike logActionText(), an unlisted key is not shown; it becomes the fixed word for unknown.
    return texts.value(method, QStringLiteral("неизвестно"));
}

QString shownName(const MemberRecord& member)
{
    return member.serverNick.isEmpty() ? member.name : member.serverNick;
}

QString shownColor(const MemberRecord& member)
{
    // The order is the reverse of the nick's: here the role's value beats the personal one.
    return member.roleColor.isEmpty() ? member.nickColor : member.roleColor;
}

} // namespace vemra::client::permissions
