"""User records: their wire form, the rules for their fields, and the user routes."""

from __future__ import annotations

import re
import sqlite3
import unicodedata
from typing import Any

from aiohttp import web

from . import api, events, presence, relations
from .relations import POLICIES
from .sessions import require_user

NICKNAME_MAX = 20
AVATAR_FRAMES = ("", "gold", "silver", "emerald", "ice", "rainbow", "royal", "neon", "fire", "prism")
# A prepared picture is a 256-pixel JPEG of some tens of kilobytes; a banner may be larger.
PICTURE_MAX_CHARS = 3_000_000
_PICTURE_DATA_URL = re.compile(r"data:image/(png|jpeg|gif|webp);base64,[A-Za-z0-9+/=]+")
_PICTURE_ADDRESS = re.compile(r"https?://[^\s]{1,2040}")

USER_NOT_FOUND = "Пользователь не найден"

# The achievements, in display order: id, name, emoji, description, the counter and the value that earns it.
ACHIEVEMENTS = [
    ("first_words", "Первые слова", "💬", "Отправить 100 сообщений", "messages_sent", 100),
    ("chatty", "Болтун", "🗣️", "Отправить 1 000 сообщений", "messages_sent", 1_000),
    ("megaphone", "Мегафон", "📣", "Отправить 10 000 сообщений", "messages_sent", 10_000),
    ("builder", "Строитель", "🏗️", "Создать 5 серверов", "servers_created", 5),
    ("empire", "Империя", "🏰", "Создать 20 серверов", "servers_created", 20),
    ("mic_check", "Микрофон", "🎙️", "Провести 5 часов в голосовых каналах", "voice_seconds", 5 * 3600),
    ("voice_veteran", "Голосовой ветеран", "🎧", "Провести 50 часов в голосовых каналах", "voice_seconds", 50 * 3600),
    ("popular", "Любимчик", "⭐", "Получить 50 реакций на свои сообщения", "reactions_received", 50),
    ("superstar", "Суперзвезда", "🌟", "Получить 500 реакций на свои сообщения", "reactions_received", 500),
]
_STAT_COLUMNS = ("messages_sent", "servers_created", "voice_seconds", "reactions_received")


def fold(text: str) -> str:
    """The comparison key of e-mail addresses and nicknames: letter case does not make a new one."""
    return unicodedata.normalize("NFC", text).casefold()


def check_nickname(raw: str) -> str:
    nickname = unicodedata.normalize("NFC", raw.strip())
    if not nickname:
        raise api.ApiError(400, "Ник обязателен")
    if len(nickname) > NICKNAME_MAX:
        raise api.ApiError(400, f"Ник не длиннее {NICKNAME_MAX} символов")
    if any(unicodedata.category(ch) in ("Cc", "Cf", "Zl", "Zp") for ch in nickname):
        raise api.ApiError(400, "Ник содержит недопустимые символы")
    return nickname


def nickname_taken(conn: sqlite3.Connection, nickname: str, except_user: str | None = None) -> bool:
    row = conn.execute("SELECT id FROM users WHERE nickname_key = ?", (fold(nickname),)).fetchone()
    return row is not None and row["id"] != except_user


def user_json(row: sqlite3.Row, *, viewer_id: str, profile: bool = False,
              conn: sqlite3.Connection | None = None) -> dict[str, Any]:
    """The user object of the wire (camel-case names).

    ``viewer_id`` is the signed-in user looking at it: another viewer learns only whether they can call,
    which the owner's own switch and call policy decide together. ``profile`` adds the fields of a profile
    read, with the presence others see. Both of these need ``conn``.
    """
    own = viewer_id == row["id"]
    if conn is None and (profile or not own):
        raise ValueError("another viewer's view and profile reads need the database")
    calls_disabled = bool(row["calls_disabled"])
    if not own:
        calls_disabled = calls_disabled or not relations.admits(conn, row["call_policy"], row["id"], viewer_id)
    user = {
        "id": row["id"],
        "nickname": row["nickname"],
        "avatar": row["avatar"],
        "avatarFrame": row["avatar_frame"],
        "banner": row["banner"],
        "badge": row["badge"],
        "callsDisabled": calls_disabled,
        "friendRequestsPolicy": row["friend_requests_policy"],
        "callPolicy": row["call_policy"],
        "customStatus": row["custom_status"],
    }
    if own:
        user["email"] = row["email"]
    if profile:
        seen = presence.visible(conn, row["id"])
        user.update(
            createdAt=row["created_at"],
            online=seen["status"] != "offline",
            status=seen["status"],
            activity=seen["activity"],
            lastSeen=seen["last_seen"],
        )
    return user


def load_user(conn: sqlite3.Connection, user_id: str) -> sqlite3.Row | None:
    return conn.execute("SELECT * FROM users WHERE id = ?", (user_id,)).fetchone()


def picture_field(body: dict[str, Any], name: str) -> str | None:
    """A picture field of a body (an avatar, a banner, a server's icon), None when absent, "" to clear.

    Only a web address or an image data URL: the client loads what it is given, and another scheme
    (file:, qrc:, ...) would make it read its own machine's or program's files.
    """
    if name not in body:
        return None
    value = api.text_field(body, name)
    if value == "":
        return value
    if len(value) > PICTURE_MAX_CHARS:
        raise api.ApiError(413, "Изображение слишком большое")
    if not (_PICTURE_DATA_URL.fullmatch(value) or _PICTURE_ADDRESS.fullmatch(value)):
        raise api.ApiError(400, "Некорректное изображение")
    return value


def _choice(body: dict[str, Any], name: str, allowed: tuple[str, ...], message: str) -> str | None:
    if name not in body:
        return None
    value = api.text_field(body, name)
    if value not in allowed:
        raise api.ApiError(400, message)
    return value


def profile_of(conn: sqlite3.Connection, user_id: str, viewer_id: str) -> dict[str, Any]:
    row = load_user(conn, user_id)
    if row is None:
        raise api.ApiError(404, USER_NOT_FOUND)
    return user_json(row, viewer_id=viewer_id, profile=True, conn=conn)


async def get_user(request: web.Request) -> web.Response:
    me = await require_user(request)
    user_id = request.match_info["user_id"]
    return api.ok({"user": await request.app["db"].read(lambda c: profile_of(c, user_id, me["id"]))})


async def update_user(request: web.Request) -> web.Response:
    me = await require_user(request)
    if request.match_info["user_id"] != me["id"]:
        raise api.ApiError(403, "Можно изменять только свой профиль")
    body = await api.read_json(request)

    changes: dict[str, Any] = {}
    if "nickname" in body:
        nickname = check_nickname(api.text_field(body, "nickname"))
        changes["nickname"] = nickname
        changes["nickname_key"] = fold(nickname)
    for field in ("avatar", "banner"):
        value = picture_field(body, field)
        if value is not None:
            changes[field] = value
    frame = _choice(body, "avatar_frame", AVATAR_FRAMES, "Неизвестная рамка аватарки")
    if frame is not None:
        changes["avatar_frame"] = frame
    for field in ("friend_requests_policy", "call_policy"):
        value = _choice(body, field, POLICIES, "Недопустимое значение настройки приватности")
        if value is not None:
            changes[field] = value

    def apply(c: sqlite3.Connection) -> dict[str, Any]:
        if "nickname" in changes and nickname_taken(c, changes["nickname"], except_user=me["id"]):
            raise api.ApiError(409, "Этот ник уже занят")
        before = load_user(c, me["id"])
        if changes:
            # Column names come from the fixed set above, never from the request.
            assignments = ", ".join(f"{column} = ?" for column in changes)
            c.execute(f"UPDATE users SET {assignments} WHERE id = ?", (*changes.values(), me["id"]))
        after = load_user(c, me["id"])
        if any(before[k] != after[k] for k in ("nickname", "avatar", "avatar_frame")):
            events.emit(c, {"type": "UserProfileChanged", "user_id": me["id"], "name": after["nickname"],
                            "avatar": after["avatar"], "avatar_frame": after["avatar_frame"]},
                        *presence.profile_audience(me["id"]))
        return user_json(after, viewer_id=me["id"], profile=True, conn=c)

    user = await request.app["db"].write(apply)
    request.app["event_pump"].kick()
    return api.ok({"user": user})


async def search_users(request: web.Request) -> web.Response:
    """Finds users by their exact nickname, whatever its letter case."""
    me = await require_user(request)
    nickname = request.query.get("nickname", "").strip()
    if not nickname:
        return api.ok({"users": []})

    def find(c: sqlite3.Connection) -> list[dict[str, Any]]:
        rows = c.execute("SELECT * FROM users WHERE nickname_key = ? ORDER BY created_at", (fold(nickname),))
        return [user_json(r, viewer_id=me["id"], profile=True, conn=c) for r in rows.fetchall()]

    return api.ok({"users": await request.app["db"].read(find)})


async def get_achievements(request: web.Request) -> web.Response:
    await require_user(request)
    user_id = request.match_info["user_id"]

    def read(c: sqlite3.Connection) -> tuple[bool, dict[str, int]]:
        if load_user(c, user_id) is None:
            return False, {}
        row = c.execute(f"SELECT {', '.join(_STAT_COLUMNS)} FROM user_stats WHERE user_id = ?",
                        (user_id,)).fetchone()
        return True, {k: (row[k] if row else 0) for k in _STAT_COLUMNS}

    exists, stats = await request.app["db"].read(read)
    if not exists:
        raise api.ApiError(404, USER_NOT_FOUND)
    return api.ok({
        "achievements": [
            {"id": aid, "name": name, "emoji": emoji, "desc": desc, "earned": stats[counter] >= goal}
            for aid, name, emoji, desc, counter, goal in ACHIEVEMENTS
        ]
    })


def setup(app: web.Application) -> None:
    # "search" first: it would otherwise be taken for a user id.
    app.router.add_get("/api/users/search", search_users)
    app.router.add_get("/api/users/{user_id}", get_user)
    app.router.add_patch("/api/users/{user_id}", update_user)
    app.router.add_get("/api/users/{user_id}/achievements", get_achievements)
