#pragma once

// Who may do what inside a server, decided from the server record and the loaded member and role
// lists. These tests only choose what the client offers: the service checks every request itself.
// Also the fixed texts the moderation views build from wire keys (log actions, join methods).

#include "state/app_state.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace vemra::client::permissions {

inline const QString ownerRole = QStringLiteral("owner");
inline const QString moderatorRole = QStringLiteral("moderator");
inline const QString memberRole = QStringLiteral("member");

// A role without a position ranks below every positioned one.
constexpr int unknownPosition = 99;

// The permission keys in the role editor's order, with their labels (phrase keys).
struct PermissionKey {
    QString key;
    QString label;
};
const std::vector<PermissionKey>& permissionKeys();

// Base roles rank owner 3, moderator 2, member 1; anything else ("role:…", unknown) 0.
int roleRank(const QString& role);
// The user's base role: the server's `myRole`, else "owner" when the user owns it, else "member".
QString baseRole(const ServerRecord& server, const QString& myUserId);
bool ownsServer(const ServerRecord& server, const QString& myUserId);

// The owner has every right; anyone else those of the list, where "administrator" holds all.
bool hasServerPermission(const QString& baseRole, const QStringList& permissions, const QString& key);
// A channel's write or speak requirement: "member" (also when empty), "moderator", "owner" or
// "role:<id>". The owner and administrators meet every one.
bool meetsRoleRequirement(
    const QString& baseRole, const QStringList& permissions, const QStringList& ownRoleIds, const QString& requirement);
// The user menu's moderation entries: the owner, or the key itself in `myPermissions`
// ("administrator" alone does not count here).
bool hasMenuPermission(const ServerRecord& server, const QString& myUserId, const QString& key);

// The position a role holds in `roles`, unknownPosition when it is not listed.
int rolePosition(const List<RoleRecord>& roles, const QString& roleId);
// The smallest position among the member's custom roles; none without custom roles.
std::optional<int> topPosition(const MemberRecord& member, const List<RoleRecord>& roles);
// The owner manages every role; anyone else only roles below their own top position.
bool mayManageRole(bool owner, std::optional<int> myTopPosition, int rolePosition);
// The roles the user may give or take, in list order.
std::vector<RoleRecord> assignableRoles(bool owner, std::optional<int> myTopPosition, const List<RoleRecord>& roles);

// The settings panel's tabs the user sees, in order: "general", "members", "bans", "log", "roles".
QStringList settingsTabs(const QString& baseRole, const QStringList& permissions);

// What a moderator may do to another member in the members tab.
struct MemberActions {
    bool appoint = false; // owner only: "Модератор" / "Снять модератора"
    bool timeout = false;
    bool kick = false;
};
MemberActions memberTabActions(
    const QString& myBaseRole, const QStringList& permissions, const QString& targetRole, bool targetIsMe);

// A log entry's action text (a phrase key); an unknown key is returned as it is.
QString logActionText(const QString& action);
// A log entry's detail in the interface language: the known forms translated piecewise (names and
// numbers kept), anything else looked up whole.
QString logDetailText(const QString& language, const QString& detail);
// How a member joined (a phrase key): "создатель сервера", "по ссылке-приглашению", … "неизвестно".
QString joinMethodText(const QString& method);

// The name and colour a member shows on the server: the server nick, else the name; the role
// colour, else the nick colour, else empty (the view's default).
QString shownName(const MemberRecord& member);
QString shownColor(const MemberRecord& member);

} // namespace vemra::client::permissions
