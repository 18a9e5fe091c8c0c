"""What every route shares: the JSON error convention, body parsing, request logging.

Every failure a client can cause answers ``{"error": "<text for the user>"}`` with a 4xx status. The
texts are shown to the user unchanged, so they are written in Russian, like the rest of the interface.
Anything unexpected answers 500 with a fixed text; the traceback goes to the log, never to the client.
"""

from __future__ import annotations

import asyncio
import json
import logging
import math
import re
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

    def __init__(self, status: int, message: str, headers: dict[str, str] | None = None):
        super().__init__(message)
        self.status = status
        self.message = message
        self.headers = headers


def error_response(status: int, message: str, headers: dict[str, str] | None = None) -> web.Response:
    return web.json_response({"error": message}, status=status, dumps=dumps, headers=headers)


def dumps(obj: Any) -> str:
    return json.dumps(obj, ensure_ascii=False, separators=(",", ":"))


def ok(body: dict[str, Any] | None = None, status: int = 200) -> web.Response:
    return web.json_response(body if body is not None else {}, status=status, dumps=dumps)


# Deeper than any request or frame of ours; refused before anything walks the tree.
MAX_JSON_DEPTH = 64
# Every integer the service keeps goes into SQLite, which holds 64 bits.
_INT_MIN, _INT_MAX = -2**63, 2**63 - 1
# Surrogate code points reach a text two ways: json keeps a lone UTF-16 escape ("\ud800") as one, and
# aiohttp turns request-line bytes that are not UTF-8 into surrogate escapes. UTF-8 can encode neither, so
# neither SQLite nor an answer could take such a text.
_SURROGATE = re.compile("[\ud800-\udfff]")


class BadJson(ValueError):
    """Text that is not JSON this service takes: malformed, or legal JSON it could not store or answer."""


def _refuse_constant(name: str) -> Any:
    raise BadJson(f"{name} is not a number")


def _bounded_int(digits: str) -> int:
    # The length check first: converting thousands of digits costs time and ends in an error anyway.
    if len(digits) > 20:
        raise BadJson("integer out of range")
    value = int(digits)
    if not _INT_MIN <= value <= _INT_MAX:
        raise BadJson("integer out of range")
    return value


def _finite_float(text: str) -> float:
    value = float(text)
    if not math.isfinite(value):  # 1e400 reads as infinity
        raise BadJson("number out of range")
    return value


def parse_json(raw: str | bytes) -> Any:
    """JSON text as Python values, or BadJson. Besides malformed text this refuses what json would take but
    the service could not handle: NaN and infinities, integers beyond 64 bits, nesting beyond
    MAX_JSON_DEPTH and lone surrogates in any text, keys included."""
    try:
        value = json.loads(raw, parse_constant=_refuse_constant, parse_int=_bounded_int,
                           parse_float=_finite_float)
    except RecursionError:
        raise BadJson("nested too deeply") from None
    except ValueError as exc:  # JSONDecodeError and UnicodeDecodeError among them
        raise BadJson(str(exc)) from None
    stack = [(value, 1)]
    while stack:
        item, depth = stack.pop()
        if isinstance(item, str):
            if _SURROGATE.search(item):
                raise BadJson("lone surrogate in a text")
        elif isinstance(item, (dict, list)):
            if depth > MAX_JSON_DEPTH:
                raise BadJson("nested too deeply")
            if isinstance(item, dict):
                stack.extend((key, depth) for key in item)
                stack.extend((child, depth + 1) for child in item.values())
            else:
                stack.extend((child, depth + 1) for child in item)
    return value


async def read_json(request: web.Request) -> dict[str, Any]:
    """The request body as a JSON object; an empty body counts as an empty object."""
    raw = await request.read()
    if not raw.strip():
        return {}
    try:
        body = parse_json(raw)
    except BadJson:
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
    if _SURROGATE.search(request.raw_path):
        return error_response(400, _STATUS_TEXTS[400])
    try:
        return await handler(request)
    except ApiError as exc:
        return error_response(exc.status, exc.message, exc.headers)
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
