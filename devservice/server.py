"""The application, its listening socket and the process's life from start to signal."""

from __future__ import annotations

import asyncio
import contextlib
import json
import logging
import os
import socket
import sys
import time

from aiohttp import web

from . import (api, auditlog, auth, avatars, captcha, channels, friends, gateway, gifs, invites, members, messages,
               moderation, reports, roles, servers, stopping, testhooks, users, voice)
from .config import Config, base_url_for
from .db import Database, SchemaTooNew
from .migrations import MIGRATIONS

log = logging.getLogger("devservice")

# JPEG data URLs of avatars and banners travel in request bodies.
MAX_BODY_BYTES = 8 * 1024 * 1024


class Listener:
    """The listening socket, which the test hooks can close for a while to refuse connections."""

    def __init__(self, host: str, port: int):
        self.host = host
        self.port = port
        self._protocol_factory = None
        self._server: asyncio.AbstractServer | None = None
        self._resume_task: asyncio.Task | None = None

    @staticmethod
    def bind(host: str, port: int) -> socket.socket:
        sock = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET, socket.SOCK_STREAM)
        try:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.bind((host, port))
        except OSError:
            sock.close()
            raise
        return sock

    async def start(self, protocol_factory, sock: socket.socket) -> None:
        self._protocol_factory = protocol_factory
        self.port = sock.getsockname()[1]
        self._server = await asyncio.get_running_loop().create_server(protocol_factory, sock=sock, backlog=128)

    @property
    def refusing(self) -> bool:
        return self._protocol_factory is not None and self._server is None

    def pause(self, seconds: float) -> None:
        if self._server is not None:
            self._server.close()
            self._server = None
        if self._resume_task is not None:
            self._resume_task.cancel()
        self._resume_task = asyncio.get_running_loop().create_task(self._resume_later(seconds))

    async def _resume_later(self, seconds: float) -> None:
        await asyncio.sleep(seconds)
        self._resume_task = None
        try:
            await self.resume()
        except OSError as exc:
            log.error("cannot listen on %s:%d again: %s", self.host, self.port, exc.strerror)

    async def resume(self) -> None:
        if self._resume_task is not None:
            self._resume_task.cancel()
            self._resume_task = None
        if self._server is None and self._protocol_factory is not None:
            sock = self.bind(self.host, self.port)
            self._server = await asyncio.get_running_loop().create_server(
                self._protocol_factory, sock=sock, backlog=128)

    async def close(self) -> None:
        if self._resume_task is not None:
            self._resume_task.cancel()
            self._resume_task = None
        if self._server is not None:
            self._server.close()
            await self._server.wait_closed()
            self._server = None
        self._protocol_factory = None


async def health(request: web.Request) -> web.Response:
    faults = request.app.get("faults")
    if faults is not None and faults.health_status != 200:
        if faults.health_status < 300:
            return api.ok({"ok": True}, status=faults.health_status)
        return api.error_response(faults.health_status, "Узел недоступен")
    try:
        await request.app["db"].read(lambda c: c.execute("SELECT 1").fetchone())
    except Exception:
        log.exception("health check: database unavailable")
        return api.error_response(503, "База данных недоступна")
    return api.ok({"ok": True})


async def nodes(request: web.Request) -> web.Response:
    self_url = request.app["self_url"]
    return api.ok({
        "self": {"url": self_url},
        "nodes": [{"url": peer} for peer in request.app["config"].peers if peer != self_url],
    })


def build_app(config: Config, db: Database, self_url: str, listener: Listener,
              gif_collection: list[dict[str, str]] | None = None) -> web.Application:
    middlewares = [api.access_log_middleware]
    if config.test_hooks:
        middlewares.append(testhooks.faults_middleware)
    middlewares.append(api.errors_middleware)

    app = web.Application(middlewares=middlewares, client_max_size=MAX_BODY_BYTES)
    app["config"] = config
    app["db"] = db
    app["self_url"] = self_url
    app["listener"] = listener
    app.router.add_get("/api/health", health)
    app.router.add_get("/api/nodes", nodes)
    avatars.setup(app)
    captcha.setup(app)
    auth.setup(app)
    users.setup(app)
    friends.setup(app)
    reports.setup(app)
    servers.setup(app)
    channels.setup(app)
    invites.setup(app)
    auditlog.setup(app)
    members.setup(app)
    roles.setup(app)
    moderation.setup(app)
    messages.setup(app)
    gifs.setup(app, gif_collection)
    media = None
    if config.media_url is not None:
        media = voice.MediaServer(config.media_url, config.media_api_key, config.media_api_secret,
                                  config.media_token_ttl)
    voice.setup(app, media)
    gateway.setup(app)
    if config.test_hooks:
        testhooks.setup(app)
    return app


class JsonLogFormatter(logging.Formatter):
    """Log lines as JSON objects, so that a test or a script can pick fields out of them."""

    def __init__(self) -> None:
        super().__init__()
        self.node = ""

    def format(self, record: logging.LogRecord) -> str:
        entry = {
            "ts": time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(record.created)) + f".{int(record.msecs):03d}Z",
            "level": record.levelname.lower(),
            "node": self.node,
        }
        if record.name == api.access_log.name:
            entry.update(json.loads(record.getMessage()))
        else:
            entry["logger"] = record.name
            entry["msg"] = record.getMessage()
            if record.exc_info:
                entry["exc"] = self.formatException(record.exc_info)
        return api.dumps(entry)


def _setup_logging() -> JsonLogFormatter:
    formatter = JsonLogFormatter()
    handler = logging.StreamHandler(sys.stderr)
    handler.setFormatter(formatter)
    root = logging.getLogger()
    root.handlers[:] = [handler]
    root.setLevel(logging.INFO)
    # aiohttp's own access log would repeat ours with the query string in it.
    logging.getLogger("aiohttp.access").setLevel(logging.WARNING)
    return formatter


async def serve(config: Config) -> int:
    formatter = _setup_logging()
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    stopping.watch(lambda: loop.call_soon_threadsafe(stop.set))
    async with contextlib.AsyncExitStack() as opened:
        return await _run(config, formatter, stop, opened)


async def _run(config: Config, formatter: JsonLogFormatter, stop: asyncio.Event,
               opened: contextlib.AsyncExitStack) -> int:
    """Starts the node, serves until ``stop`` is set and answers the exit code. Whatever it opens goes on
    ``opened``, which closes it all in reverse order on every way out. A stop that comes while the node
    starts ends it at the next step."""
    gif_collection = None
    if config.gifs is not None:
        try:
            gif_collection = gifs.load_gifs(config.gifs)
        except gifs.GifFileError as exc:
            print(f"devservice: {exc}", file=sys.stderr)
            return 1

    db_dir = os.path.dirname(os.path.abspath(config.db))
    os.makedirs(db_dir, exist_ok=True)
    db = Database(config.db)
    opened.push_async_callback(db.close)
    try:
        applied = await db.open(MIGRATIONS)
    except SchemaTooNew as exc:
        print(f"devservice: {exc}", file=sys.stderr)
        return 1
    if applied:
        log.info("database %s migrated to version %d", config.db, applied[-1])
    if stop.is_set():
        log.info("stopped while starting")
        return 0

    try:
        sock = Listener.bind(config.host, config.port)
    except OSError as exc:
        print(f"devservice: cannot listen on {config.host}:{config.port}: {exc.strerror}", file=sys.stderr)
        return 1
    opened.callback(sock.close)  # for a failing start; the listening server closes it otherwise
    bound_url = base_url_for(config.host, sock.getsockname()[1])
    self_url = config.public_url or bound_url
    formatter.node = self_url

    listener = Listener(config.host, sock.getsockname()[1])
    app = build_app(config, db, self_url, listener, gif_collection)
    runner = web.AppRunner(app, handle_signals=False, access_log=None)
    await runner.setup()
    opened.push_async_callback(_shut_down, listener, runner)
    await listener.start(runner.server, sock)
    if stop.is_set():
        log.info("stopped while starting")
        return 0

    if config.test_hooks:
        log.info("test hooks enabled under %s", testhooks.PREFIX)
    # The one line on stdout: scripts wait for it before they talk to the node.
    print(f"devservice listening on {bound_url}", flush=True)

    await stop.wait()
    log.info("shutting down")
    return 0


async def _shut_down(listener: Listener, runner: web.AppRunner) -> None:
    await listener.close()
    await runner.shutdown()  # the gateway's sockets are closed here, within a bounded time
    await runner.server.shutdown(timeout=2.0)
    await runner.cleanup()
