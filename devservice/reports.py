"""Reports of users and messages to the moderators.

The reason is one of the fixed reasons of the report dialog, in its Russian wording whatever the
interface language, optionally followed by " — " and the reporter's details. A user may report what they
can see: any user but themselves, and messages of rooms they may read. A second report of the same
target by the same user replaces the first, so repeating one does not pile up copies.
"""

from __future__ import annotations

import sqlite3
import unicodedata
from typing import Any

from aiohttp import web

from . import api
from .ids import new_id, now_ms
from .rooms import open_room
from .sessions import require_user
from .users import USER_NOT_FOUND, load_user

REASONS = ("Спам", "Оскорбление или травля", "Порно / NSFW", "Политика или экстремизм", "Другое")
DETAILS_SEPARATOR = " — "
DETAILS_MAX = 300
TARGET_TYPES = ("message", "user")

BAD_REASON = "Выберите причину жалобы"


def parse_reason(value: Any) -> tuple[str, str]:
    """The reason text, trimmed, and its category; 400 unless it starts with a known reason."""
    if not isinstance(value, str):
        raise api.ApiError(400, BAD_REASON)
    reason = unicodedata.normalize("NFC", value.strip())
    category, separator, details = reason.partition(DETAILS_SEPARATOR)
    if category not in REASONS or (separator and not details.strip()):
        raise api.ApiError(400, BAD_REASON)
    if len(details) > DETAILS_MAX:
        raise api.ApiError(400, f"Подробности не длиннее {DETAILS_MAX} символов")
    if any(unicodedata.category(ch) == "Cc" and ch not in "\n\t" for ch in details):
        raise api.ApiError(400, "Подробности содержат недопустимые символы")
    return reason, category


def file_report(conn: sqlite3.Connection, reporter: str, target_type: str, target_id: str, reason: str,
                category: str) -> None:
    room_id = text = ""
    if target_type == "user":
        if target_id == reporter:
            raise api.ApiError(400, "Нельзя пожаловаться на самого себя")
        if load_user(conn, target_id) is None:
            raise api.ApiError(404, USER_NOT_FOUND)
        target_user = target_id
    else:
        message = conn.execute("SELECT room_id, user_id, text FROM messages WHERE id = ?", (target_id,)).fetchone()
        if message is None:
            raise api.ApiError(404, "Сообщение не найдено")
        open_room(conn, reporter, message["room_id"])
        if message["user_id"] == reporter:
            raise api.ApiError(400, "Нельзя пожаловаться на своё сообщение")
        room_id, text, target_user = message["room_id"], message["text"], message["user_id"]
    conn.execute(
        "INSERT INTO reports (id, reporter_id, target_type, target_id, target_user_id, room_id, message_text,"
        " category, reason, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT(reporter_id, target_type, target_id) DO UPDATE SET category = excluded.category,"
        " reason = excluded.reason, message_text = excluded.message_text, created_at = excluded.created_at",
        (new_id(), reporter, target_type, target_id, target_user, room_id, text, category, reason, now_ms()))


async def post_report(request: web.Request) -> web.Response:
    me = await require_user(request)
    body = await api.read_json(request)
    target_type = body.get("target_type")
    if target_type not in TARGET_TYPES:
        raise api.ApiError(400, "target_type: message или user")
    target_id = api.text_field(body, "target_id")
    if not target_id:
        raise api.ApiError(400, "Не заполнено поле target_id")
    reason, category = parse_reason(body.get("reason"))
    await request.app["db"].write(lambda c: file_report(c, me["id"], target_type, target_id, reason, category))
    return api.ok({})


def setup(app: web.Application) -> None:
    app.router.add_post("/api/reports", post_report)
