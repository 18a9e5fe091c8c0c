"""Servers: creating, listing, reading, editing, deleting, discovering, joining and leaving.

Membership decides everything else: who reads a server and its channels, who receives its events, whose
search sees it. Every way in (a public server's join, an invite link, a friend's invitation) goes through
``join_member``, which turns away whoever is banned.
"""

from __future__ import annotations

import sqlite3
from typing import Any

from aiohttp import web

from . import api, auditlog, events
from .ids import new_id, now_ms
from .permissions import Standing, load_server, require, require_standing, standing
from .sessions import require_user
from .users import fold, picture_field

NAME_MAX = 100
DESCRIPTION_MAX = 200
WALLPAPER_EMOJIS_MAX = 6
WALLPAPER_EMOJI_CHARS = 16
WALLPAPER_TEXT_MAX = 1000
CHANNEL_TYPES = ("text", "voice", "forum")
DISCOVER_QUERY_MAX = 100
DISCOVER_LIMIT = 50

BANNED = "Вы забанены на этом сервере"
OWNER_ONLY = "Это может только владелец сервера"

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


def server_json(conn: sqlite3.Connection, row: sqlite3.Row, member: Standing) -> dict[str, Any]:
    """The server as one member sees it: only the channels that member sees."""
    channels = conn.execute("SELECT * FROM channels WHERE server_id = ? ORDER BY position, id", (row["id"],))
    return {
        "id": row["id"],
        "name": row["name"],
        "icon": row["icon"],
        "banner": row["banner"],
        "badge": row["badge"],
        "ownerId": row["owner_id"],
        "myRole": member.role,
        "myPermissions": member.keys(),
        "description": row["description"],
        "isPublic": bool(row["is_public"]),
        "wallpaper": row["wallpaper"],
        "channels": [channel_json(c) for c in channels if member.sees(c["allowed_roles"])],
    }


def server_preview(row: sqlite3.Row) -> dict[str, Any]:
    """What someone who is not a member may know of a server (an invitation names it): no channels."""
    return {
        "id": row["id"],
        "name": row["name"],
        "icon": row["icon"],
        "banner": row["banner"],
        "badge": row["badge"],
        "ownerId": row["owner_id"],
        "description": row["description"],
        "isPublic": bool(row["is_public"]),
    }


def member_server_json(conn: sqlite3.Connection, server_id: str, user_id: str) -> dict[str, Any]:
    return server_json(conn, load_server(conn, server_id), require_standing(conn, server_id, user_id))


def name_field(body: dict[str, Any], field: str = "name") -> str:
    name = api.text_field(body, field).strip()
    if not name:
        raise api.ApiError(400, "Введите название")
    if len(name) > NAME_MAX:
        raise api.ApiError(400, f"Название не длиннее {NAME_MAX} символов")
    return name


def description_field(body: dict[str, Any], field: str = "description") -> str:
    text = api.text_field(body, field)
    if len(text) > DESCRIPTION_MAX:
        raise api.ApiError(400, f"Описание не длиннее {DESCRIPTION_MAX} символов")
    return text


def wallpaper_field(body: dict[str, Any]) -> str:
    """The emoji pattern: empty, or the JSON text of {"emojis": [1 to 6 emoji]}; more than 6 are cut."""
    text = api.text_field(body, "wallpaper")
    if text == "":
        return ""
    bad = api.ApiError(400, 'wallpaper: пусто или JSON {"emojis": [от 1 до 6 эмодзи]}')
    if len(text) > WALLPAPER_TEXT_MAX:
        raise bad
    try:
        value = api.parse_json(text)
    except api.BadJson:
        raise bad from None
    emojis = value.get("emojis") if isinstance(value, dict) else None
    if not isinstance(emojis, list) or not emojis or not all(
            isinstance(e, str) and e.strip() and len(e) <= WALLPAPER_EMOJI_CHARS for e in emojis):
        raise bad
    return api.dumps({"emojis": emojis[:WALLPAPER_EMOJIS_MAX]})


def channel_type(value: Any) -> str:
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


def servers_changed(conn: sqlite3.Connection, server_id: str, *also: str, with_id: bool = True) -> None:
    """Tells the members (and ``also`` those users) to reload their servers; with the id, its members too."""
    payload: dict[str, Any] = {"type": "ServersChanged"}
    if with_id:
        payload["server_id"] = server_id
    extra = "".join(" UNION SELECT ?" for _ in also)
    events.emit(conn, payload, events.SERVER_MEMBERS + extra, (server_id, *also))


def active_ban(conn: sqlite3.Connection, server_id: str, user_id: str) -> sqlite3.Row | None:
    return conn.execute("SELECT * FROM server_bans WHERE server_id = ? AND user_id = ?"
                        " AND (expires_at = 0 OR expires_at > ?)", (server_id, user_id, now_ms())).fetchone()


def join_member(conn: sqlite3.Connection, server_id: str, user_id: str, method: str) -> None:
    if active_ban(conn, server_id, user_id) is not None:
        raise api.ApiError(403, BANNED)
    conn.execute("INSERT INTO server_members (server_id, user_id, role, joined_at, join_method)"
                 " VALUES (?, ?, 'member', ?, ?)", (server_id, user_id, now_ms(), method))
    # Invitations to a server one is on mean nothing any more.
    conn.execute("DELETE FROM server_invites WHERE server_id = ? AND to_id = ?", (server_id, user_id))
    servers_changed(conn, server_id)


async def write(request: web.Request, fn):
    """A write whose events this node delivers at once rather than at its next poll."""
    result = await request.app["db"].write(fn)
    request.app["event_pump"].kick()
    return result


async def list_servers(request: web.Request) -> web.Response:
    me = await require_user(request)

    def read(c: sqlite3.Connection) -> list[dict[str, Any]]:
        rows = c.execute(
            "SELECT servers.* FROM servers JOIN server_members ON server_members.server_id = servers.id"
            " WHERE server_members.user_id = ? ORDER BY server_members.joined_at, servers.id", (me["id"],)).fetchall()
        return [server_json(c, r, standing(c, r["id"], me["id"])) for r in rows]

    return api.ok({"servers": await request.app["db"].read(read)})


async def discover_servers(request: web.Request) -> web.Response:
    """Public servers whose name holds the query, whatever its letter case; an empty query lists them all.
    A server that is not public is never listed, whoever asks."""
    me = await require_user(request)
    query = request.query.get("q", "").strip()
    if len(query) > DISCOVER_QUERY_MAX:
        raise api.ApiError(400, f"Запрос не длиннее {DISCOVER_QUERY_MAX} символов")
    needle = fold(query)

    def read(c: sqlite3.Connection) -> list[dict[str, Any]]:
        rows = c.execute(
            "SELECT servers.*, (SELECT COUNT(*) FROM server_members WHERE server_id = servers.id) AS member_count,"
            " EXISTS (SELECT 1 FROM server_members WHERE server_id = servers.id AND user_id = ?) AS joined"
            " FROM servers WHERE servers.is_public = 1", (me["id"],)).fetchall()
        found = [r for r in rows if needle in fold(r["name"])]
        found.sort(key=lambda r: (-r["member_count"], fold(r["name"]), r["id"]))
        return [{"id": r["id"], "name": r["name"], "icon": r["icon"], "badge": r["badge"],
                 "description": r["description"], "memberCount": r["member_count"], "joined": bool(r["joined"])}
                for r in found[:DISCOVER_LIMIT]]

    return api.ok({"servers": await request.app["db"].read(read)})


async def get_server(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]
    return api.ok({"server": await request.app["db"].read(lambda c: member_server_json(c, server_id, me["id"]))})


async def create_server(request: web.Request) -> web.Response:
    me = await require_user(request)
    body = await api.read_json(request)
    name = name_field(body)
    icon = picture_field(body, "icon") if body.get("icon") is not None else ""
    wanted = body.get("channels")
    if wanted is None:
        channels = list(DEFAULT_CHANNELS)
    else:
        if not isinstance(wanted, list) or not all(isinstance(c, dict) for c in wanted) or len(wanted) > 50:
            raise api.ApiError(400, "channels: список объектов с name и type")
        channels = [(name_field(c), channel_type(c.get("type", "text"))) for c in wanted]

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
        servers_changed(c, server_id)
        return member_server_json(c, server_id, me["id"])

    return api.ok({"server": await write(request, create)})


async def update_server(request: web.Request) -> web.Response:
    """Renames the server and changes the optional fields given: the owner, or an administrator."""
    me = await require_user(request)
    server_id = request.match_info["server_id"]
    body = await api.read_json(request)
    changes: dict[str, Any] = {"name": name_field(body)}
    for field in ("icon", "banner"):
        picture = picture_field(body, field)
        if picture is not None:
            changes[field] = picture
    if "description" in body:
        changes["description"] = description_field(body)
    if "wallpaper" in body:
        changes["wallpaper"] = wallpaper_field(body)
    if "is_public" in body:
        if not isinstance(body["is_public"], bool):
            raise api.ApiError(400, "is_public: true или false")
        changes["is_public"] = 1 if body["is_public"] else 0

    def update(c: sqlite3.Connection) -> None:
        before = load_server(c, server_id)
        require(c, server_id, me["id"], "administrator")
        # Column names come from the fixed list above, never from the request.
        assignments = ", ".join(f"{column} = ?" for column in changes)
        c.execute(f"UPDATE servers SET {assignments} WHERE id = ?", (*changes.values(), server_id))
        if before["name"] != changes["name"]:
            auditlog.record(c, server_id, "server_rename", me["id"], target_name=changes["name"])
        servers_changed(c, server_id)

    await write(request, update)
    return api.ok({})


async def delete_server(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def delete(c: sqlite3.Connection) -> None:
        member = require_standing(c, server_id, me["id"])
        if not member.is_owner:
            raise api.ApiError(403, OWNER_ONLY)
        # Told before the members are gone; without the id, since there are no members left to reload.
        servers_changed(c, server_id, with_id=False)
        c.execute("DELETE FROM reads WHERE room_id IN (SELECT id FROM channels WHERE server_id = ?)", (server_id,))
        # Channels, members, messages, roles, links, invitations, bans and the log go with it.
        c.execute("DELETE FROM servers WHERE id = ?", (server_id,))

    await write(request, delete)
    return api.ok({})


async def join_server(request: web.Request) -> web.Response:
    """Joining without an invite: public servers only."""
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def join(c: sqlite3.Connection) -> None:
        server = load_server(c, server_id)
        if standing(c, server_id, me["id"]) is not None:
            return
        if not server["is_public"]:
            raise api.ApiError(403, "Вступить на этот сервер можно только по приглашению")
        join_member(c, server_id, me["id"], "id")

    await write(request, join)
    return api.ok({})


async def leave_server(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def leave(c: sqlite3.Connection) -> None:
        if require_standing(c, server_id, me["id"]).is_owner:
            raise api.ApiError(400, "Владелец не может покинуть сервер — его можно только удалить")
        # The member's roles go with the membership.
        c.execute("DELETE FROM server_members WHERE server_id = ? AND user_id = ?", (server_id, me["id"]))
        # The one who left hears of it too (their other devices drop the server), and nothing more after.
        servers_changed(c, server_id, me["id"])

    await write(request, leave)
    return api.ok({})


def setup(app: web.Application) -> None:
    app.router.add_get("/api/servers", list_servers)
    app.router.add_post("/api/servers", create_server)
    # Before the server id route, which would take "discover" for an id.
    app.router.add_get("/api/servers/discover", discover_servers)
    app.router.add_get("/api/servers/{server_id}", get_server)
    app.router.add_patch("/api/servers/{server_id}", update_server)
    app.router.add_delete("/api/servers/{server_id}", delete_server)
    app.router.add_post("/api/servers/{server_id}/join", join_server)
    app.router.add_post("/api/servers/{server_id}/leave", leave_server)
