"""Messages of channels and DM rooms: history, sending, editing, deleting, reactions, pins, reads, search.

The same functions serve the REST routes and the gateway frames; both check access with ``open_room`` and
announce every change as an event to the room's audience. Everything that decides runs inside one write
transaction, so a member who leaves between the check and the write cannot slip a message in.
"""

from __future__ import annotations

import sqlite3
from typing import Any, Iterable

from aiohttp import web

from . import api, events
from .ids import new_id, now_ms
from .permissions import visible_channel_condition
from .rooms import Room, dm_participants, open_room
from .sessions import require_user
from .users import fold

TEXT_MAX = 4000
EMOJI_MAX = 64
PAGE_DEFAULT = 50
PAGE_MAX = 100
REACTION_USERS_MAX = 25
PINS_MAX = 50
SEARCH_LIMIT = 50
SYNC_READS_MAX = 2000

MESSAGE_NOT_FOUND = "Сообщение не найдено"
OWN_ONLY_EDIT = "Изменять можно только свои сообщения"
DELETE_DENIED = "У вас нет права удалять чужие сообщения"
TIMED_OUT = "Вы в тайм-ауте на этом сервере и пока не можете писать"

_AUTHOR_COLUMNS = ("users.nickname AS name, users.avatar AS avatar, users.avatar_frame AS avatar_frame,"
                   " users.badge AS badge")


# --- reading ---------------------------------------------------------------------------------------------

def _message_rows(conn: sqlite3.Connection, where: str, params: Iterable[Any], order: str = "",
                  limit: int | None = None) -> list[sqlite3.Row]:
    sql = (f"SELECT messages.*, {_AUTHOR_COLUMNS} FROM messages JOIN users ON users.id = messages.user_id"
           f" WHERE {where} {order}")
    params = list(params)
    if limit is not None:
        sql += " LIMIT ?"
        params.append(limit)
    return conn.execute(sql, params).fetchall()


def message_json(row: sqlite3.Row) -> dict[str, Any]:
    return {
        "id": row["id"],
        "user_id": row["user_id"],
        "name": row["name"],
        "avatar": row["avatar"],
        "avatar_frame": row["avatar_frame"],
        "badge": row["badge"],
        "text": row["text"],
        "timestamp": row["timestamp"],
        "reply_to": row["reply_to"],
        "edited_at": row["edited_at"],
    }


def reactions_of(conn: sqlite3.Connection, message_ids: list[str], viewer_id: str) -> dict[str, dict[str, Any]]:
    """message id → emoji → {emoji, count, me, users}; users oldest first, the newest 25 of them."""
    result: dict[str, dict[str, Any]] = {}
    if not message_ids:
        return result
    marks = ",".join("?" for _ in message_ids)
    rows = conn.execute(
        "SELECT reactions.message_id, reactions.emoji, reactions.user_id, users.nickname, users.avatar"
        f" FROM reactions JOIN users ON users.id = reactions.user_id WHERE reactions.message_id IN ({marks})"
        " ORDER BY reactions.created_at, reactions.rowid", message_ids).fetchall()
    for message_id, emoji, user_id, name, avatar in rows:
        entry = result.setdefault(message_id, {}).setdefault(
            emoji, {"emoji": emoji, "count": 0, "me": False, "users": []})
        entry["count"] += 1
        entry["me"] = entry["me"] or user_id == viewer_id
        entry["users"].append({"id": user_id, "name": name, "avatar": avatar})
    for by_emoji in result.values():
        for entry in by_emoji.values():
            entry["users"] = entry["users"][-REACTION_USERS_MAX:]
    return result


def history(conn: sqlite3.Connection, user_id: str, room_id: str, limit: int,
            before: str | None) -> dict[str, Any]:
    open_room(conn, user_id, room_id)
    where, params = "messages.room_id = ?", [room_id]
    if before is not None:
        cursor = conn.execute("SELECT timestamp, id FROM messages WHERE id = ? AND room_id = ?",
                              (before, room_id)).fetchone()
        if cursor is None:
            raise api.ApiError(404, MESSAGE_NOT_FOUND)
        where += " AND (messages.timestamp < ? OR (messages.timestamp = ? AND messages.id < ?))"
        params += [cursor["timestamp"], cursor["timestamp"], cursor["id"]]
    # Newest first to take the page, then turned around: pages go out oldest first.
    rows = _message_rows(conn, where, params, "ORDER BY messages.timestamp DESC, messages.id DESC", limit + 1)
    has_more = len(rows) > limit
    rows = list(reversed(rows[:limit]))
    reactions = reactions_of(conn, [r["id"] for r in rows], user_id)
    return {
        "messages": [{**message_json(r), "reactions": reactions.get(r["id"], {})} for r in rows],
        "has_more": has_more,
    }


# --- sending, editing, deleting ----------------------------------------------------------------------------

def _text(value: Any) -> str:
    if not isinstance(value, str) or not value.strip():
        raise api.ApiError(400, "Сообщение не может быть пустым")
    if len(value) > TEXT_MAX:
        raise api.ApiError(400, f"Сообщение не длиннее {TEXT_MAX} символов")
    return value


def _not_timed_out(room: Room) -> None:
    if room.standing is not None and room.standing.timed_out():
        raise api.ApiError(403, TIMED_OUT)


def post(conn: sqlite3.Connection, user_id: str, room_id: str, text: Any, reply_to: Any) -> dict[str, Any]:
    """Stores a message and announces it; answers the message with ``room_id``."""
    room = open_room(conn, user_id, room_id)
    text = _text(text)
    if not room.is_dm:
        channel = room.channel
        if channel["type"] != "text":
            raise api.ApiError(403, "В этот канал нельзя писать сообщения")
        _not_timed_out(room)
        if not room.standing.meets(channel["write_role"]):
            raise api.ApiError(403, "Вы не можете писать в этом канале")
        if channel["slowmode"] > 0 and not room.may("bypassSlowmode"):
            last = conn.execute("SELECT MAX(timestamp) FROM messages WHERE user_id = ? AND room_id = ?",
                                (user_id, room_id)).fetchone()[0]
            wait_ms = (last or 0) + channel["slowmode"] * 1000 - now_ms()
            if wait_ms > 0:
                raise api.ApiError(429, f"Медленный режим: подождите {-(-wait_ms // 1000)} с")
    reply = ""
    if reply_to not in (None, ""):
        if not isinstance(reply_to, str) or conn.execute(
                "SELECT 1 FROM messages WHERE id = ? AND room_id = ?", (reply_to, room_id)).fetchone() is None:
            raise api.ApiError(400, "Сообщение, на которое вы отвечаете, не найдено")
        reply = reply_to

    message_id = new_id()
    conn.execute(
        "INSERT INTO messages (id, room_id, server_id, user_id, text, text_key, reply_to, timestamp)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        (message_id, room_id, room.server_id, user_id, text, fold(text), reply, now_ms()),
    )
    if room.is_dm:
        conn.executemany("INSERT OR IGNORE INTO dm_members (room_id, user_id) VALUES (?, ?)",
                         [(room_id, uid) for uid in dm_participants(room_id)])  # type: ignore[union-attr]
    conn.execute("INSERT INTO user_stats (user_id, messages_sent) VALUES (?, 1)"
                 " ON CONFLICT(user_id) DO UPDATE SET messages_sent = messages_sent + 1", (user_id,))
    message = message_json(_message_rows(conn, "messages.id = ?", (message_id,))[0])
    events.emit(conn, {"type": "ChatMessage", **message, "channel_id": room_id}, *room.audience())
    return {**message, "room_id": room_id}


def _own_message(conn: sqlite3.Connection, user_id: str, message_id: str,
                 room_id: str | None = None) -> tuple[sqlite3.Row, Room]:
    """The message and its room, if the user may read that room (and it is ``room_id`` when given)."""
    row = conn.execute("SELECT * FROM messages WHERE id = ?", (message_id,)).fetchone()
    if row is None or (room_id is not None and row["room_id"] != room_id):
        raise api.ApiError(404, MESSAGE_NOT_FOUND)
    return row, open_room(conn, user_id, row["room_id"])


def edit(conn: sqlite3.Connection, user_id: str, message_id: str, new_text: Any,
         room_id: str | None = None) -> None:
    row, room = _own_message(conn, user_id, message_id, room_id)
    if row["user_id"] != user_id:
        raise api.ApiError(403, OWN_ONLY_EDIT)
    _not_timed_out(room)
    text = _text(new_text)
    conn.execute("UPDATE messages SET text = ?, text_key = ?, edited_at = ? WHERE id = ?",
                 (text, fold(text), now_ms(), message_id))
    events.emit(conn, {"type": "MessageEdited", "message_id": message_id, "new_text": text,
                       "channel_id": room.id}, *room.audience())


def delete(conn: sqlite3.Connection, user_id: str, message_id: str, room_id: str | None = None) -> None:
    row, room = _own_message(conn, user_id, message_id, room_id)
    if row["user_id"] != user_id and not room.may("manageMessages"):
        raise api.ApiError(403, DELETE_DENIED)
    # Its reactions and pins go with it.
    conn.execute("DELETE FROM messages WHERE id = ?", (message_id,))
    events.emit(conn, {"type": "MessageDeleted", "message_id": message_id, "channel_id": room.id},
                *room.audience())


# --- reactions and pins --------------------------------------------------------------------------------------

def _emoji(value: Any) -> str:
    if not isinstance(value, str) or not value.strip() or len(value) > EMOJI_MAX:
        raise api.ApiError(400, "Некорректная реакция")
    return value


def add_reaction(conn: sqlite3.Connection, user: sqlite3.Row, message_id: str, emoji: Any) -> None:
    emoji = _emoji(emoji)
    row, room = _own_message(conn, user["id"], message_id)
    _not_timed_out(room)
    old = conn.execute("SELECT emoji FROM reactions WHERE message_id = ? AND user_id = ?",
                       (message_id, user["id"])).fetchone()
    if old is not None and old["emoji"] == emoji:
        return
    if old is not None:
        # One reaction per user: the new one takes the old one's place.
        events.emit(conn, {"type": "ReactionRemoved", "message_id": message_id, "emoji": old["emoji"],
                           "user_id": user["id"], "channel_id": room.id}, *room.audience())
    conn.execute("INSERT INTO reactions (message_id, user_id, emoji, created_at) VALUES (?, ?, ?, ?)"
                 " ON CONFLICT(message_id, user_id) DO UPDATE SET emoji = excluded.emoji,"
                 " created_at = excluded.created_at", (message_id, user["id"], emoji, now_ms()))
    if old is None and row["user_id"] != user["id"]:
        conn.execute("INSERT INTO user_stats (user_id, reactions_received) VALUES (?, 1) ON CONFLICT(user_id)"
                     " DO UPDATE SET reactions_received = reactions_received + 1", (row["user_id"],))
    events.emit(conn, {"type": "ReactionAdded", "message_id": message_id, "emoji": emoji, "user_id": user["id"],
                       "name": user["nickname"], "avatar": user["avatar"], "channel_id": room.id},
                *room.audience())


def remove_reaction(conn: sqlite3.Connection, user_id: str, message_id: str, emoji: str) -> None:
    _, room = _own_message(conn, user_id, message_id)
    gone = conn.execute("DELETE FROM reactions WHERE message_id = ? AND user_id = ? AND emoji = ?",
                        (message_id, user_id, emoji)).rowcount
    if gone:
        events.emit(conn, {"type": "ReactionRemoved", "message_id": message_id, "emoji": emoji,
                           "user_id": user_id, "channel_id": room.id}, *room.audience())


def _pin_room(conn: sqlite3.Connection, user_id: str, channel_id: str, message_id: str) -> tuple[Room, sqlite3.Row]:
    room = open_room(conn, user_id, channel_id)
    if room.is_dm:
        raise api.ApiError(400, "В личных сообщениях нет закреплённых")
    if not room.may("manageMessages"):
        raise api.ApiError(403, "У вас нет права закреплять сообщения")
    rows = _message_rows(conn, "messages.id = ? AND messages.room_id = ?", (message_id, channel_id))
    if not rows:
        raise api.ApiError(404, MESSAGE_NOT_FOUND)
    return room, rows[0]


def pin(conn: sqlite3.Connection, user_id: str, channel_id: str, message_id: str) -> None:
    room, row = _pin_room(conn, user_id, channel_id, message_id)
    if conn.execute("SELECT 1 FROM pins WHERE channel_id = ? AND message_id = ?",
                    (channel_id, message_id)).fetchone():
        return
    conn.execute("INSERT INTO pins (channel_id, message_id, pinned_by, pinned_at) VALUES (?, ?, ?, ?)",
                 (channel_id, message_id, user_id, now_ms()))
    # Like the client's list: past the limit the oldest pin goes.
    conn.execute("DELETE FROM pins WHERE channel_id = ? AND message_id NOT IN (SELECT message_id FROM pins"
                 " WHERE channel_id = ? ORDER BY pinned_at DESC, rowid DESC LIMIT ?)",
                 (channel_id, channel_id, PINS_MAX))
    events.emit(conn, {"type": "MessagePinned", "channel_id": channel_id, "message_id": message_id,
                       "user_id": row["user_id"], "name": row["name"], "avatar": row["avatar"],
                       "avatar_frame": row["avatar_frame"], "text": row["text"], "timestamp": row["timestamp"]},
                *room.audience())


def unpin(conn: sqlite3.Connection, user_id: str, channel_id: str, message_id: str) -> None:
    room, _ = _pin_room(conn, user_id, channel_id, message_id)
    if conn.execute("DELETE FROM pins WHERE channel_id = ? AND message_id = ?",
                    (channel_id, message_id)).rowcount:
        events.emit(conn, {"type": "MessageUnpinned", "channel_id": channel_id, "message_id": message_id},
                    *room.audience())


def pinned(conn: sqlite3.Connection, user_id: str, channel_id: str) -> list[dict[str, Any]]:
    open_room(conn, user_id, channel_id)
    rows = conn.execute(
        f"SELECT messages.*, {_AUTHOR_COLUMNS}, pins.pinned_at FROM pins"
        " JOIN messages ON messages.id = pins.message_id JOIN users ON users.id = messages.user_id"
        " WHERE pins.channel_id = ? ORDER BY pins.pinned_at DESC, pins.rowid DESC", (channel_id,)).fetchall()
    reactions = reactions_of(conn, [r["id"] for r in rows], user_id)
    return [{**message_json(r), "reactions": reactions.get(r["id"], {}), "channel_id": channel_id,
             "pinned_at": r["pinned_at"]} for r in rows]


# --- reads and unread counts ---------------------------------------------------------------------------------

def _timestamp(value: Any) -> int | None:
    if isinstance(value, bool) or not isinstance(value, (int, float)) or value < 0 or value > 2**53:
        return None
    return int(value)


def mark_read(conn: sqlite3.Connection, user_id: str, room_id: str, timestamp: Any) -> bool:
    """Raises the user's read mark of a room and tells the room; False when nothing was done."""
    value = _timestamp(timestamp)
    if value is None:
        return False
    room = open_room(conn, user_id, room_id)
    old = conn.execute("SELECT timestamp FROM reads WHERE user_id = ? AND room_id = ?",
                       (user_id, room_id)).fetchone()
    if old is not None and old["timestamp"] >= value:
        return False
    conn.execute("INSERT INTO reads (user_id, room_id, timestamp) VALUES (?, ?, ?)"
                 " ON CONFLICT(user_id, room_id) DO UPDATE SET timestamp = excluded.timestamp",
                 (user_id, room_id, value))
    events.emit(conn, {"type": "MessageRead", "channel_id": room_id, "user_id": user_id, "timestamp": value},
                *room.audience())
    return True


def sync_reads(conn: sqlite3.Connection, user_id: str, reads: Any) -> None:
    if not isinstance(reads, list):
        return
    for entry in reads[:SYNC_READS_MAX]:
        if isinstance(entry, dict) and isinstance(entry.get("room_id"), str):
            try:
                mark_read(conn, user_id, entry["room_id"], entry.get("timestamp"))
            except api.ApiError:
                pass  # a room the user no longer reads: skipped, the others still count


_READABLE_ROOMS = (
    "SELECT channels.id AS room_id, server_members.joined_at AS since FROM channels JOIN server_members"
    " ON server_members.server_id = channels.server_id AND server_members.user_id = ?"
    f" WHERE channels.type = 'text' AND {visible_channel_condition('channels', 'server_members')}"
    " UNION ALL SELECT room_id, 0 AS since FROM dm_members WHERE user_id = ?"
)


def reads(conn: sqlite3.Connection, user_id: str) -> list[dict[str, Any]]:
    rows = conn.execute(
        f"SELECT reads.room_id, reads.timestamp FROM reads JOIN ({_READABLE_ROOMS}) AS readable"
        " ON readable.room_id = reads.room_id WHERE reads.user_id = ? ORDER BY reads.room_id",
        (user_id, user_id, user_id)).fetchall()
    return [{"room_id": r["room_id"], "timestamp": r["timestamp"]} for r in rows]


def unread(conn: sqlite3.Connection, user_id: str) -> list[dict[str, Any]]:
    # Messages of others after the read mark; in a server, what was written before the user joined does
    # not count.
    rows = conn.execute(
        f"SELECT readable.room_id, COUNT(messages.id) AS count FROM ({_READABLE_ROOMS}) AS readable"
        " LEFT JOIN reads ON reads.user_id = ? AND reads.room_id = readable.room_id"
        " JOIN messages ON messages.room_id = readable.room_id AND messages.user_id != ?"
        " AND messages.timestamp > MAX(COALESCE(reads.timestamp, 0), readable.since)"
        " GROUP BY readable.room_id ORDER BY readable.room_id",
        (user_id, user_id, user_id, user_id)).fetchall()
    return [{"room_id": r["room_id"], "count": r["count"]} for r in rows if r["count"] > 0]


# --- search ----------------------------------------------------------------------------------------------------

def search(conn: sqlite3.Connection, user_id: str, query: str, server_id: str | None) -> list[dict[str, Any]]:
    needle = fold(query.strip())
    if not needle:
        return []
    if server_id is not None:
        if conn.execute("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?",
                        (server_id, user_id)).fetchone() is None:
            raise api.ApiError(403, "Вы не участник этого сервера")
        scope = ("SELECT channels.id FROM channels JOIN server_members ON server_members.server_id ="
                 " channels.server_id AND server_members.user_id = ? WHERE channels.server_id = ?"
                 f" AND channels.type = 'text' AND {visible_channel_condition('channels', 'server_members')}",
                 [user_id, server_id])
    else:
        scope = ("SELECT channels.id FROM channels JOIN server_members ON server_members.server_id ="
                 " channels.server_id AND server_members.user_id = ? WHERE channels.type = 'text'"
                 f" AND {visible_channel_condition('channels', 'server_members')}"
                 " UNION SELECT room_id FROM dm_members WHERE user_id = ?", [user_id, user_id])
    rows = conn.execute(
        f"SELECT messages.*, {_AUTHOR_COLUMNS}, channels.name AS channel_name, servers.name AS server_name"
        " FROM messages JOIN users ON users.id = messages.user_id"
        " LEFT JOIN channels ON channels.id = messages.room_id LEFT JOIN servers ON servers.id = messages.server_id"
        f" WHERE messages.room_id IN ({scope[0]}) AND instr(messages.text_key, ?) > 0"
        " ORDER BY messages.timestamp DESC, messages.id DESC LIMIT ?",
        (*scope[1], needle, SEARCH_LIMIT)).fetchall()
    results = []
    for r in rows:
        result = {"id": r["id"], "room_id": r["room_id"], "name": r["name"], "avatar": r["avatar"],
                  "badge": r["badge"], "text": r["text"], "timestamp": r["timestamp"]}
        if r["server_id"] is not None:
            # A DM result has neither name: that absence is how the client tells it apart.
            result.update(channel_name=r["channel_name"], server_name=r["server_name"])
        results.append(result)
    return results


# --- REST routes ---------------------------------------------------------------------------------------------

def _limit(request: web.Request) -> int:
    raw = request.query.get("limit", "")
    if raw in ("", "0"):
        return PAGE_DEFAULT
    try:
        value = int(raw)
    except ValueError:
        raise api.ApiError(400, "limit: целое число") from None
    if value < 0:
        raise api.ApiError(400, "limit: целое число")
    return min(value, PAGE_MAX)


async def _write(request: web.Request, fn):
    """A write whose events this node delivers at once rather than at its next poll."""
    result = await request.app["db"].write(fn)
    request.app["event_pump"].kick()
    return result


async def get_messages(request: web.Request) -> web.Response:
    me = await require_user(request)
    room_id = request.query.get("room_id", "")
    if not room_id:
        raise api.ApiError(400, "Не указан room_id")
    limit = _limit(request)
    before = request.query.get("before") or None
    return api.ok(await request.app["db"].read(lambda c: history(c, me["id"], room_id, limit, before)))


async def send_channel_message(request: web.Request) -> web.Response:
    me = await require_user(request)
    body = await api.read_json(request)
    room_id = request.match_info["room_id"]
    if room_id.startswith("dm_"):
        raise api.ApiError(404, "Канал не найден")
    message = await _write(request, lambda c: post(c, me["id"], room_id, body.get("text"), body.get("reply_to")))
    return api.ok({"message": message})


async def send_dm_message(request: web.Request) -> web.Response:
    me = await require_user(request)
    body = await api.read_json(request)
    room_id = request.match_info["room_id"]
    if dm_participants(room_id) is None:
        raise api.ApiError(404, "Диалог не найден")
    message = await _write(request, lambda c: post(c, me["id"], room_id, body.get("text"), body.get("reply_to")))
    return api.ok({"message": message})


def _dm_room(request: web.Request) -> str:
    room_id = request.match_info["room_id"]
    if dm_participants(room_id) is None:
        raise api.ApiError(404, "Диалог не найден")
    return room_id


async def edit_dm_message(request: web.Request) -> web.Response:
    me = await require_user(request)
    room_id = _dm_room(request)
    body = await api.read_json(request)
    await _write(request, lambda c: edit(c, me["id"], request.match_info["message_id"], body.get("text"), room_id))
    return api.ok({})


async def delete_dm_message(request: web.Request) -> web.Response:
    me = await require_user(request)
    room_id = _dm_room(request)
    await _write(request, lambda c: delete(c, me["id"], request.match_info["message_id"], room_id))
    return api.ok({})


async def post_reaction(request: web.Request) -> web.Response:
    me = await require_user(request)
    body = await api.read_json(request)
    await _write(request, lambda c: add_reaction(c, me, request.match_info["message_id"], body.get("emoji")))
    return api.ok({})


async def delete_reaction(request: web.Request) -> web.Response:
    me = await require_user(request)
    await _write(request, lambda c: remove_reaction(c, me["id"], request.match_info["message_id"],
                                                    request.match_info["emoji"]))
    return api.ok({})


async def post_pin(request: web.Request) -> web.Response:
    me = await require_user(request)
    await _write(request, lambda c: pin(c, me["id"], request.match_info["room_id"], request.match_info["message_id"]))
    return api.ok({})


async def delete_pin(request: web.Request) -> web.Response:
    me = await require_user(request)
    await _write(request, lambda c: unpin(c, me["id"], request.match_info["room_id"],
                                          request.match_info["message_id"]))
    return api.ok({})


async def get_pinned(request: web.Request) -> web.Response:
    me = await require_user(request)
    return api.ok({"pinned": await request.app["db"].read(lambda c: pinned(c, me["id"], request.match_info["room_id"]))})


async def get_reads(request: web.Request) -> web.Response:
    me = await require_user(request)
    return api.ok({"reads": await request.app["db"].read(lambda c: reads(c, me["id"]))})


async def get_unread(request: web.Request) -> web.Response:
    me = await require_user(request)
    return api.ok({"unread": await request.app["db"].read(lambda c: unread(c, me["id"]))})


async def get_search(request: web.Request) -> web.Response:
    me = await require_user(request)
    query = request.query.get("q", "")
    server_id = request.query.get("server_id") or None
    return api.ok({"results": await request.app["db"].read(lambda c: search(c, me["id"], query, server_id))})


def setup(app: web.Application) -> None:
    app.router.add_get("/api/messages", get_messages)
    app.router.add_post("/api/messages/{message_id}/reactions", post_reaction)
    app.router.add_delete("/api/messages/{message_id}/reactions/{emoji}", delete_reaction)
    app.router.add_post("/api/channels/{room_id}/messages", send_channel_message)
    app.router.add_post("/api/channels/{room_id}/messages/{message_id}/pin", post_pin)
    app.router.add_delete("/api/channels/{room_id}/messages/{message_id}/pin", delete_pin)
    app.router.add_get("/api/channels/{room_id}/pinned", get_pinned)
    app.router.add_post("/api/dms/{room_id}/messages", send_dm_message)
    app.router.add_patch("/api/dms/{room_id}/messages/{message_id}", edit_dm_message)
    app.router.add_delete("/api/dms/{room_id}/messages/{message_id}", delete_dm_message)
    app.router.add_get("/api/reads", get_reads)
    app.router.add_get("/api/unread", get_unread)
    app.router.add_get("/api/search", get_search)
