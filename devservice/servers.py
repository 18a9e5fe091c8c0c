"""Servers and their channels: creating, listing, inviting by link, joining and leaving.

Membership decides everything else: who reads a channel, who receives its events, whose search sees it.
"""

from __future__ import annotations

import secrets
import sqlite3
import string
from typing import Any

from aiohttp import web

from . import api, events
from .ids import new_id, now_ms
from .rooms import RANKS, member_role
from .sessions import require_user
from .users import picture_field

NAME_MAX = 100
CHANNEL_TYPES = ("text", "voice", "forum")
INVITE_USES = (0, 1, 10, 50)
INVITE_CODE_LENGTH = 8
_CODE_ALPHABET = string.ascii_letters + string.digits

SERVER_NOT_FOUND = "Сервер не найден"
NOT_A_MEMBER = "Вы не участник этого сервера"
MODERATORS_ONLY = "Это могут только владелец и модераторы сервера"

# A new server gets these unless the request lists its own.
DEFAULT_CHANNELS = (("общий", "text"), ("Голосовой", "voice"))


def channel_json(row: sqlite3.Row) -> dict[str, Any]:
    return {
        "id": row["id"],
        "name": row["name"],
        "type": row["type"],
        "write_role": row["write_role"],
        "speak_role": row["speak_role"],
        "slowmode": row["slowmode"],
        "description": row["description"],
        "create_posts_role": row["create_posts_role"],
        "allowed_roles": row["allowed_roles"],
    }


def server_json(conn: sqlite3.Connection, row: sqlite3.Row, role: str) -> dict[str, Any]:
    channels = conn.execute("SELECT * FROM channels WHERE server_id = ? ORDER BY position, id", (row["id"],))
    return {
        "id": row["id"],
        "name": row["name"],
        "icon": row["icon"],
        "banner": row["banner"],
        "badge": row["badge"],
        "ownerId": row["owner_id"],
        "myRole": role,
        # Custom roles and their permission keys come with moderation; until then nobody holds any.
        "myPermissions": [],
        "description": row["description"],
        "isPublic": bool(row["is_public"]),
        "wallpaper": row["wallpaper"],
        "channels": [channel_json(c) for c in channels],
    }


def _name(body: dict[str, Any], field: str = "name") -> str:
    name = api.text_field(body, field).strip()
    if not name:
        raise api.ApiError(400, "Введите название")
    if len(name) > NAME_MAX:
        raise api.ApiError(400, f"Название не длиннее {NAME_MAX} символов")
    return name


def _channel_type(value: Any) -> str:
    if value not in CHANNEL_TYPES:
        raise api.ApiError(400, "Неизвестный тип канала")
    return value


def add_channel_row(conn: sqlite3.Connection, server_id: str, name: str, kind: str, *, description: str = "",
                    create_posts_role: str = "member") -> sqlite3.Row:
    position = conn.execute("SELECT COALESCE(MAX(position), -1) + 1 FROM channels WHERE server_id = ?",
                            (server_id,)).fetchone()[0]
    channel_id = new_id()
    conn.execute(
        "INSERT INTO channels (id, server_id, name, type, description, create_posts_role, position, created_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        (channel_id, server_id, name, kind, description, create_posts_role, position, now_ms()),
    )
    return conn.execute("SELECT * FROM channels WHERE id = ?", (channel_id,)).fetchone()


def _load_server(conn: sqlite3.Connection, server_id: str) -> sqlite3.Row:
    row = conn.execute("SELECT * FROM servers WHERE id = ?", (server_id,)).fetchone()
    if row is None:
        raise api.ApiError(404, SERVER_NOT_FOUND)
    return row


def _require_member(conn: sqlite3.Connection, server_id: str, user_id: str) -> tuple[sqlite3.Row, str]:
    server = _load_server(conn, server_id)
    role = member_role(conn, server_id, user_id)
    if role is None:
        raise api.ApiError(403, NOT_A_MEMBER)
    return server, role


def _require_moderator(conn: sqlite3.Connection, server_id: str, user_id: str) -> sqlite3.Row:
    server, role = _require_member(conn, server_id, user_id)
    if RANKS[role] < RANKS["moderator"]:
        raise api.ApiError(403, MODERATORS_ONLY)
    return server


def _servers_changed(conn: sqlite3.Connection, server_id: str, extra_user: str | None = None) -> None:
    if extra_user is None:
        events.emit(conn, {"type": "ServersChanged", "server_id": server_id}, events.SERVER_MEMBERS, (server_id,))
    else:
        events.emit(conn, {"type": "ServersChanged", "server_id": server_id},
                    events.SERVER_MEMBERS + " UNION SELECT ?", (server_id, extra_user))


def _join(conn: sqlite3.Connection, server_id: str, user_id: str, method: str) -> None:
    conn.execute("INSERT INTO server_members (server_id, user_id, role, joined_at, join_method)"
                 " VALUES (?, ?, 'member', ?, ?)", (server_id, user_id, now_ms(), method))
    _servers_changed(conn, server_id)


async def list_servers(request: web.Request) -> web.Response:
    me = await require_user(request)

    def read(c: sqlite3.Connection) -> list[dict[str, Any]]:
        rows = c.execute(
            "SELECT servers.*, server_members.role AS my_role FROM servers JOIN server_members"
            " ON server_members.server_id = servers.id WHERE server_members.user_id = ?"
            " ORDER BY server_members.joined_at, servers.id", (me["id"],)).fetchall()
        return [server_json(c, r, r["my_role"]) for r in rows]

    return api.ok({"servers": await request.app["db"].read(read)})


async def get_server(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def read(c: sqlite3.Connection) -> dict[str, Any]:
        server, role = _require_member(c, server_id, me["id"])
        return server_json(c, server, role)

    return api.ok({"server": await request.app["db"].read(read)})


async def create_server(request: web.Request) -> web.Response:
    me = await require_user(request)
    body = await api.read_json(request)
    name = _name(body)
    icon = picture_field(body, "icon") if body.get("icon") is not None else ""
    wanted = body.get("channels")
    if wanted is None:
        channels = list(DEFAULT_CHANNELS)
    else:
        if not isinstance(wanted, list) or not all(isinstance(c, dict) for c in wanted) or len(wanted) > 50:
            raise api.ApiError(400, "channels: список объектов с name и type")
        channels = [(_name(c), _channel_type(c.get("type", "text"))) for c in wanted]

    def create(c: sqlite3.Connection) -> dict[str, Any]:
        server_id = new_id()
        c.execute("INSERT INTO servers (id, name, icon, owner_id, created_at) VALUES (?, ?, ?, ?, ?)",
                  (server_id, name, icon, me["id"], now_ms()))
        c.execute("INSERT INTO server_members (server_id, user_id, role, joined_at, join_method)"
                  " VALUES (?, ?, 'owner', ?, 'owner')", (server_id, me["id"], now_ms()))
        for channel_name, kind in channels:
            add_channel_row(c, server_id, channel_name, kind)
        c.execute("INSERT INTO user_stats (user_id, servers_created) VALUES (?, 1)"
                  " ON CONFLICT(user_id) DO UPDATE SET servers_created = servers_created + 1", (me["id"],))
        _servers_changed(c, server_id)
        return server_json(c, _load_server(c, server_id), "owner")

    server = await request.app["db"].write(create)
    request.app["event_pump"].kick()
    return api.ok({"server": server})


async def update_server(request: web.Request) -> web.Response:
    """Renames the server and changes the optional fields given; the owner only."""
    me = await require_user(request)
    server_id = request.match_info["server_id"]
    body = await api.read_json(request)
    changes: dict[str, Any] = {"name": _name(body)}
    for field in ("icon", "banner"):
        picture = picture_field(body, field)
        if picture is not None:
            changes[field] = picture
    # The wallpaper is no picture: the JSON text of the emoji pattern drawn behind the chat.
    for field in ("description", "wallpaper"):
        if field in body:
            changes[field] = api.text_field(body, field)
    if "is_public" in body:
        if not isinstance(body["is_public"], bool):
            raise api.ApiError(400, "is_public: true или false")
        changes["is_public"] = 1 if body["is_public"] else 0

    def update(c: sqlite3.Connection) -> None:
        _, role = _require_member(c, server_id, me["id"])
        if role != "owner":
            raise api.ApiError(403, "Изменять сервер может только владелец")
        # Column names come from the fixed list above, never from the request.
        assignments = ", ".join(f"{column} = ?" for column in changes)
        c.execute(f"UPDATE servers SET {assignments} WHERE id = ?", (*changes.values(), server_id))
        _servers_changed(c, server_id)

    await request.app["db"].write(update)
    request.app["event_pump"].kick()
    return api.ok({})


async def add_channel(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]
    body = await api.read_json(request)
    name = _name(body)
    kind = _channel_type(body.get("type"))
    description = api.text_field(body, "description", required=False)
    posts_role = api.text_field(body, "create_posts_role", required=False, default="member")

    def create(c: sqlite3.Connection) -> dict[str, Any]:
        _require_moderator(c, server_id, me["id"])
        row = add_channel_row(c, server_id, name, kind, description=description, create_posts_role=posts_role)
        _servers_changed(c, server_id)
        return channel_json(row)

    channel = await request.app["db"].write(create)
    request.app["event_pump"].kick()
    return api.ok({"channel": channel})


def _invite_url(request: web.Request, code: str) -> str:
    return f"{request.app['self_url']}/invite/{code}"


async def get_invite_link(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def read(c: sqlite3.Connection) -> sqlite3.Row | None:
        _require_member(c, server_id, me["id"])
        return c.execute(
            "SELECT * FROM invite_links WHERE server_id = ? AND (max_uses = 0 OR uses < max_uses)"
            " ORDER BY created_at DESC, rowid DESC LIMIT 1", (server_id,)).fetchone()

    row = await request.app["db"].read(read)
    link = None if row is None else {"url": _invite_url(request, row["code"]), "maxUses": row["max_uses"]}
    return api.ok({"link": link})


async def create_invite_link(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]
    body = await api.read_json(request)
    max_uses = body.get("maxUses", 0)
    if isinstance(max_uses, bool) or max_uses not in INVITE_USES:
        raise api.ApiError(400, "maxUses: 0, 1, 10 или 50")
    code = "".join(secrets.choice(_CODE_ALPHABET) for _ in range(INVITE_CODE_LENGTH))

    def create(c: sqlite3.Connection) -> None:
        _require_moderator(c, server_id, me["id"])
        c.execute("INSERT INTO invite_links (code, server_id, max_uses, created_by, created_at)"
                  " VALUES (?, ?, ?, ?, ?)", (code, server_id, max_uses, me["id"], now_ms()))

    await request.app["db"].write(create)
    return api.ok({"link": _invite_url(request, code), "maxUses": max_uses})


def invite_code(text: str) -> str:
    """The code of a pasted invite: a bare code, or the last segment after "/invite/" of a link."""
    text = text.strip()
    if "/invite/" in text:
        text = text.rsplit("/invite/", 1)[1]
        for stop in "?#/":
            text = text.split(stop, 1)[0]
    return text.strip()


async def join_by_link(request: web.Request) -> web.Response:
    me = await require_user(request)
    body = await api.read_json(request)
    code = invite_code(api.text_field(body, "code", required=False))
    if not code:
        raise api.ApiError(400, "Вставь код или ссылку-приглашение")

    def join(c: sqlite3.Connection) -> dict[str, Any]:
        link = c.execute("SELECT * FROM invite_links WHERE code = ?", (code,)).fetchone()
        if link is None or (link["max_uses"] and link["uses"] >= link["max_uses"]):
            raise api.ApiError(404, "Приглашение недействительно или устарело")
        server = _load_server(c, link["server_id"])
        role = member_role(c, server["id"], me["id"])
        if role is None:
            c.execute("UPDATE invite_links SET uses = uses + 1 WHERE code = ?", (code,))
            _join(c, server["id"], me["id"], "link")
            role = "member"
        return server_json(c, server, role)

    server = await request.app["db"].write(join)
    request.app["event_pump"].kick()
    return api.ok({"server": server})


async def join_server(request: web.Request) -> web.Response:
    """Joining without an invite: public servers only."""
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def join(c: sqlite3.Connection) -> None:
        server = _load_server(c, server_id)
        if member_role(c, server_id, me["id"]) is not None:
            return
        if not server["is_public"]:
            raise api.ApiError(403, "Вступить на этот сервер можно только по приглашению")
        _join(c, server_id, me["id"], "id")

    await request.app["db"].write(join)
    request.app["event_pump"].kick()
    return api.ok({})


async def leave_server(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def leave(c: sqlite3.Connection) -> None:
        _, role = _require_member(c, server_id, me["id"])
        if role == "owner":
            raise api.ApiError(400, "Владелец не может покинуть сервер — его можно только удалить")
        c.execute("DELETE FROM server_members WHERE server_id = ? AND user_id = ?", (server_id, me["id"]))
        # The one who left hears of it too (their other devices drop the server), and nothing more after.
        _servers_changed(c, server_id, extra_user=me["id"])

    await request.app["db"].write(leave)
    request.app["event_pump"].kick()
    return api.ok({})


def setup(app: web.Application) -> None:
    app.router.add_get("/api/servers", list_servers)
    app.router.add_post("/api/servers", create_server)
    app.router.add_get("/api/servers/{server_id}", get_server)
    app.router.add_patch("/api/servers/{server_id}", update_server)
    app.router.add_post("/api/servers/{server_id}/channels", add_channel)
    app.router.add_get("/api/servers/{server_id}/invite-link", get_invite_link)
    app.router.add_post("/api/servers/{server_id}/invite-link", create_invite_link)
    app.router.add_post("/api/servers/{server_id}/join", join_server)
    app.router.add_post("/api/servers/{server_id}/leave", leave_server)
    app.router.add_post("/api/join-link", join_by_link)
