"""Moderation of members: kick, ban and unban, time-out, and moving someone between voice channels.

Each needs its permission key and a place above the member acted on (see permissions). The member hears of
it directly ("ServerKicked", "ServerBanned", "ServerTimedOut", "VoiceMove"); the other members get
"ServersChanged" so that their member lists follow. A kicked or banned member is no member any more from
the same transaction on: no route reads the server for them and no event of it reaches them. A time-out
keeps the member in but stops their writing until it ends.

A move checks the target channel and tells the member's clients to go there (or to leave voice); the
member's client then joins or leaves the room itself (see voice), as it would on its own.
"""

from __future__ import annotations

import sqlite3
from typing import Any

from aiohttp import web

from . import api, auditlog, events
from .ids import now_ms
from .permissions import NOT_ON_OWNER, require, require_above
from .roles import target_member
from .servers import servers_changed, write
from .sessions import require_user
from .users import USER_NOT_FOUND, load_user

BAN_HOURS_MAX = 10 * 365 * 24
REASON_MAX = 200
TIMEOUT_MINUTES_MAX = 28 * 24 * 60
BAN_NOT_FOUND = "Бан не найден"
CHANNEL_NOT_FOUND = "Канал не найден"


def _int_field(body: dict[str, Any], name: str, low: int, high: int, default: int | None = None) -> int:
    value = body.get(name, default)
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise api.ApiError(400, f"{name}: целое число от {low} до {high}")
    return value


def _server_name(conn: sqlite3.Connection, server_id: str) -> str:
    return conn.execute("SELECT name FROM servers WHERE id = ?", (server_id,)).fetchone()["name"]


def _remove(conn: sqlite3.Connection, server_id: str, user_id: str, notice: dict[str, Any]) -> None:
    # Roles go with the membership; the member's own notice goes to them alone, after which the server's
    # events, decided per event by membership, no longer reach them.
    conn.execute("DELETE FROM server_members WHERE server_id = ? AND user_id = ?", (server_id, user_id))
    events.emit_to(conn, notice, [user_id])
    servers_changed(conn, server_id)


def kick(conn: sqlite3.Connection, me: str, server_id: str, user_id: str) -> None:
    actor = require(conn, server_id, me, "kickMembers")
    require_above(actor, target_member(conn, server_id, user_id))
    name = _server_name(conn, server_id)
    auditlog.record(conn, server_id, "kick", me, target_id=user_id)
    _remove(conn, server_id, user_id, {"type": "ServerKicked", "server_id": server_id, "server_name": name})


def ban(conn: sqlite3.Connection, me: str, server_id: str, user_id: str, body: dict[str, Any]) -> None:
    hours = _int_field(body, "hours", 0, BAN_HOURS_MAX, default=0)
    reason = api.text_field(body, "reason", required=False).strip()
    if len(reason) > REASON_MAX:
        raise api.ApiError(400, f"Причина не длиннее {REASON_MAX} символов")
    actor = require(conn, server_id, me, "banMembers")
    if load_user(conn, user_id) is None:
        raise api.ApiError(404, USER_NOT_FOUND)
    # Someone who already left can be banned too, so that they cannot come back.
    member = conn.execute("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?",
                          (server_id, user_id)).fetchone()
    if member is not None:
        require_above(actor, target_member(conn, server_id, user_id))
    expires_at = now_ms() + hours * 3600 * 1000 if hours else 0
    conn.execute("INSERT INTO server_bans (server_id, user_id, reason, expires_at, banned_by, created_at)"
                 " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(server_id, user_id) DO UPDATE SET reason = excluded.reason,"
                 " expires_at = excluded.expires_at, banned_by = excluded.banned_by, created_at = excluded.created_at",
                 (server_id, user_id, reason, expires_at, me, now_ms()))
    conn.execute("DELETE FROM server_invites WHERE server_id = ? AND to_id = ?", (server_id, user_id))
    auditlog.record(conn, server_id, "ban", me, target_id=user_id, detail=auditlog.hours_detail(hours))
    if member is not None:
        _remove(conn, server_id, user_id, {"type": "ServerBanned", "server_id": server_id,
                                           "server_name": _server_name(conn, server_id), "expires_at": expires_at})


def unban(conn: sqlite3.Connection, me: str, server_id: str, user_id: str) -> None:
    require(conn, server_id, me, "banMembers")
    if not conn.execute("DELETE FROM server_bans WHERE server_id = ? AND user_id = ? AND (expires_at = 0"
                        " OR expires_at > ?)", (server_id, user_id, now_ms())).rowcount:
        raise api.ApiError(404, BAN_NOT_FOUND)
    auditlog.record(conn, server_id, "unban", me, target_id=user_id)


def bans(conn: sqlite3.Connection, me: str, server_id: str) -> list[dict[str, Any]]:
    require(conn, server_id, me, "banMembers")
    rows = conn.execute(
        "SELECT server_bans.*, users.nickname, users.avatar FROM server_bans JOIN users ON users.id = server_bans.user_id"
        " WHERE server_bans.server_id = ? AND (server_bans.expires_at = 0 OR server_bans.expires_at > ?)"
        " ORDER BY server_bans.created_at DESC, users.id", (server_id, now_ms())).fetchall()
    return [{"user_id": r["user_id"], "nickname": r["nickname"], "avatar": r["avatar"], "reason": r["reason"],
             "expires_at": r["expires_at"]} for r in rows]


def timeout(conn: sqlite3.Connection, me: str, server_id: str, user_id: str, body: dict[str, Any]) -> None:
    minutes = _int_field(body, "minutes", 1, TIMEOUT_MINUTES_MAX)
    actor = require(conn, server_id, me, "timeoutMembers")
    require_above(actor, target_member(conn, server_id, user_id))
    until = now_ms() + minutes * 60_000
    conn.execute("UPDATE server_members SET timeout_until = ? WHERE server_id = ? AND user_id = ?",
                 (until, server_id, user_id))
    auditlog.record(conn, server_id, "timeout", me, target_id=user_id, detail=auditlog.minutes_detail(minutes))
    events.emit_to(conn, {"type": "ServerTimedOut", "server_id": server_id,
                          "server_name": _server_name(conn, server_id), "until": until}, [user_id])
    servers_changed(conn, server_id)


def untimeout(conn: sqlite3.Connection, me: str, server_id: str, user_id: str) -> None:
    actor = require(conn, server_id, me, "timeoutMembers")
    require_above(actor, target_member(conn, server_id, user_id))
    conn.execute("UPDATE server_members SET timeout_until = 0 WHERE server_id = ? AND user_id = ?",
                 (server_id, user_id))
    auditlog.record(conn, server_id, "untimeout", me, target_id=user_id)
    servers_changed(conn, server_id)


def move_voice(conn: sqlite3.Connection, me: str, server_id: str, body: dict[str, Any]) -> None:
    user_id = body.get("user_id")
    if not isinstance(user_id, str) or not user_id:
        raise api.ApiError(400, "Не заполнено поле user_id")
    channel_id = body.get("channel_id")
    if channel_id is not None and not isinstance(channel_id, str):
        raise api.ApiError(400, "Поле channel_id должно быть строкой")
    # The channel list lets channel managers drag people between voice channels too.
    actor = require(conn, server_id, me, "moveMembers", "manageChannels")
    target = target_member(conn, server_id, user_id)
    if target.is_owner and not actor.is_owner:
        raise api.ApiError(403, NOT_ON_OWNER)
    notice: dict[str, Any] = {"type": "VoiceMove", "server_id": server_id,
                              "by": auditlog.nickname(conn, me)}
    if channel_id:
        channel = conn.execute("SELECT * FROM channels WHERE id = ? AND server_id = ?",
                               (channel_id, server_id)).fetchone()
        if channel is None or not actor.sees(channel["allowed_roles"]):
            raise api.ApiError(404, CHANNEL_NOT_FOUND)
        if channel["type"] != "voice":
            raise api.ApiError(400, "Переместить можно только в голосовой канал")
        if not target.sees(channel["allowed_roles"]):
            raise api.ApiError(403, "Участник не видит этот канал")
        notice["room_id"] = channel_id
    # A move means something only now: never replayed to a client that comes back later.
    events.emit_to(conn, notice, [user_id], durable=False)


# --- REST routes ---------------------------------------------------------------------------------------------

def _target(request: web.Request) -> tuple[str, str]:
    return request.match_info["server_id"], request.match_info["user_id"]


async def post_kick(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id, user_id = _target(request)
    await write(request, lambda c: kick(c, me["id"], server_id, user_id))
    return api.ok({})


async def post_ban(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id, user_id = _target(request)
    body = await api.read_json(request)
    await write(request, lambda c: ban(c, me["id"], server_id, user_id, body))
    return api.ok({})


async def post_unban(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id, user_id = _target(request)
    await write(request, lambda c: unban(c, me["id"], server_id, user_id))
    return api.ok({})


async def get_bans(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]
    return api.ok({"bans": await request.app["db"].read(lambda c: bans(c, me["id"], server_id))})


async def post_timeout(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id, user_id = _target(request)
    body = await api.read_json(request)
    await write(request, lambda c: timeout(c, me["id"], server_id, user_id, body))
    return api.ok({})


async def post_untimeout(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id, user_id = _target(request)
    await write(request, lambda c: untimeout(c, me["id"], server_id, user_id))
    return api.ok({})


async def post_voice_move(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]
    body = await api.read_json(request)
    await write(request, lambda c: move_voice(c, me["id"], server_id, body))
    return api.ok({})


def setup(app: web.Application) -> None:
    app.router.add_post("/api/servers/{server_id}/members/{user_id}/kick", post_kick)
    app.router.add_post("/api/servers/{server_id}/members/{user_id}/ban", post_ban)
    app.router.add_post("/api/servers/{server_id}/members/{user_id}/unban", post_unban)
    app.router.add_get("/api/servers/{server_id}/bans", get_bans)
    app.router.add_post("/api/servers/{server_id}/members/{user_id}/timeout", post_timeout)
    app.router.add_post("/api/servers/{server_id}/members/{user_id}/untimeout", post_untimeout)
    app.router.add_post("/api/servers/{server_id}/voice/move", post_voice_move)
