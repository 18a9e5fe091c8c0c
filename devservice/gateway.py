"""The realtime gateway at /ws: one JSON object per text frame, each with a ``type``.

Frames that are not JSON objects with a text ``type``, and types without a handler, are dropped without
an answer, as the client does with the service's frames.
"""

from __future__ import annotations

import json
import logging
import weakref
from typing import Any, Awaitable, Callable

from aiohttp import WSCloseCode, WSMsgType, web

from . import api

log = logging.getLogger("devservice.gateway")

MAX_FRAME_BYTES = 1024 * 1024


class Connection:
    """One open gateway socket."""

    def __init__(self, request: web.Request, ws: web.WebSocketResponse):
        self.request = request
        self.app = request.app
        self.ws = ws
        # Set by whoever ends the connection from the service's side; the handler closes with it.
        self.close_code: int | None = None

    async def close(self, code: int, message: bytes = b"") -> None:
        self.close_code = code
        await self.ws.close(code=code, message=message)

    async def send(self, message: dict[str, Any]) -> bool:
        if self.ws.closed:
            return False
        try:
            await self.ws.send_str(api.dumps(message))
        except ConnectionError:
            return False
        return True


FrameHandler = Callable[[Connection, dict[str, Any]], Awaitable[None]]
HANDLERS: dict[str, FrameHandler] = {}


def handles(frame_type: str) -> Callable[[FrameHandler], FrameHandler]:
    def register(fn: FrameHandler) -> FrameHandler:
        HANDLERS[frame_type] = fn
        return fn

    return register


@handles("Ping")
async def _ping(conn: Connection, frame: dict[str, Any]) -> None:
    await conn.send({"type": "Pong"})


def parse_frame(data: str) -> dict[str, Any] | None:
    try:
        frame = json.loads(data)
    except ValueError:
        return None
    if not isinstance(frame, dict) or not isinstance(frame.get("type"), str):
        return None
    return frame


async def ws_handler(request: web.Request) -> web.WebSocketResponse:
    # timeout: how long close() waits for the client's close frame (at shutdown, for instance).
    ws = web.WebSocketResponse(max_msg_size=MAX_FRAME_BYTES, timeout=2.0)
    await ws.prepare(request)
    conn = Connection(request, ws)
    request.app["gateway_connections"].add(conn)
    try:
        async for message in ws:
            if message.type != WSMsgType.TEXT:
                continue
            frame = parse_frame(message.data)
            handler = HANDLERS.get(frame["type"]) if frame is not None else None
            if handler is None:
                continue
            try:
                await handler(conn, frame)
            except Exception:
                # One bad frame must not end the connection; the client has no answer to wait for.
                log.exception("gateway handler for %s failed", frame["type"])
        if conn.close_code is not None:
            # close() from another task wakes this loop first; closing here makes sure the frame carries
            # the intended code rather than the default one aiohttp sends when the handler returns.
            await ws.close(code=conn.close_code)
    finally:
        request.app["gateway_connections"].discard(conn)
    return ws


async def _close_all(app: web.Application) -> None:
    for conn in list(app["gateway_connections"]):
        await conn.close(WSCloseCode.GOING_AWAY)


def setup(app: web.Application) -> None:
    app["gateway_connections"] = weakref.WeakSet()
    app.on_shutdown.append(_close_all)
    app.router.add_get("/ws", ws_handler)
