"""The two ways into a server that is not public: invite links and a friend's invitation.

A link is made by a member holding "manageInvites"; it counts its uses and stops working once it has been
used as often as it allows. An invitation is sent by any member to one of their friends; it waits in the
friend's inbox until accepted or declined, and lapses when the inviter is no longer a member. Whichever
way, a banned user stays out.
"""

from __future__ import annotations

import secrets
import sqlite3
import string
from typing import Any

from aiohttp import web

from . import api, events, relations
from .ids import new_id, now_ms
from .permissions import load_server, require, require_standing, standing
from .servers import active_ban, join_member, member_server_json, server_preview, write
from .sessions import require_user
from .users import USER_NOT_FOUND, load_user

INVITE_USES = (0, 1, 10, 50)
INVITE_CODE_LENGTH = 8
CODE_MAX = 2000
ID_MAX = 64
_CODE_ALPHABET = string.ascii_letters + string.digits

LINK_INVALID = "Приглашение недействительно или устарело"
INVITE_NOT_FOUND = "Приглашение не найдено"
INVITE_LAPSED = "Приглашение больше не действует"
FRIENDS_ONLY = "Пригласить на сервер можно только друга"
ALREADY_MEMBER = "Этот пользователь уже на сервере"
INVITEE_BANNED = "Этот пользователь забанен на сервере"


# --- links -----------------------------------------------------------------------------------------------------

def _invite_url(request: web.Request, code: str) -> str:
    return f"{request.app['self_url']}/invite/{code}"


def invite_code(text: str) -> str:
    """The code of a pasted invite: a bare code, or the last segment after "/invite/" of a link."""
    text = text.strip()
    if "/invite/" in text:
        text = text.rsplit("/invite/", 1)[1]
        for stop in "?#/":
            text = text.split(stop, 1)[0]
    return text.strip()


async def get_invite_link(request: web.Request) -> web.Response:
    me = await require_user(request)
    server_id = request.match_info["server_id"]

    def read(c: sqlite3.Connection) -> sqlite3.Row | None:
        require_standing(c, server_id, me["id"])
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
        require(c, server_id, me["id"], "manageInvites")
        c.execute("INSERT INTO invite_links (code, server_id, max_uses, created_by, created_at)"
                  " VALUES (?, ?, ?, ?, ?)", (code, server_id, max_uses, me["id"], now_ms()))

    await request.app["db"].write(create)
    return api.ok({"link": _invite_url(request, code), "maxUses": max_uses})


async def join_by_link(request: web.Request) -> web.Response:
    me = await require_user(request)
    body = await api.read_json(request)
    raw = api.text_field(body, "code", required=False)
    code = invite_code(raw) if len(raw) <= CODE_MAX else ""
    if not code:
        raise api.ApiError(400, "Вставь код или ссылку-приглашение")

    def join(c: sqlite3.Connection) -> dict[str, Any]:
        link = c.execute("SELECT * FROM invite_links WHERE code = ?", (code,)).fetchone()
        if link is None or (link["max_uses"] and link["uses"] >= link["max_uses"]):
            raise api.ApiError(404, LINK_INVALID)
        server_id = link["server_id"]
        if standing(c, server_id, me["id"]) is None:
            # A use is counted only for someone it let in.
            join_member(c, server_id, me["id"], "link")
            c.execute("UPDATE invite_links SET uses = uses + 1 WHERE code = ?", (code,))
        return member_server_json(c, server_id, me["id"])

    return api.ok({"server": await write(request, join)})


# --- a friend's invitation ---------------------------------------------------------------------------------------

def _id(value: Any, field: str) -> str:
    if not isinstance(value, str) or not value or len(value) > ID_MAX:
        raise api.ApiError(400, f"Поле {field}: идентификатор")
    return value


def invite_json(conn: sqlite3.Connection, row: sqlite3.Row) -> dict[str, Any]:
    inviter = load_user(conn, row["from_id"])
    return {
        "id": row["id"],
        "from_id": row["from_id"],
        "from_name": inviter["nickname"],
        "from_avatar": inviter["avatar"],
        "server": server_preview(load_server(conn, row["server_id"])),
    }


def invite(conn: sqlite3.Connection, me: str, to_id: str, server_id: str) -> None:
    if to_id == me:
        raise api.ApiError(400, "Нельзя пригласить самого себя")
    require_standing(conn, server_id, me)
    if load_user(conn, to_id) is None:
        raise api.ApiError(404, USER_NOT_FOUND)
    if not relations.are_friends(conn, me, to_id):
        raise api.ApiError(403, FRIENDS_ONLY)
    if standing(conn, server_id, to_id) is not None:
        raise api.ApiError(409, ALREADY_MEMBER)
    if active_ban(conn, server_id, to_id) is not None:
        raise api.ApiError(403, INVITEE_BANNED)
    # A repeat, from the same member or another, takes the place of the waiting one.
    conn.execute("DELETE FROM server_invites WHERE server_id = ? AND to_id = ?", (server_id, to_id))
    invite_id = new_id()
    conn.execute("INSERT INTO server_invites (id, server_id, from_id, to_id, created_at) VALUES (?, ?, ?, ?, ?)",
                 (invite_id, server_id, me, to_id, now_ms()))
    row = conn.execute("SELECT * FROM server_invites WHERE id = ?", (invite_id,)).fetchone()
    events.emit_to(conn, {"type": "ServerInvite", **invite_json(conn, row)}, [to_id])


def inbox(conn: sqlite3.Connection, me: str) -> list[dict[str, Any]]:
    rows = conn.execute(
        "SELECT server_invites.* FROM server_invites JOIN server_members AS inviter"
        " ON inviter.server_id = server_invites.server_id AND inviter.user_id = server_invites.from_id"
        " WHERE server_invites.to_id = ? ORDER BY server_invites.created_at DESC, server_invites.id DESC",
        (me,)).fetchall()
    return [invite_json(conn, r) for r in rows]


def _my_invite(conn: sqlite3.Connection, me: str, invite_id: str) -> sqlite3.Row:
    row = conn.execute("SELECT * FROM server_invites WHERE id = ?", (invite_id,)).fetchone()
    # Somebody else's invitation is as unknown as a missing one.
    if row is None or row["to_id"] != me:
        raise api.ApiError(404, INVITE_NOT_FOUND)
    return row


def _answer(conn: sqlite3.Connection, invitation: sqlite3.Row, me: str, answer_type: str) -> None:
    name = load_user(conn, me)["nickname"]
    events.emit_to(conn, {"type": answer_type, "to_name": name, "to_id": me, "server_id": invitation["server_id"]},
                   [invitation["from_id"]])


def accept(conn: sqlite3.Connection, me: str, invite_id: str) -> dict[str, Any]:
    invitation = _my_invite(conn, me, invite_id)
    server_id = invitation["server_id"]
    if standing(conn, server_id, invitation["from_id"]) is None:
        raise api.ApiError(404, INVITE_LAPSED)
    if standing(conn, server_id, me) is None:
        join_member(conn, server_id, me, "invite")
    conn.execute("DELETE FROM server_invites WHERE id = ?", (invite_id,))
    _answer(conn, invitation, me, "ServerInviteAccepted")
    return member_server_json(conn, server_id, me)


def decline(conn: sqlite3.Connection, me: str, invite_id: str) -> None:
    invitation = _my_invite(conn, me, invite_id)
    conn.execute("DELETE FROM server_invites WHERE id = ?", (invite_id,))
    _answer(conn, invitation, me, "ServerInviteDeclined")


async def post_invite(request: web.Request) -> web.Response:
    """Invites a friend. The body names the whole server record as the client holds it; only its id is
    read, everything else about the server comes from our own data."""
    me = await require_user(request)
    body = await api.read_json(request)
    to_id = _id(body.get("to_id"), "to_id")
    server = body.get("server")
    if not isinstance(server, dict):
        raise api.ApiError(400, "Поле server: объект сервера с id")
    server_id = _id(server.get("id"), "server.id")
    await write(request, lambda c: invite(c, me["id"], to_id, server_id))
    return api.ok({})


async def get_inbox(request: web.Request) -> web.Response:
    me = await require_user(request)
    return api.ok({"invites": await request.app["db"].read(lambda c: inbox(c, me["id"]))})


async def post_accept(request: web.Request) -> web.Response:
    me = await require_user(request)
    invite_id = request.match_info["invite_id"]
    return api.ok({"server": await write(request, lambda c: accept(c, me["id"], invite_id))})


async def post_decline(request: web.Request) -> web.Response:
    me = await require_user(request)
    invite_id = request.match_info["invite_id"]
    await write(request, lambda c: decline(c, me["id"], invite_id))
    return api.ok({})


def setup(app: web.Application) -> None:
    app.router.add_get("/api/servers/{server_id}/invite-link", get_invite_link)
    app.router.add_post("/api/servers/{server_id}/invite-link", create_invite_link)
    app.router.add_post("/api/join-link", join_by_link)
    app.router.add_post("/api/servers/invite", post_invite)
    app.router.add_get("/api/server-invites", get_inbox)
    app.router.add_post("/api/server-invites/{invite_id}/accept", post_accept)
    app.router.add_post("/api/server-invites/{invite_id}/decline", post_decline)
