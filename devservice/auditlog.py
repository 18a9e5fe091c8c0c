"""The moderation log of a server: who changed the server, its channels, its roles and its members.

Entries keep the names of the actor and the target as they were, so that the log still reads right after
a rename or after the target left. The details follow the few forms the client translates: "на 24 ч.",
"10 мин.", "создана роль «X»", "удалена роль «X»", "роль «X» обновлена"; anything else is shown as it is.
"""

from __future__ import annotations

import sqlite3
from typing import Any

from aiohttp import web

from . import api
from .ids import new_id, now_ms
from .permissions import LOG_KEYS, require
from .sessions import require_user

ACTIONS = ("server_rename", "channel_create", "channel_rename", "channel_slowmode", "channel_delete", "role",
           "role_create", "role_delete", "role_update", "role_assign", "kick", "ban", "unban", "timeout",
           "untimeout")
# Older entries go; a log is read to see what happened lately.
KEEP_PER_SERVER = 500
PAGE = 200


def nickname(conn: sqlite3.Connection, user_id: str) -> str:
    row = conn.execute("SELECT nickname FROM users WHERE id = ?", (user_id,)).fetchone()
    return row["nickname"] if row else ""


def record(conn: sqlite3.Connection, server_id: str, action: str, actor_id: str, *, target_id: str = "",
           target_name: str | None = None, detail: str = "") -> None:
    """Adds an entry; the target's name defaults to the nickname of ``target_id``."""
    if action not in ACTIONS:
        raise ValueError(f"unknown log action {action}")
    if target_name is None:
        target_name = nickname(conn, target_id) if target_id else ""
    conn.execute(
        "INSERT INTO server_log (id, server_id, action, actor_id, actor_name, target_id, target_name, detail,"
        " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (new_id(), server_id, action, actor_id, nickname(conn, actor_id), target_id, target_name, detail, now_ms()))
    conn.execute(
        "DELETE FROM server_log WHERE server_id = ? AND id NOT IN (SELECT id FROM server_log WHERE server_id = ?"
        " ORDER BY created_at DESC, rowid DESC LIMIT ?)", (server_id, server_id, KEEP_PER_SERVER))


def hours_detail(hours: int) -> str:
    return f"на {hours} ч." if hours else "навсегда"


def minutes_detail(minutes: int) -> str:
    return f"{minutes} мин."


def seconds_detail(seconds: int) -> str:
    if seconds == 0:
        return "выкл."
    return minutes_detail(seconds // 60) if seconds % 60 == 0 else f"{seconds} с"


def entries(conn: sqlite3.Connection, server_id: str) -> list[dict[str, Any]]:
    rows = conn.execute("SELECT * FROM server_log WHERE server_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ?",
                        (server_id, PAGE)).fetchall()
    return [{"id": r["id"], "action": r["action"], "actor_name": r["actor_name"], "target_name": r["target_name"],
             "detail": r["detail"], "created_at": r["created_at"]} for r in rows]


async def get_log(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def read(c: sqlite3.Connection) -> list[dict[str, Any]]:
        require(c, server_id, me["id"], *LOG_KEYS)
        return entries(c, server_id)

    return api.ok({"log": await request.app["db"].read(read)})


def setup(app: web.Application) -> None:
    app.router.add_get("/api/servers/{server_id}/log", get_log)
