"""Registration, sign-in and the session check."""

from __future__ import annotations

import asyncio
import math
import re
import sqlite3
from typing import Any

from aiohttp import web

from . import api, captcha, security
from .ids import new_id, now_ms
from .sessions import create_session, require_user
from .throttle import FailureLimit
from .users import check_nickname, fold, nickname_taken, profile_of, user_json

EMAIL_MAX = 254
PASSWORD_MIN = 6
PASSWORD_MAX = 128
_EMAIL = re.compile(r"[^@\s]+@[^@\s]+\.[^@\s.]+")

BAD_CREDENTIALS = "Неверный email или пароль"


def _too_many_failures(wait: float) -> api.ApiError:
    return api.ApiError(
        429, f"Слишком много неудачных попыток входа. Попробуйте снова через {max(1, math.ceil(wait / 60))} мин.",
        headers={"Retry-After": str(max(1, math.ceil(wait)))})


def _check_email(raw: str) -> str:
    email = raw.strip()
    if not email:
        raise api.ApiError(400, "Введите email")
    if len(email) > EMAIL_MAX or not _EMAIL.fullmatch(email):
        raise api.ApiError(400, "Некорректный email")
    return email


def _check_password(password: str) -> str:
    if not password:
        raise api.ApiError(400, "Введите пароль")
    if len(password) < PASSWORD_MIN:
        raise api.ApiError(400, f"Пароль должен быть не короче {PASSWORD_MIN} символов")
    if len(password) > PASSWORD_MAX:
        raise api.ApiError(400, f"Пароль не длиннее {PASSWORD_MAX} символов")
    return password


async def _captcha_from(request: web.Request, body: dict[str, Any]) -> None:
    # Checked (and used up) before anything else is looked at, so that without solving a captcha
    # nobody learns which addresses or nicknames exist.
    await captcha.check(request, api.text_field(body, "captcha_id", required=False),
                        api.text_field(body, "captcha", required=False))


async def _in_thread(fn, *args):
    # scrypt takes tens of milliseconds of CPU; keep the event loop answering meanwhile.
    return await asyncio.get_running_loop().run_in_executor(None, fn, *args)


async def register(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    nickname_raw = api.text_field(body, "nickname", required=False)
    email_raw = api.text_field(body, "email", required=False)
    password = api.text_field(body, "password", required=False)
    await _captcha_from(request, body)

    nickname = check_nickname(nickname_raw)
    email = _check_email(email_raw)
    _check_password(password)
    password_hash = await _in_thread(security.hash_password, password)

    def create(c: sqlite3.Connection) -> tuple[sqlite3.Row, str]:
        if c.execute("SELECT 1 FROM users WHERE email_key = ?", (fold(email),)).fetchone():
            raise api.ApiError(409, "Этот email уже зарегистрирован")
        if nickname_taken(c, nickname):
            raise api.ApiError(409, "Этот ник уже занят")
        user_id = new_id()
        c.execute(
            "INSERT INTO users (id, email, email_key, nickname, nickname_key, password_hash, created_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            (user_id, email, fold(email), nickname, fold(nickname), password_hash, now_ms()),
        )
        token = create_session(c, user_id)
        row = c.execute("SELECT * FROM users WHERE id = ?", (user_id,)).fetchone()
        return user_json(row, viewer_id=user_id, profile=True, conn=c), token

    user, token = await request.app["db"].write(create)
    return api.ok({"token": token, "user": user})


async def login(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    email = api.text_field(body, "email", required=False).strip()
    password = api.text_field(body, "password", required=False)
    await _captcha_from(request, body)
    if not email or not password:
        raise api.ApiError(400, "Введите email и пароль")

    # Guessing is held off per account and, so that one machine cannot go through many accounts, per
    # address. The address counts failures only: many people may sign in from one address.
    failures: FailureLimit = request.app["sign_in_failures"]
    account, address = ("account", fold(email)), ("address", request.remote or "")
    wait = max(failures.retry_after(account), failures.retry_after(address))
    if wait > 0:
        raise _too_many_failures(wait)
    # Counted before the slow check and taken back on success, so that attempts sent side by side cannot
    # all pass the limit before any of them has failed.
    failures.count(account)
    address_mark = failures.count(address)

    row = await request.app["db"].read(
        lambda c: c.execute("SELECT * FROM users WHERE email_key = ?", (fold(email),)).fetchone()
    )
    def verify() -> bool:
        stored = row["password_hash"] if row is not None else security.dummy_hash()
        return security.verify_password(password, stored) and row is not None

    if not await _in_thread(verify):
        raise api.ApiError(401, BAD_CREDENTIALS)
    failures.clear(account)
    failures.forgive(address, address_mark)

    token = await request.app["db"].write(lambda c: create_session(c, row["id"]))
    user = await request.app["db"].read(lambda c: profile_of(c, row["id"], row["id"]))
    return api.ok({"token": token, "user": user})


async def me(request: web.Request) -> web.Response:
    row = await require_user(request)
    return api.ok({"user": await request.app["db"].read(lambda c: profile_of(c, row["id"], row["id"]))})


def setup(app: web.Application) -> None:
    config = app["config"]
    app["sign_in_failures"] = FailureLimit(config.sign_in_failures, config.sign_in_window)
    app.router.add_post("/api/register", register)
    app.router.add_post("/api/login", login)
    app.router.add_get("/api/me", me)
