"""Who may do what inside a server: base roles, custom roles, permission keys and the hierarchy.

Every member has a base role ("owner", "moderator" or "member") and any number of custom roles, each with
a position (smaller is higher) and a set of permission keys. A member's rights are the union of the keys
of their roles; "administrator" stands for every key. The owner holds every right. A moderator holds the
moderation rights below, which the service has always given moderators, but not "administrator" nor
"manageRoles": roles are handed out by the owner and by those the owner trusted with them.

Acting on another member also depends on rank: nobody acts on the owner, a higher base role is above a
lower one, and between equal base roles the member whose highest custom role is higher wins. So a
moderator can time out members but not the owner, and a member given "kickMembers" by a role can kick
the members below that role but not a moderator.
"""

from __future__ import annotations

import json
import sqlite3
from dataclasses import dataclass

from .api import ApiError
from .ids import now_ms

RANKS = {"member": 1, "moderator": 2, "owner": 3}
BASE_ROLES = ("owner", "moderator", "member")

# In the order the role editor lists them.
KEYS = (
    "administrator",
    "manageChannels",
    "manageMessages",
    "kickMembers",
    "banMembers",
    "timeoutMembers",
    "manageRoles",
    "manageInvites",
    "managePosts",
    "manageTags",
    "moveMembers",
    "viewAuditLog",
    "bypassSlowmode",
)
MODERATOR_KEYS = frozenset(KEYS) - {"administrator", "manageRoles"}
# Any of these lets a member read the moderation log: whoever moderates may see what the others did.
LOG_KEYS = ("viewAuditLog", "kickMembers", "banMembers", "timeoutMembers", "manageMessages", "manageRoles")

ROLE_PREFIX = "role:"

SERVER_NOT_FOUND = "Сервер не найден"
NOT_A_MEMBER = "Вы не участник этого сервера"
NO_RIGHT = "У вас нет прав на это действие"
NOT_ON_OWNER = "С владельцем сервера так нельзя"
NOT_ON_SELF = "С собой так нельзя"
NOT_ON_EQUAL = "Нельзя: у участника такая же или более высокая роль"


def parse_keys(text: str) -> list[str]:
    """The stored permission keys of a role; a damaged value grants nothing."""
    try:
        value = json.loads(text)
    except ValueError:
        return []
    return [k for k in value if k in KEYS] if isinstance(value, list) else []


@dataclass(frozen=True)
class Standing:
    """A member's place in one server, read once per request."""
    server_id: str
    user_id: str
    role: str  # the base role
    role_ids: frozenset[str]
    top_position: int | None  # the highest (smallest) position among the custom roles
    granted: frozenset[str]  # the keys of the custom roles
    timeout_until: int

    @property
    def is_owner(self) -> bool:
        return self.role == "owner"

    @property
    def rank(self) -> int:
        return RANKS.get(self.role, 0)

    def has(self, key: str) -> bool:
        return self.is_owner or "administrator" in self.granted or key in self.granted or (
            self.role == "moderator" and key in MODERATOR_KEYS)

    def keys(self) -> list[str]:
        """Every key the member holds, as the server's ``myPermissions`` lists them."""
        return [k for k in KEYS if self.has(k)]

    def timed_out(self, now: int | None = None) -> bool:
        return self.timeout_until > (now_ms() if now is None else now)

    def sees(self, allowed_roles: str) -> bool:
        """Whether a channel with this ``allowed_roles`` is visible to the member."""
        allowed = role_id_list(allowed_roles)
        if not allowed or self.is_owner or "administrator" in self.granted:
            return True
        return not self.role_ids.isdisjoint(allowed)

    def meets(self, requirement: str) -> bool:
        """Whether the member passes a channel's write, speak or create-posts requirement."""
        requirement = requirement or "member"
        if self.is_owner or "administrator" in self.granted:
            return True
        if requirement.startswith(ROLE_PREFIX):
            return requirement[len(ROLE_PREFIX):] in self.role_ids
        return self.rank >= RANKS.get(requirement, 99)

    def outranks(self, other: "Standing") -> bool:
        """Whether this member stands above the other (see the module's notes)."""
        if other.is_owner:
            return False
        if self.is_owner:
            return True
        if self.rank != other.rank:
            return self.rank > other.rank
        if self.top_position is None:
            return False
        return other.top_position is None or self.top_position < other.top_position

    def manages_position(self, position: int) -> bool:
        """Whether the member may edit, delete and hand out a role at this position."""
        if self.is_owner:
            return True
        if not self.has("manageRoles") or self.top_position is None:
            return False
        return position > self.top_position


def role_id_list(allowed_roles: str) -> set[str]:
    return {part.strip() for part in allowed_roles.split(",") if part.strip()}


def standing(conn: sqlite3.Connection, server_id: str, user_id: str) -> Standing | None:
    """The member's standing, or None for someone who is not a member."""
    member = conn.execute("SELECT role, timeout_until FROM server_members WHERE server_id = ? AND user_id = ?",
                          (server_id, user_id)).fetchone()
    if member is None:
        return None
    rows = conn.execute(
        "SELECT roles.id, roles.position, roles.permissions FROM member_roles JOIN roles ON roles.id = member_roles.role_id"
        " WHERE member_roles.server_id = ? AND member_roles.user_id = ?", (server_id, user_id)).fetchall()
    granted: set[str] = set()
    for row in rows:
        granted.update(parse_keys(row["permissions"]))
    return Standing(
        server_id=server_id,
        user_id=user_id,
        role=member["role"],
        role_ids=frozenset(r["id"] for r in rows),
        top_position=min((r["position"] for r in rows), default=None),
        granted=frozenset(granted),
        timeout_until=member["timeout_until"],
    )


def load_server(conn: sqlite3.Connection, server_id: str) -> sqlite3.Row:
    row = conn.execute("SELECT * FROM servers WHERE id = ?", (server_id,)).fetchone()
    if row is None:
        raise ApiError(404, SERVER_NOT_FOUND)
    return row


def require_standing(conn: sqlite3.Connection, server_id: str, user_id: str) -> Standing:
    """The member's standing: 404 for an unknown server, 403 for someone who is not a member."""
    load_server(conn, server_id)
    found = standing(conn, server_id, user_id)
    if found is None:
        raise ApiError(403, NOT_A_MEMBER)
    return found


def require(conn: sqlite3.Connection, server_id: str, user_id: str, *keys: str) -> Standing:
    """The member's standing if they hold any of the keys; 404, or 403 otherwise."""
    found = require_standing(conn, server_id, user_id)
    if not any(found.has(k) for k in keys):
        raise ApiError(403, NO_RIGHT)
    return found


def require_above(actor: Standing, target: Standing) -> None:
    """403 unless the actor may act on the target."""
    if target.is_owner:
        raise ApiError(403, NOT_ON_OWNER)
    if actor.user_id == target.user_id:
        raise ApiError(403, NOT_ON_SELF)
    if not actor.outranks(target):
        raise ApiError(403, NOT_ON_EQUAL)


_ADMIN_ROLE = "EXISTS (SELECT 1 FROM json_each({r}.permissions) WHERE json_each.value = 'administrator')"


def visible_members(server_id: str, allowed_roles: str) -> tuple[str, tuple[str, ...]]:
    """The members who see a channel, as a query of user ids and its parameters (Standing.sees in SQL,
    for event audiences)."""
    allowed = sorted(role_id_list(allowed_roles))
    if not allowed:
        return "SELECT user_id FROM server_members WHERE server_id = ?", (server_id,)
    return (
        "SELECT sm.user_id FROM server_members AS sm WHERE sm.server_id = ? AND (sm.role = 'owner'"
        " OR EXISTS (SELECT 1 FROM member_roles AS mr JOIN roles AS r ON r.id = mr.role_id"
        " WHERE mr.server_id = sm.server_id AND mr.user_id = sm.user_id"
        f" AND (instr(?, ',' || r.id || ',') > 0 OR {_ADMIN_ROLE.format(r='r')})))",
        (server_id, "," + ",".join(allowed) + ","),
    )


def visible_channel_condition(channel: str, member: str) -> str:
    """A SQL condition without parameters: the channel row aliased ``channel`` is visible to the
    membership row aliased ``member`` (for listings that join the two)."""
    return (
        f"({channel}.allowed_roles = '' OR {member}.role = 'owner'"
        f" OR EXISTS (SELECT 1 FROM member_roles AS vmr JOIN roles AS vr ON vr.id = vmr.role_id"
        f" WHERE vmr.server_id = {member}.server_id AND vmr.user_id = {member}.user_id"
        f" AND (instr(',' || replace({channel}.allowed_roles, ' ', '') || ',', ',' || vr.id || ',') > 0"
        f" OR {_ADMIN_ROLE.format(r='vr')})))"
    )
