"""The member list of a server, with each member's roles, look, time-out and presence as the other members
see it."""

from __future__ import annotations

import sqlite3
from typing import Any

from aiohttp import web

from . import api, presence
from .ids import now_ms
from .permissions import RANKS, require_standing
from .sessions import require_user


def _roles_by_member(conn: sqlite3.Connection, server_id: str) -> dict[str, list[sqlite3.Row]]:
    held: dict[str, list[sqlite3.Row]] = {}
    for row in conn.execute(
            "SELECT member_roles.user_id, roles.id, roles.name, roles.color FROM member_roles"
            " JOIN roles ON roles.id = member_roles.role_id WHERE member_roles.server_id = ?"
            " ORDER BY roles.position, roles.id", (server_id,)):
        held.setdefault(row["user_id"], []).append(row)
    return held


def member_list(conn: sqlite3.Connection, server_id: str) -> list[dict[str, Any]]:
    rows = conn.execute(
        "SELECT users.id, users.nickname, users.nickname_key, users.avatar, users.avatar_frame, users.badge,"
        " server_members.role, server_members.joined_at, server_members.join_method, server_members.server_nick,"
        " server_members.nick_color, server_members.timeout_until"
        " FROM server_members JOIN users ON users.id = server_members.user_id"
        " WHERE server_members.server_id = ?", (server_id,)).fetchall()
    # Owner first, then moderators, then everyone else, each group by name.
    rows.sort(key=lambda r: (-RANKS.get(r["role"], 0), r["nickname_key"], r["id"]))
    held = _roles_by_member(conn, server_id)
    now = now_ms()
    members = []
    for row in rows:
        seen = presence.visible(conn, row["id"])
        roles = held.get(row["id"], [])
        members.append({
            "id": row["id"],
            "nickname": row["nickname"],
            "serverNick": row["server_nick"],
            "nickColor": row["nick_color"],
            # The colour of the highest role that has one.
            "roleColor": next((r["color"] for r in roles if r["color"]), ""),
            "roles": [{"id": r["id"], "name": r["name"], "color": r["color"]} for r in roles],
            "avatar": row["avatar"],
            "avatarFrame": row["avatar_frame"],
            "badge": row["badge"],
            "role": row["role"],
            "joinedAt": row["joined_at"],
            "joinMethod": row["join_method"],
            "online": seen["status"] != "offline",
            "status": seen["status"],
            "activity": seen["activity"],
            "customStatus": seen["custom_status"],
            "lastSeen": seen["last_seen"],
            "timeoutUntil": row["timeout_until"] if row["timeout_until"] > now else 0,
        })
    return members


async def get_members(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def read(c: sqlite3.Connection) -> list[dict[str, Any]]:
        require_standing(c, server_id, me["id"])
        return member_list(c, server_id)

    return api.ok({"members": await request.app["db"].read(read)})


def setup(app: web.Application) -> None:
    app.router.add_get("/api/servers/{server_id}/members", get_members)
