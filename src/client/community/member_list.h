#pragma once

// The member list beside a server's rooms: its order and groups. Online members come first, then
// by name in locale order. A member with custom roles stands under the first of them only (role
// groups ordered by the role's position, an unknown role last); without custom roles the owner,
// the moderators and everyone else have a group each. Empty groups are left out.

#include "state/app_state.h"

#include <functional>
#include <vector>

namespace vemra::client {

struct MemberGroup {
    QString key; // "owner", "role:<id>", "moderators", "members"
    QString label; // a phrase key for the fixed groups, the role's name for a role group
    QString color; // a role group's colour
    std::vector<MemberRecord> members;
};

std::vector<MemberGroup> memberGroups(const List<MemberRecord>& members, const List<RoleRecord>& roles,
    const std::function<bool(const MemberRecord&)>& online);

} // namespace vemra::client
