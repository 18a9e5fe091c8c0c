"""What every route shares: the JSON error convention, body parsing, request logging.

Every failure a client can cause answers ``{"error": "<text for the user>"}`` with a 4xx status. The
texts are shown to the user unchanged, so they are written in Russian, like the rest of the interface.
Anything unexpected answers 500 with a fixed text; the traceback goes to the log, never to the client.
"""

from __future__ import annotations

import asyncio
import json
import logging
import time
from typing import Any, Awaitable, Callable

from aiohttp import web

log = logging.getLogger("devservice")
access_log = logging.getLogger("devservice.access")

Handler = Callable[[web.Request], Awaitable[web.StreamResponse]]

INTERNAL_ERROR = "Внутренняя ошибка сервера"

# Texts for the statuses aiohttp raises itself (unknown route, wrong method, body too large, ...).
_STATUS_TEXTS = {
    400: "Некорректный запрос",
    401: "Требуется авторизация",
    403: "Доступ запрещён",
    404: "Не найдено",
    405: "Метод не поддерживается",
    413: "Слишком большой запрос",
}


class ApiError(Exception):
    """Raised by handlers to answer with a JSON error."""

    def __init__(self, status: int, message: str):
        super().__init__(message)
        self.status = status
        self.message = message


def error_response(status: int, message: str) -> web.Response:
    return web.json_response({"error": message}, status=status, dumps=dumps)


def dumps(obj: Any) -> str:
    return json.dumps(obj, ensure_ascii=False, separators=(",", ":"))


def ok(body: dict[str, Any] | None = None, status: int = 200) -> web.Response:
    return web.json_response(body if body is not None else {}, status=status, dumps=dumps)


async def read_json(request: web.Request) -> dict[str, Any]:
    """The request body as a JSON object; an empty body counts as an empty object."""
    raw = await request.read()
    if not raw.strip():
        return {}
    try:
        body = json.loads(raw)
    except (UnicodeDecodeError, json.JSONDecodeError):
        raise ApiError(400, "Некорректный JSON в теле запроса") from None
    if not isinstance(body, dict):
        raise ApiError(400, "Тело запроса должно быть JSON-объектом")
    return body


def text_field(body: dict[str, Any], name: str, *, required: bool = True, default: str = "") -> str:
    """A text field of a body; a wrong type is the client's error, not ours."""
    value = body.get(name)
    if value is None:
        if required:
            raise ApiError(400, f"Не заполнено поле {name}")
        return default
    if not isinstance(value, str):
        raise ApiError(400, f"Поле {name} должно быть строкой")
    return value


@web.middleware
async def errors_middleware(request: web.Request, handler: Handler) -> web.StreamResponse:
    try:
        return await handler(request)
    except ApiError as exc:
        return error_response(exc.status, exc.message)
    except web.HTTPException as exc:
        if exc.status < 400:
            raise  # redirects and the like pass through
        text = _STATUS_TEXTS.get(exc.status) or f"Ошибка {exc.status}"
        response = error_response(exc.status, text)
        if "Allow" in exc.headers:
            response.headers["Allow"] = exc.headers["Allow"]
        return response
    except Exception:
        log.exception("unhandled error in %s %s", request.method, request.path)
        return error_response(500, INTERNAL_ERROR)


@web.middleware
async def access_log_middleware(request: web.Request, handler: Handler) -> web.StreamResponse:
    """One line per request: method, path (never the query or the body), status, duration.

    Bodies carry passwords and queries carry search terms; the path is all we need to follow a test.
    """
    started = time.perf_counter()
    status = 500
    try:
        response = await handler(request)
        status = response.status
        return response
    except web.HTTPException as exc:
        status = exc.status
        raise
    except asyncio.CancelledError:
        status = 499  # the client went away before the answer
        raise
    finally:
        entry = {
            "method": request.method,
            "path": request.path,
            "status": status,
            "ms": round((time.perf_counter() - started) * 1000, 1),
        }
        if request.get("dropped"):
            entry["dropped"] = True  # a test hook closed the connection instead of answering
        access_log.info(dumps(entry))
