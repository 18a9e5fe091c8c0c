"""Custom roles, who holds them, a member's base role and a member's look on one server.

Roles are managed by the owner and by holders of "manageRoles", who reach only the roles below their own
highest one and may put into a role only rights they hold themselves: nobody climbs above where the owner
put them. Every change is announced with "RolesChanged", so that members reload the roles, the member
list and their own rights.
"""

from __future__ import annotations

import re
import sqlite3
from typing import Any

from aiohttp import web

from . import api, auditlog, events
from .ids import new_id, now_ms
from .permissions import KEYS, NO_RIGHT, ROLE_PREFIX, Standing, parse_keys, require, require_standing, standing
from .servers import servers_changed, write
from .sessions import require_user

ROLE_NAME_MAX = 32
NICK_MAX = 32
ROLES_MAX = 100
_COLOR = re.compile(r"#[0-9A-Fa-f]{6}")

ROLE_NOT_FOUND = "Роль не найдена"
MEMBER_NOT_FOUND = "Участник не найден"
ROLE_ABOVE = "Эта роль не ниже вашей высшей роли"
RIGHT_NOT_HELD = "Нельзя выдать роли право, которого нет у вас"


def role_json(row: sqlite3.Row) -> dict[str, Any]:
    return {"id": row["id"], "name": row["name"], "color": row["color"], "position": row["position"],
            "permissions": parse_keys(row["permissions"])}


def server_roles(conn: sqlite3.Connection, server_id: str) -> list[sqlite3.Row]:
    return conn.execute("SELECT * FROM roles WHERE server_id = ? ORDER BY position, id", (server_id,)).fetchall()


def _renumber(conn: sqlite3.Connection, ordered_ids: list[str]) -> None:
    # Positions stay 1, 2, 3, ... in hierarchy order, so that "below" means the same to every client.
    conn.executemany("UPDATE roles SET position = ? WHERE id = ?",
                     [(index + 1, role_id) for index, role_id in enumerate(ordered_ids)])


def _roles_changed(conn: sqlite3.Connection, server_id: str) -> None:
    events.emit(conn, {"type": "RolesChanged", "server_id": server_id}, events.SERVER_MEMBERS, (server_id,))


# --- checking input ------------------------------------------------------------------------------------------

def _role_name(value: Any) -> str:
    if not isinstance(value, str) or not value.strip():
        raise api.ApiError(400, "Введите название роли")
    name = value.strip()
    if len(name) > ROLE_NAME_MAX:
        raise api.ApiError(400, f"Название роли не длиннее {ROLE_NAME_MAX} символов")
    return name


def color_value(value: Any, field: str = "color") -> str:
    """A colour: "#" and six hex digits, or empty for none."""
    if not isinstance(value, str) or not (value == "" or _COLOR.fullmatch(value)):
        raise api.ApiError(400, f"{field}: цвет вида #RRGGBB или пусто")
    return value


def _keys(value: Any) -> list[str]:
    if not isinstance(value, list) or not all(isinstance(k, str) and k in KEYS for k in value):
        raise api.ApiError(400, "permissions: список известных прав")
    return [k for k in KEYS if k in value]


def _position(value: Any) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not 1 <= value <= ROLES_MAX:
        raise api.ApiError(400, f"position: целое число от 1 до {ROLES_MAX}")
    return value


def _grantable(actor: Standing, keys: set[str]) -> None:
    if not all(actor.has(k) for k in keys):
        raise api.ApiError(403, RIGHT_NOT_HELD)


def _load_role(conn: sqlite3.Connection, server_id: str, role_id: str) -> sqlite3.Row:
    row = conn.execute("SELECT * FROM roles WHERE id = ? AND server_id = ?", (role_id, server_id)).fetchone()
    if row is None:
        raise api.ApiError(404, ROLE_NOT_FOUND)
    return row


def _managed_role(conn: sqlite3.Connection, actor: Standing, role_id: str) -> sqlite3.Row:
    role = _load_role(conn, actor.server_id, role_id)
    if not actor.manages_position(role["position"]):
        raise api.ApiError(403, ROLE_ABOVE)
    return role


def target_member(conn: sqlite3.Connection, server_id: str, user_id: str) -> Standing:
    found = standing(conn, server_id, user_id)
    if found is None:
        raise api.ApiError(404, MEMBER_NOT_FOUND)
    return found


# --- roles ---------------------------------------------------------------------------------------------------

def create_role(conn: sqlite3.Connection, me: str, server_id: str, body: dict[str, Any]) -> dict[str, Any]:
    name = _role_name(body.get("name"))
    color = color_value(body.get("color", ""))
    keys = _keys(body.get("permissions", []))
    actor = require(conn, server_id, me, "manageRoles")
    _grantable(actor, set(keys))
    existing = server_roles(conn, server_id)
    if len(existing) >= ROLES_MAX:
        raise api.ApiError(400, f"На сервере не больше {ROLES_MAX} ролей")
    role_id = new_id()
    # A new role starts at the bottom, below everyone's, the creator's included.
    conn.execute("INSERT INTO roles (id, server_id, name, color, position, permissions, created_at)"
                 " VALUES (?, ?, ?, ?, ?, ?, ?)",
                 (role_id, server_id, name, color, len(existing) + 1, api.dumps(keys), now_ms()))
    auditlog.record(conn, server_id, "role_create", me, detail=f"создана роль «{name}»")
    _roles_changed(conn, server_id)
    return role_json(_load_role(conn, server_id, role_id))


def update_role(conn: sqlite3.Connection, me: str, server_id: str, role_id: str,
                body: dict[str, Any]) -> dict[str, Any]:
    actor = require(conn, server_id, me, "manageRoles")
    role = _managed_role(conn, actor, role_id)
    changes: dict[str, Any] = {}
    if "name" in body:
        changes["name"] = _role_name(body["name"])
    if "color" in body:
        changes["color"] = color_value(body["color"])
    if "permissions" in body:
        keys = _keys(body["permissions"])
        # Rights the role had already stay, even those the editor lacks; only new ones need holding.
        _grantable(actor, set(keys) - set(parse_keys(role["permissions"])))
        changes["permissions"] = api.dumps(keys)
    if changes:
        # Column names come from the fixed fields above, never from the request.
        assignments = ", ".join(f"{column} = ?" for column in changes)
        conn.execute(f"UPDATE roles SET {assignments} WHERE id = ?", (*changes.values(), role_id))
    if "position" in body:
        position = _position(body["position"])
        if not actor.manages_position(position):
            raise api.ApiError(403, ROLE_ABOVE)
        order = [r["id"] for r in server_roles(conn, server_id) if r["id"] != role_id]
        order.insert(min(position, len(order) + 1) - 1, role_id)
        _renumber(conn, order)
    after = _load_role(conn, server_id, role_id)
    auditlog.record(conn, server_id, "role_update", me, detail=f"роль «{after['name']}» обновлена")
    _roles_changed(conn, server_id)
    return role_json(after)


def delete_role(conn: sqlite3.Connection, me: str, server_id: str, role_id: str) -> None:
    actor = require(conn, server_id, me, "manageRoles")
    role = _managed_role(conn, actor, role_id)
    # Holders lose it with the row. A channel limited to this role stays limited: nobody holds the role any
    # more, so only the owner and administrators see it, rather than everyone. A requirement of the role is
    # passed by the same two, which is what "owner" means; it says so instead of naming a role that is gone.
    conn.execute("DELETE FROM roles WHERE id = ?", (role_id,))
    for field in ("write_role", "speak_role", "create_posts_role"):
        # The field names come from the fixed tuple above.
        conn.execute(f"UPDATE channels SET {field} = 'owner' WHERE server_id = ? AND {field} = ?",
                     (server_id, ROLE_PREFIX + role_id))
    _renumber(conn, [r["id"] for r in server_roles(conn, server_id)])
    auditlog.record(conn, server_id, "role_delete", me, detail=f"удалена роль «{role['name']}»")
    _roles_changed(conn, server_id)


# --- members -------------------------------------------------------------------------------------------------

def set_member_roles(conn: sqlite3.Connection, me: str, server_id: str, user_id: str, role_ids: Any) -> None:
    if not isinstance(role_ids, list) or not all(isinstance(r, str) for r in role_ids) or len(role_ids) > ROLES_MAX:
        raise api.ApiError(400, "role_ids: список идентификаторов ролей")
    actor = require(conn, server_id, me, "manageRoles")
    target = target_member(conn, server_id, user_id)
    if not actor.is_owner and target.user_id != actor.user_id and not actor.outranks(target):
        raise api.ApiError(403, NO_RIGHT)
    known = {r["id"]: r for r in server_roles(conn, server_id)}
    wanted = set(role_ids)
    if not wanted <= set(known):
        raise api.ApiError(400, "role_ids: только роли этого сервера")
    touched = wanted ^ target.role_ids
    if not all(actor.manages_position(known[r]["position"]) for r in touched):
        raise api.ApiError(403, ROLE_ABOVE)
    if not touched:
        return
    conn.execute("DELETE FROM member_roles WHERE server_id = ? AND user_id = ?", (server_id, user_id))
    conn.executemany("INSERT INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)",
                     [(server_id, user_id, r) for r in sorted(wanted)])
    auditlog.record(conn, server_id, "role_assign", me, target_id=user_id)
    _roles_changed(conn, server_id)


BASE_ROLE_TEXTS = {"moderator": "модератор", "member": "участник"}


def set_base_role(conn: sqlite3.Connection, me: str, server_id: str, user_id: str, role: Any) -> None:
    if role not in BASE_ROLE_TEXTS:
        raise api.ApiError(400, "role: moderator или member")
    if not require_standing(conn, server_id, me).is_owner:
        raise api.ApiError(403, "Назначать модераторов может только владелец сервера")
    target = target_member(conn, server_id, user_id)
    if target.is_owner:
        raise api.ApiError(403, "Роль владельца не меняется")
    if target.role == role:
        return
    conn.execute("UPDATE server_members SET role = ? WHERE server_id = ? AND user_id = ?", (role, server_id, user_id))
    auditlog.record(conn, server_id, "role", me, target_id=user_id, detail=BASE_ROLE_TEXTS[role])
    servers_changed(conn, server_id)


def set_appearance(conn: sqlite3.Connection, me: str, server_id: str, user_id: str, body: dict[str, Any]) -> None:
    changes: dict[str, str] = {}
    if "color" in body:
        changes["nick_color"] = color_value(body["color"])
    if "nick" in body:
        nick = body["nick"]
        if not isinstance(nick, str) or len(nick.strip()) > NICK_MAX:
            raise api.ApiError(400, f"Ник на сервере не длиннее {NICK_MAX} символов")
        changes["server_nick"] = nick.strip()
    if not changes:
        raise api.ApiError(400, "Укажите color или nick")
    actor = require_standing(conn, server_id, me)
    target = target_member(conn, server_id, user_id)
    # One's own look is one's own; somebody else's is the business of those who hand out roles.
    if target.user_id != actor.user_id and not (
            actor.is_owner or (actor.has("manageRoles") and actor.outranks(target))):
        raise api.ApiError(403, NO_RIGHT)
    assignments = ", ".join(f"{column} = ?" for column in changes)
    conn.execute(f"UPDATE server_members SET {assignments} WHERE server_id = ? AND user_id = ?",
                 (*changes.values(), server_id, user_id))
    notice: dict[str, Any] = {"type": "MemberAppearanceChanged", "server_id": server_id, "user_id": user_id}
    if "nick_color" in changes:
        notice["color"] = changes["nick_color"]
    if "server_nick" in changes:
        notice["nick"] = changes["server_nick"]
    events.emit(conn, notice, events.SERVER_MEMBERS, (server_id,))


# --- REST routes ---------------------------------------------------------------------------------------------

async def get_roles(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def read(c: sqlite3.Connection) -> list[dict[str, Any]]:
        require_standing(c, server_id, me["id"])
        return [role_json(r) for r in server_roles(c, server_id)]

    return api.ok({"roles": await request.app["db"].read(read)})


async def post_role(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]
    body = await api.read_json(request)
    return api.ok({"role": await write(request, lambda c: create_role(c, me["id"], server_id, body))})


async def patch_role(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id, role_id = request.match_info["server_id"], request.match_info["role_id"]
    body = await api.read_json(request)
    return api.ok({"role": await write(request, lambda c: update_role(c, me["id"], server_id, role_id, body))})


async def remove_role(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id, role_id = request.match_info["server_id"], request.match_info["role_id"]
    await write(request, lambda c: delete_role(c, me["id"], server_id, role_id))
    return api.ok({})


async def post_member_roles(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id, user_id = request.match_info["server_id"], request.match_info["user_id"]
    body = await api.read_json(request)
    await write(request, lambda c: set_member_roles(c, me["id"], server_id, user_id, body.get("role_ids")))
    return api.ok({})


async def post_member_role(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id, user_id = request.match_info["server_id"], request.match_info["user_id"]
    body = await api.read_json(request)
    await write(request, lambda c: set_base_role(c, me["id"], server_id, user_id, body.get("role")))
    return api.ok({})


async def post_appearance(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id, user_id = request.match_info["server_id"], request.match_info["user_id"]
    body = await api.read_json(request)
    await write(request, lambda c: set_appearance(c, me["id"], server_id, user_id, body))
    return api.ok({})


def setup(app: web.Application) -> None:
    app.router.add_get("/api/servers/{server_id}/roles", get_roles)
    app.router.add_post("/api/servers/{server_id}/roles", post_role)
    app.router.add_patch("/api/servers/{server_id}/roles/{role_id}", patch_role)
    app.router.add_delete("/api/servers/{server_id}/roles/{role_id}", remove_role)
    app.router.add_post("/api/servers/{server_id}/members/{user_id}/roles", post_member_roles)
    app.router.add_post("/api/servers/{server_id}/members/{user_id}/role", post_member_role)
    app.router.add_post("/api/servers/{server_id}/members/{user_id}/appearance", post_appearance)
