"""Friends and friend requests.

A request goes from one user to another, if the recipient's ``friend_requests_policy`` admits the sender.
The recipient accepts it (a friendship) or declines it; the sender takes it back with the same decline
route. A request to someone whose own request is still waiting answers theirs: the two become friends.

Every change is announced with "FriendsChanged" to both users. Each side gets its own event naming
itself, because the client refreshes its lists only when the event names the signed-in user.
"""

from __future__ import annotations

import sqlite3
from typing import Any

from aiohttp import web

from . import api, events, presence, relations
from .ids import now_ms
from .sessions import require_user
from .users import USER_NOT_FOUND, load_user

# The client's own check gives the same text; its narrow-layout sheet leaves the check to us.
SELF_REQUEST = "Нельзя добавить самого себя."
REQUESTS_CLOSED = "Пользователь не принимает заявки в друзья"
FRIENDS_OF_FRIENDS_ONLY = "Пользователь принимает заявки только от друзей своих друзей"
REQUEST_NOT_FOUND = "Заявка в друзья не найдена"
NOT_FRIENDS = "Этого пользователя нет в ваших друзьях"

_CARD_COLUMNS = "users.id, users.nickname, users.avatar, users.avatar_frame, users.badge"


def _card(row: sqlite3.Row) -> dict[str, Any]:
    return {"id": row["id"], "nickname": row["nickname"], "avatar": row["avatar"],
            "avatarFrame": row["avatar_frame"], "badge": row["badge"]}


def _changed(conn: sqlite3.Connection, *user_ids: str) -> None:
    for user_id in user_ids:
        events.emit_to(conn, {"type": "FriendsChanged", "user_id": user_id}, [user_id])


def _befriend(conn: sqlite3.Connection, a: str, b: str) -> None:
    now = now_ms()
    conn.executemany("INSERT OR IGNORE INTO friendships (user_id, friend_id, created_at) VALUES (?, ?, ?)",
                     [(a, b, now), (b, a, now)])
    conn.execute("DELETE FROM friend_requests WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)",
                 (a, b, b, a))
    _changed(conn, a, b)


def send_request(conn: sqlite3.Connection, me: str, target_id: str) -> dict[str, Any]:
    if target_id == me:
        raise api.ApiError(400, SELF_REQUEST)
    target = load_user(conn, target_id)
    if target is None:
        raise api.ApiError(404, USER_NOT_FOUND)
    if relations.are_friends(conn, me, target_id):
        return {"already_friends": True, "already": False}
    if relations.pending_request(conn, me, target_id):
        return {"already_friends": False, "already": True}
    if relations.pending_request(conn, target_id, me):
        # They asked first and are still waiting: this is the answer, whatever their policy says now.
        _befriend(conn, me, target_id)
        return {"already_friends": True, "already": False, "accepted": True}
    policy = target["friend_requests_policy"]
    if not relations.admits(conn, policy, target_id, me):
        raise api.ApiError(403, FRIENDS_OF_FRIENDS_ONLY if policy == "friends_of_friends" else REQUESTS_CLOSED)
    conn.execute("INSERT INTO friend_requests (from_id, to_id, created_at) VALUES (?, ?, ?)",
                 (me, target_id, now_ms()))
    _changed(conn, me, target_id)
    return {"already_friends": False, "already": False}


def accept_request(conn: sqlite3.Connection, me: str, from_id: str) -> None:
    if relations.pending_request(conn, from_id, me):
        _befriend(conn, me, from_id)
    elif not relations.are_friends(conn, me, from_id):
        # Already friends: a second click on "accept" changes nothing and is no error.
        raise api.ApiError(404, REQUEST_NOT_FOUND)


def drop_request(conn: sqlite3.Connection, me: str, other_id: str) -> None:
    """Declines the other user's request to me, or takes back mine to them."""
    gone = conn.execute("DELETE FROM friend_requests WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)",
                        (other_id, me, me, other_id)).rowcount
    if not gone:
        raise api.ApiError(404, REQUEST_NOT_FOUND)
    _changed(conn, me, other_id)


def remove_friend(conn: sqlite3.Connection, me: str, friend_id: str) -> None:
    gone = conn.execute("DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?)"
                        " OR (user_id = ? AND friend_id = ?)", (me, friend_id, friend_id, me)).rowcount
    if not gone:
        raise api.ApiError(404, NOT_FRIENDS)
    _changed(conn, me, friend_id)


def friend_list(conn: sqlite3.Connection, me: str) -> list[dict[str, Any]]:
    rows = conn.execute(f"SELECT {_CARD_COLUMNS} FROM friendships JOIN users ON users.id = friendships.friend_id"
                        " WHERE friendships.user_id = ? ORDER BY users.nickname_key, users.id", (me,)).fetchall()
    friends = []
    for row in rows:
        seen = presence.visible(conn, row["id"])
        friends.append({**_card(row), "online": seen["status"] != "offline", "status": seen["status"],
                        "activity": seen["activity"], "customStatus": seen["custom_status"],
                        "lastSeen": seen["last_seen"]})
    return friends


def incoming_requests(conn: sqlite3.Connection, me: str) -> list[dict[str, Any]]:
    rows = conn.execute(f"SELECT {_CARD_COLUMNS} FROM friend_requests JOIN users ON users.id = friend_requests.from_id"
                        " WHERE friend_requests.to_id = ? ORDER BY friend_requests.created_at, users.id",
                        (me,)).fetchall()
    return [_card(r) for r in rows]


# --- REST routes ---------------------------------------------------------------------------------------------

async def _write(request: web.Request, fn):
    result = await request.app["db"].write(fn)
    request.app["event_pump"].kick()
    return result


async def get_friends(request: web.Request) -> web.Response:
    me = await require_user(request)
    return api.ok({"friends": await request.app["db"].read(lambda c: friend_list(c, me["id"]))})


async def get_requests(request: web.Request) -> web.Response:
    me = await require_user(request)
    return api.ok({"requests": await request.app["db"].read(lambda c: incoming_requests(c, me["id"]))})


async def post_request(request: web.Request) -> web.Response:
    me = await require_user(request)
    target = request.match_info["user_id"]
    return api.ok(await _write(request, lambda c: send_request(c, me["id"], target)))


async def post_accept(request: web.Request) -> web.Response:
    me = await require_user(request)
    other = request.match_info["user_id"]
    await _write(request, lambda c: accept_request(c, me["id"], other))
    return api.ok({})


async def post_decline(request: web.Request) -> web.Response:
    me = await require_user(request)
    other = request.match_info["user_id"]
    await _write(request, lambda c: drop_request(c, me["id"], other))
    return api.ok({})


async def delete_friend(request: web.Request) -> web.Response:
    me = await require_user(request)
    other = request.match_info["user_id"]
    await _write(request, lambda c: remove_friend(c, me["id"], other))
    return api.ok({})


def setup(app: web.Application) -> None:
    app.router.add_get("/api/friends", get_friends)
    app.router.add_get("/api/friend-requests", get_requests)
    app.router.add_delete("/api/friends/{user_id}", delete_friend)
    app.router.add_post("/api/users/{user_id}/friend-request", post_request)
    app.router.add_post("/api/users/{user_id}/friend-request/accept", post_accept)
    app.router.add_post("/api/users/{user_id}/friend-request/decline", post_decline)
