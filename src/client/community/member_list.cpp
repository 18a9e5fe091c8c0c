/*
 * Splits a server's members into the titled groups of the member list. The members are sorted
 * once, then dealt out in that order, so each group is itself sorted without further work. The
 * groups come out as owner, custom roles, moderators and everyone else, and empty ones are left
 * out.
 */
#include "community/member_list.h"

#include "community/permissions.h"

#include <QCollator>
#include <algorithm>
#include <map>

namespace vemra::client {

std::vector<MemberGroup> memberGroups(const List<MemberRecord>& members, const List<RoleRecord>& roles,
    const std::function<bool(const MemberRecord&)>& online)
{
    std::vector<std::pair<bool, MemberRecord>> sorted;
    sorted.reserve(members->size());
    // The online check runs once per member and its answer is kept, so the sort compares fixed
    // values.
    for (const MemberRecord& member : *members)
        sorted.emplace_back(online(member), member);
    QCollator collator;
    // Online members come first, then names by the collator's rules; members equal in both keep
    // their incoming order.
    std::stable_sort(sorted.begin(), sorted.end(), [&collator](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first;
        return collator.compare(permissions::shownName(a.second), permissions::shownName(b.second)) < 0;
    });

    MemberGroup owner { QStringLiteral("owner"), QStringLiteral("Владелец"), {}, {} };
    MemberGroup moderators { QStringLiteral("moderators"), QStringLiteral("Модераторы"), {}, {} };
    MemberGroup everyone { QStringLiteral("members"), QStringLiteral("Участники"), {}, {} };
    // Role groups by position, then by first appearance for equal positions.
    std::map<std::pair<int, int>, MemberGroup> byRole;
    QHash<QString, std::pair<int, int>> roleSlot;
    for (const auto& [isOnline, member] : sorted) {
        // Only the first custom role counts, and it outranks the built-in role: an owner who has
        // one is listed under it, not under the owner heading.
        if (!member.roles.empty()) {
            const MemberRole& first = member.roles.front();
            auto slot = roleSlot.constFind(first.id);
            if (slot == roleSlot.constEnd()) {
                // The map's size before the insert makes each key unique. Roles met as A (position
                // 2), B (1) and C (2) get {2,0}, {1,1} and {2,2}, so they are shown as B, A, C.
                const std::pair<int, int> key { permissions::rolePosition(roles, first.id), int(roleSlot.size()) };
                slot = roleSlot.insert(first.id, key);
                // The member's own copy of the name and color serves as fallback; a matching entry
                // in the role list replaces it.
                QString label = first.name;
                QString color = first.color;
                for (const RoleRecord& role : *roles) {
                    if (role.id == first.id) {
                        label = role.name;
                        color = role.color;
                    }
                }
                byRole.emplace(key, MemberGroup { QStringLiteral("role:") + first.id, label, color, {} });
            }
            // The group was added together with its slot, so this lookup finds it and never
            // creates an untitled one.
            byRole[*slot].members.push_back(member);
        } else if (member.role == permissions::ownerRole) {
            owner.members.push_back(member);
        } else if (member.role == permissions::moderatorRole) {
            moderators.members.push_back(member);
        } else {
            everyone.members.push_back(member);
        }
    }

    std::vector<MemberGroup> out;
    if (!owner.members.empty())
        out.push_back(std::move(owner));
    // The map runs in ascending key order, and a role group exists only once it has a member, so
    // no check for emptiness is needed.
    for (auto& [key, group] : byRole)
        out.push_back(std::move(group));
    if (!moderators.members.empty())
        out.push_back(std::move(moderators));
    if (!everyone.members.empty())
        out.push_back(std::move(everyone));
    return out;
}

} // namespace vemra::client
