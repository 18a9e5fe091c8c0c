"""The channels of a server: creating, configuring (name, roles, visibility, slow mode) and deleting.

All of it needs "manageChannels". A role requirement names a base role or "role:" and a role of the
same server; a visibility list names roles of the same server only, so that a channel cannot be opened
to, or hidden behind, a role from somewhere else.
"""

from __future__ import annotations

import sqlite3
from typing import Any

from aiohttp import web

from . import api, auditlog
from .permissions import BASE_ROLES, ROLE_PREFIX, require, role_id_list
from .servers import (add_channel_row, channel_json, channel_type, description_field, name_field, servers_changed,
                      write)
from .sessions import require_user

SLOWMODE_MAX = 6 * 3600
REQUIREMENT_FIELDS = ("write_role", "speak_role", "create_posts_role")
CHANNEL_NOT_FOUND = "Канал не найден"


def _server_role_ids(conn: sqlite3.Connection, server_id: str) -> set[str]:
    return {r[0] for r in conn.execute("SELECT id FROM roles WHERE server_id = ?", (server_id,))}


def check_requirement(conn: sqlite3.Connection, server_id: str, field: str, value: Any, current: str = "") -> str:
    if not isinstance(value, str):
        raise api.ApiError(400, f"Поле {field} должно быть строкой")
    if value in BASE_ROLES or value == current:
        return value
    if value.startswith(ROLE_PREFIX) and value[len(ROLE_PREFIX):] in _server_role_ids(conn, server_id):
        return value
    raise api.ApiError(400, f"{field}: member, moderator, owner или role: и роль этого сервера")


def check_allowed_roles(conn: sqlite3.Connection, server_id: str, value: Any, current: str = "") -> str:
    if not isinstance(value, str):
        raise api.ApiError(400, "Поле allowed_roles должно быть строкой")
    wanted = role_id_list(value)
    # Ids of deleted roles that the channel still holds may be sent back as they are.
    if not wanted <= _server_role_ids(conn, server_id) | role_id_list(current):
        raise api.ApiError(400, "allowed_roles: только роли этого сервера")
    return ",".join(sorted(wanted))


def check_slowmode(value: Any) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= SLOWMODE_MAX:
        raise api.ApiError(400, f"slowmode: целое число секунд от 0 до {SLOWMODE_MAX}")
    return value


def _load_channel(conn: sqlite3.Connection, channel_id: str) -> sqlite3.Row:
    row = conn.execute("SELECT * FROM channels WHERE id = ?", (channel_id,)).fetchone()
    if row is None:
        raise api.ApiError(404, CHANNEL_NOT_FOUND)
    return row


def _managed_channel(conn: sqlite3.Connection, channel_id: str, user_id: str) -> sqlite3.Row:
    """The channel, if the user may manage it; a channel hidden from the user is managed by others."""
    channel = _load_channel(conn, channel_id)
    member = require(conn, channel["server_id"], user_id, "manageChannels")
    if not member.sees(channel["allowed_roles"]):
        raise api.ApiError(404, CHANNEL_NOT_FOUND)
    return channel


async def add_channel(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]
    body = await api.read_json(request)
    name = name_field(body)
    kind = channel_type(body.get("type"))
    description = description_field(body) if body.get("description") is not None else ""

    def create(c: sqlite3.Connection) -> dict[str, Any]:
        require(c, server_id, me["id"], "manageChannels")
        posts_role = "member"
        if body.get("create_posts_role") is not None:
            posts_role = check_requirement(c, server_id, "create_posts_role", body["create_posts_role"])
        row = add_channel_row(c, server_id, name, kind, description=description, create_posts_role=posts_role)
        auditlog.record(c, server_id, "channel_create", me["id"], target_id=row["id"], target_name=name)
        servers_changed(c, server_id)
        return channel_json(row)

    return api.ok({"channel": await write(request, create)})


async def update_channel(request: web.Request) -> web.Response:
    """Changes the fields given. An empty or absent name keeps the name: the settings dialog sends one
    when it changes only the rest."""
    me = await require_user(request)
    channel_id = request.match_info["channel_id"]
    body = await api.read_json(request)
    name = api.text_field(body, "name", required=False).strip()
    if name:
        name = name_field(body)
    description = description_field(body) if "description" in body else None
    slowmode = check_slowmode(body["slowmode"]) if "slowmode" in body else None

    def update(c: sqlite3.Connection) -> dict[str, Any]:
        before = _managed_channel(c, channel_id, me["id"])
        server_id = before["server_id"]
        changes: dict[str, Any] = {}
        if name:
            changes["name"] = name
        for field in REQUIREMENT_FIELDS:
            if field in body:
                changes[field] = check_requirement(c, server_id, field, body[field], before[field])
        if "allowed_roles" in body:
            changes["allowed_roles"] = check_allowed_roles(c, server_id, body["allowed_roles"],
                                                           before["allowed_roles"])
        if description is not None:
            changes["description"] = description
        if slowmode is not None:
            changes["slowmode"] = slowmode
        if changes:
            # Column names come from the fixed fields above, never from the request.
            assignments = ", ".join(f"{column} = ?" for column in changes)
            c.execute(f"UPDATE channels SET {assignments} WHERE id = ?", (*changes.values(), channel_id))
        after = _load_channel(c, channel_id)
        if after["name"] != before["name"]:
            auditlog.record(c, server_id, "channel_rename", me["id"], target_id=channel_id, target_name=after["name"])
        if after["slowmode"] != before["slowmode"]:
            auditlog.record(c, server_id, "channel_slowmode", me["id"], target_id=channel_id,
                            target_name=after["name"], detail=auditlog.seconds_detail(after["slowmode"]))
        if changes:
            servers_changed(c, server_id)
        return channel_json(after)

    return api.ok({"channel": await write(request, update)})


async def delete_channel(request: web.Request) -> web.Response:
    me = await require_user(request)
    channel_id = request.match_info["channel_id"]

    def delete(c: sqlite3.Connection) -> None:
        channel = _managed_channel(c, channel_id, me["id"])
        server_id = channel["server_id"]
        # Its messages (with their reactions and pins) and read marks go with it.
        c.execute("DELETE FROM messages WHERE room_id = ?", (channel_id,))
        c.execute("DELETE FROM reads WHERE room_id = ?", (channel_id,))
        c.execute("DELETE FROM channels WHERE id = ?", (channel_id,))
        auditlog.record(c, server_id, "channel_delete", me["id"], target_id=channel_id, target_name=channel["name"])
        servers_changed(c, server_id)

    await write(request, delete)
    return api.ok({})


def setup(app: web.Application) -> None:
    app.router.add_post("/api/servers/{server_id}/channels", add_channel)
    app.router.add_patch("/api/channels/{channel_id}", update_channel)
    app.router.add_delete("/api/channels/{channel_id}", delete_channel)
