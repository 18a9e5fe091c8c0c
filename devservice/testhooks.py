"""Fault injection and inspection for tests, under /__test__/.

Registered only when the service runs with --test-hooks, which is accepted only on a loopback address;
without it these paths are unknown routes (404). Each node keeps its own faults in memory, so a test can
make one node of several misbehave. The hooks themselves are never delayed, dropped or refused.

  POST /__test__/health  {"status": 503}                 /api/health answers with that status (200 restores)
  POST /__test__/delay   {"ms": 1500, "prefix": "/api/"}  requests whose path starts with prefix wait ms first
  POST /__test__/drop    {"on": true, "prefix": "/api/"}  such requests get their connection closed, no answer
  POST /__test__/refuse  {"ms": 3000}                     stop listening for ms (connections are refused),
                                                          cut open gateway sockets, and drop requests on
                                                          HTTP connections already open
  POST /__test__/respond {"path": "/api/me", "method": "GET", "status": 500, "body": null, "times": 1}
                                                          the next `times` requests to exactly that path (and
                                                          method, when given) get this answer instead: body
                                                          null is an empty body, a string is sent as plain
                                                          text, anything else as JSON; times 0 = until reset
  POST /__test__/reset   {}                               all of the above back to normal
  GET  /__test__/faults                                   the current faults
  GET  /__test__/captcha/{id}                             {"id": ..., "code": ...} of an unused captcha

The gateway (each node's own sockets; the event log is shared by all nodes):
  POST /__test__/gateway/drop   {"user_id": "...", "mode": "cut"}  end the user's sockets on this node:
                                                          "cut" without a close frame (a network loss),
                                                          "close" with close code 1012; answers {"dropped": n}
  POST /__test__/gateway/refuse {"status": 503, "ms": 5000}
                                                          /ws answers its upgrades with that status (and a
                                                          JSON error) for ms; ms 0 or none: until reset.
                                                          Sockets already open stay up
  POST /__test__/gateway/pong   {"on": false}             "Ping" goes unanswered until on again (or reset)
  POST /__test__/gateway/resync {"too_old": true}         every "Resync" is answered "ResyncTooOld"
                                {"rewind": 5}             every "Resync" replays from last_seq - 5 instead
                                                          (so the client gets events it already holds)
  GET  /__test__/gateway/frames?user_id=...               the frames each of the user's sockets sent, oldest
                                                          socket first: {"connections": [{"id", "open",
                                                          "frames": [...]}]}; emptied by reset
  POST /__test__/events/trim    {"keep": 0}               drop all but the newest `keep` events from the
                                                          replay buffer, for real (an older cursor is then
                                                          answered "ResyncTooOld"); answers {"floor", "last"}
"""

from __future__ import annotations

import asyncio
import ipaddress
import time
from dataclasses import asdict, dataclass, field
from typing import Any

from aiohttp import WSCloseCode, web

from . import api, events, gateway

PREFIX = "/__test__/"
MAX_DELAY_MS = 120_000
MAX_REFUSE_MS = 120_000


@dataclass
class Faults:
    health_status: int = 200
    delay_ms: int = 0
    delay_prefix: str = "/"
    drop: bool = False
    drop_prefix: str = "/"
    scripted: list[dict[str, Any]] = field(default_factory=list)
    pong: bool = True
    resync_too_old: bool = False
    resync_rewind: int = 0
    gateway_refuse_status: int = 0
    gateway_refuse_until: float | None = None  # time.monotonic(); None: until reset

    def reset(self) -> None:
        self.__init__()  # type: ignore[misc]

    def gateway_refusal(self) -> int:
        """The status /ws answers its upgrades with now; 0 when it lets them through."""
        if self.gateway_refuse_until is not None and time.monotonic() >= self.gateway_refuse_until:
            self.gateway_refuse_status, self.gateway_refuse_until = 0, None
        return self.gateway_refuse_status

    def to_json(self, refusing: bool) -> dict[str, Any]:
        state = asdict(self)
        del state["gateway_refuse_until"]  # a clock reading of this process, meaningless to a test
        return {**state, "gateway_refuse_status": self.gateway_refusal(), "refusing": refusing}


def _is_loopback_peer(remote: str | None) -> bool:
    try:
        return remote is not None and ipaddress.ip_address(remote.split("%")[0]).is_loopback
    except ValueError:
        return False


@web.middleware
async def faults_middleware(request: web.Request, handler: api.Handler) -> web.StreamResponse:
    if request.path.startswith(PREFIX):
        if not _is_loopback_peer(request.remote):
            raise api.ApiError(403, "Тестовые точки доступны только с этой машины")
        return await handler(request)

    faults: Faults = request.app["faults"]
    if request.app["listener"].refusing or (faults.drop and request.path.startswith(faults.drop_prefix)):
        request["dropped"] = True
        if request.transport is not None:
            request.transport.close()
        # Nothing reaches the client: writing to the closed transport fails quietly.
        return web.Response(status=503)
    if request.path == gateway.PATH and (status := faults.gateway_refusal()):
        return api.error_response(status, "Сервер реального времени недоступен")
    if faults.delay_ms and request.path.startswith(faults.delay_prefix):
        await asyncio.sleep(faults.delay_ms / 1000)
    for answer in faults.scripted:
        if answer["path"] == request.path and answer["method"] in ("", request.method):
            if answer["times"] > 0:
                answer["times"] -= 1
                if answer["times"] == 0:
                    faults.scripted.remove(answer)
            return _scripted_response(answer)
    return await handler(request)


def _scripted_response(answer: dict[str, Any]) -> web.Response:
    body = answer["body"]
    if body is None:
        return web.Response(status=answer["status"])
    if isinstance(body, str):
        return web.Response(status=answer["status"], text=body)
    return web.json_response(body, status=answer["status"], dumps=api.dumps)


def _int(body: dict[str, Any], name: str, lo: int, hi: int, default: int | None = None) -> int:
    value = body.get(name, default)
    if isinstance(value, bool) or not isinstance(value, int) or not lo <= value <= hi:
        raise api.ApiError(400, f"{name}: целое число от {lo} до {hi}")
    return value


def _prefix(body: dict[str, Any]) -> str:
    prefix = api.text_field(body, "prefix", required=False, default="/")
    if not prefix.startswith("/"):
        raise api.ApiError(400, "prefix должен начинаться с /")
    return prefix


def _state(request: web.Request) -> web.Response:
    return api.ok(request.app["faults"].to_json(request.app["listener"].refusing))


async def set_health(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    request.app["faults"].health_status = _int(body, "status", 200, 599)
    return _state(request)


async def set_delay(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    faults: Faults = request.app["faults"]
    faults.delay_ms = _int(body, "ms", 0, MAX_DELAY_MS)
    faults.delay_prefix = _prefix(body)
    return _state(request)


async def set_drop(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    on = body.get("on", True)
    if not isinstance(on, bool):
        raise api.ApiError(400, "on: true или false")
    faults: Faults = request.app["faults"]
    faults.drop = on
    faults.drop_prefix = _prefix(body)
    return _state(request)


async def refuse(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    ms = _int(body, "ms", 1, MAX_REFUSE_MS, default=5000)
    request.app["listener"].pause(ms / 1000)
    # A node that refuses connections looks dead: its open gateway sockets go down without a close frame.
    for conn in list(request.app["gateway_connections"]):
        if conn.request.transport is not None:
            conn.request.transport.close()
    return _state(request)


async def respond(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    path = api.text_field(body, "path")
    if not path.startswith("/") or path.startswith(PREFIX):
        raise api.ApiError(400, "path: путь запроса, не тестовый")
    if "body" not in body:
        raise api.ApiError(400, "body: ответ (null — пустое тело)")
    request.app["faults"].scripted.insert(0, {
        "path": path,
        "method": api.text_field(body, "method", required=False).upper(),
        "status": _int(body, "status", 200, 599),
        "body": body["body"],
        "times": _int(body, "times", 0, 1_000_000, default=1),
    })
    return _state(request)


async def reset(request: web.Request) -> web.Response:
    request.app["faults"].reset()
    request.app["gateway_journal"].clear()
    await request.app["listener"].resume()
    return _state(request)


async def faults(request: web.Request) -> web.Response:
    return _state(request)


async def reveal_captcha(request: web.Request) -> web.Response:
    captcha_id = request.match_info["captcha_id"]
    row = await request.app["db"].read(
        lambda c: c.execute("SELECT code FROM captchas WHERE id = ?", (captcha_id,)).fetchone()
    )
    if row is None:
        raise api.ApiError(404, "Капча не найдена")
    return api.ok({"id": captcha_id, "code": row["code"]})


def _bool(body: dict[str, Any], name: str, default: bool) -> bool:
    value = body.get(name, default)
    if not isinstance(value, bool):
        raise api.ApiError(400, f"{name}: true или false")
    return value


async def gateway_drop(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    user_id = api.text_field(body, "user_id")
    mode = api.text_field(body, "mode", required=False, default="cut")
    if mode not in ("cut", "close"):
        raise api.ApiError(400, "mode: cut или close")
    conns = gateway.connections_of(request.app, user_id)
    for conn in conns:
        if mode == "close":
            await conn.close(WSCloseCode.SERVICE_RESTART)
        elif conn.request.transport is not None:
            conn.request.transport.close()
    return api.ok({"dropped": len(conns)})


async def gateway_refuse(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    faults: Faults = request.app["faults"]
    faults.gateway_refuse_status = _int(body, "status", 400, 599, default=503)
    ms = _int(body, "ms", 0, MAX_REFUSE_MS, default=0)
    faults.gateway_refuse_until = time.monotonic() + ms / 1000 if ms else None
    return _state(request)


async def gateway_pong(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    request.app["faults"].pong = _bool(body, "on", True)
    return _state(request)


async def gateway_resync(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    faults: Faults = request.app["faults"]
    faults.resync_too_old = _bool(body, "too_old", False)
    faults.resync_rewind = _int(body, "rewind", 0, 1_000_000, default=0)
    return _state(request)


async def gateway_frames(request: web.Request) -> web.Response:
    """The frames each of a user's gateway connections sent on this node since the start or the last
    reset, oldest connection first; a connection counts once it identified as the user."""
    user_id = request.query.get("user_id", "")
    connections = [
        {"id": conn.id, "open": not conn.ws.closed, "frames": conn.received}
        for conn in request.app["gateway_journal"]
        if conn.user_id == user_id
    ]
    return api.ok({"connections": connections})


async def trim_events(request: web.Request) -> web.Response:
    body = await api.read_json(request)
    keep = _int(body, "keep", 0, 1_000_000, default=0)

    def trim(c) -> dict[str, int]:
        return {"floor": events.trim(c, keep), "last": events.last_event_id(c)}

    return api.ok(await request.app["db"].write(trim))


def setup(app: web.Application) -> None:
    app["faults"] = Faults()
    app["gateway_journal"] = []
    app.router.add_post(PREFIX + "health", set_health)
    app.router.add_post(PREFIX + "delay", set_delay)
    app.router.add_post(PREFIX + "drop", set_drop)
    app.router.add_post(PREFIX + "refuse", refuse)
    app.router.add_post(PREFIX + "respond", respond)
    app.router.add_post(PREFIX + "reset", reset)
    app.router.add_get(PREFIX + "faults", faults)
    app.router.add_get(PREFIX + "captcha/{captcha_id}", reveal_captcha)
    app.router.add_post(PREFIX + "gateway/drop", gateway_drop)
    app.router.add_post(PREFIX + "gateway/refuse", gateway_refuse)
    app.router.add_post(PREFIX + "gateway/pong", gateway_pong)
    app.router.add_post(PREFIX + "gateway/resync", gateway_resync)
    app.router.add_get(PREFIX + "gateway/frames", gateway_frames)
    app.router.add_post(PREFIX + "events/trim", trim_events)
