"""Session tokens: issuing them and finding the user behind an Authorization header."""

from __future__ import annotations

import sqlite3

from aiohttp import web

from . import api, security
from .ids import now_ms

UNAUTHORIZED = "Требуется авторизация"


def create_session(conn: sqlite3.Connection, user_id: str) -> str:
    token = security.new_token()
    conn.execute(
        "INSERT INTO sessions (token_hash, user_id, created_at) VALUES (?, ?, ?)",
        (security.token_hash(token), user_id, now_ms()),
    )
    return token


def bearer_token(request: web.Request) -> str | None:
    scheme, _, token = request.headers.get("Authorization", "").strip().partition(" ")
    token = token.strip()
    if scheme.lower() != "bearer" or not token:
        return None
    return token


async def require_user(request: web.Request) -> sqlite3.Row:
    """The signed-in user of the request; answers 401 without a valid session token."""
    token = bearer_token(request)
    if token is None:
        raise api.ApiError(401, UNAUTHORIZED)
    digest = security.token_hash(token)
    row = await request.app["db"].read(
        lambda c: c.execute(
            "SELECT users.* FROM sessions JOIN users ON users.id = sessions.user_id WHERE sessions.token_hash = ?",
            (digest,),
        ).fetchone()
    )
    if row is None:
        raise api.ApiError(401, "Сессия недействительна, войдите снова")
    return row
