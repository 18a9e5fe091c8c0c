"""The member list of a server, with each member's presence as the other members see it."""

from __future__ import annotations

import sqlite3
from typing import Any

from aiohttp import web

from . import api, presence
from .permissions import RANKS
from .rooms import member_role
from .sessions import require_user

SERVER_NOT_FOUND = "Сервер не найден"
NOT_A_MEMBER = "Вы не участник этого сервера"


def member_list(conn: sqlite3.Connection, server_id: str) -> list[dict[str, Any]]:
    rows = conn.execute(
        "SELECT users.id, users.nickname, users.nickname_key, users.avatar, users.avatar_frame, users.badge,"
        " server_members.role, server_members.joined_at, server_members.join_method"
        " FROM server_members JOIN users ON users.id = server_members.user_id"
        " WHERE server_members.server_id = ?", (server_id,)).fetchall()
    # Owner first, then moderators, then everyone else, each group by name.
    rows.sort(key=lambda r: (-RANKS.get(r["role"], 0), r["nickname_key"], r["id"]))
    members = []
    for row in rows:
        seen = presence.visible(conn, row["id"])
        members.append({
            "id": row["id"],
            "nickname": row["nickname"],
            # Per-server nicknames, colours and custom roles come with moderation.
            "serverNick": "",
            "nickColor": "",
            "roleColor": "",
            "roles": [],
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
            "timeoutUntil": 0,
        })
    return members


async def get_members(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def read(c: sqlite3.Connection) -> list[dict[str, Any]]:
        if c.execute("SELECT 1 FROM servers WHERE id = ?", (server_id,)).fetchone() is None:
            raise api.ApiError(404, SERVER_NOT_FOUND)
        if member_role(c, server_id, me["id"]) is None:
            raise api.ApiError(403, NOT_A_MEMBER)
        return member_list(c, server_id)

    return api.ok({"members": await request.app["db"].read(read)})


def setup(app: web.Application) -> None:
    app.router.add_get("/api/servers/{server_id}/members", get_members)
