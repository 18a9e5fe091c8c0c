"""The realtime gateway at /ws: one JSON object per text frame, each with a ``type``.

Frames that are not JSON objects with a text ``type`` (or hold what the service cannot take, see
``api.parse_json``), and types without a handler, are dropped without an answer, as the client does with
the service's frames.

A connection first sends "Identify" with its session token. A good token is answered "Identified",
carrying as ``ev_id`` a cursor to resync from: the last event number this node had delivered when the
connection joined, or — when the user's previous socket ended within the last minutes — the last event
that socket was handed, so that the client's "Resync" brings what happened while it was away. Then
"PresenceSnapshot" and "GlobalVoiceState". The voice room frames ("JoinRoom", "LeaveRoom", the peer signals)
are the voice module's. There is
no rejection message: a bad or missing token gets the socket closed with code 4001, and so does a socket
that has not identified within the identify time-out (``--identify-timeout``). Until identified a
connection gets only "Pong" for "Ping"; every other frame is ignored.

Events reach a connection from the event log (``events.EventPump``), each with its ``ev_id``. Direct
answers ("Identified", "Pong", "PresenceSnapshot", "ResyncDone", "ResyncTooOld", "ChatDenied", and the
voice room's own) carry no
``ev_id`` of their own. All frames to one connection go through its queue, in order; a client that falls
too far behind is disconnected and catches up by resync.
"""

from __future__ import annotations

import asyncio
import logging
import secrets
import weakref
from typing import Any, Awaitable, Callable

from aiohttp import WSCloseCode, WSMsgType, web

from . import api, events, messages, presence, security
from .ids import now_ms
from .rooms import open_room

log = logging.getLogger("devservice.gateway")

PATH = "/ws"
MAX_FRAME_BYTES = 1024 * 1024
MAX_QUEUED_FRAMES = 10_000
CLOSE_UNAUTHORIZED = 4001
CLOSE_TOO_SLOW = 4008
# How long sockets get at shutdown to finish their close handshakes before they are cut.
SHUTDOWN_CLOSE_SECONDS = 2.0


class Connection:
    """One open gateway socket."""

    def __init__(self, request: web.Request, ws: web.WebSocketResponse):
        self.request = request
        self.app = request.app
        self.ws = ws
        self.id = secrets.token_hex(12)
        self.user: Any = None  # the users row once identified
        # Events up to this id were delivered before the connection joined; a resync replays up to it.
        self.live_from = 0
        # The highest event id written to this socket; kept for the user's next connection. An event
        # queued for a socket that is already cut never counts, so the next connection replays it.
        self.written = 0
        # While a resync replays, live events wait here so that the connection sees them in order.
        self._held: list[tuple[str, int]] | None = None
        # Frames to write, each with its event id (0 for a direct answer).
        self._queue: asyncio.Queue[tuple[str, int] | None] = asyncio.Queue()
        self._writer = asyncio.get_running_loop().create_task(self._write_loop())
        # Set by whoever ends the connection from the service's side; the handler closes with it.
        self.close_code: int | None = None
        # Every frame this connection sent, kept only while the test hooks are on.
        self.received: list[dict[str, Any]] = []
        # Closes the connection unless it identifies in time; see expect_identify.
        self._identify_deadline: asyncio.TimerHandle | None = None
        self._closing: asyncio.Task | None = None
        # Set once the handler is done with the socket (what follows is only the service's bookkeeping).
        self.ended = asyncio.Event()

    @property
    def user_id(self) -> str | None:
        return self.user["id"] if self.user is not None else None

    async def close(self, code: int, message: bytes = b"") -> None:
        self.close_code = code
        await self.ws.close(code=code, message=message)

    def push(self, text: str, event_id: int = 0) -> None:
        if self._queue.qsize() >= MAX_QUEUED_FRAMES:
            log.warning("gateway connection too slow, closing it")
            self.close_code = CLOSE_TOO_SLOW
            asyncio.get_running_loop().create_task(self.ws.close(code=CLOSE_TOO_SLOW))
            return
        self._queue.put_nowait((text, event_id))

    async def send(self, message: dict[str, Any]) -> None:
        self.push(api.dumps(message))

    def deliver(self, event_id: int, text: str) -> None:
        if self._held is not None:
            self._held.append((text, event_id))
        else:
            self.push(text, event_id)

    async def _write_loop(self) -> None:
        while True:
            item = await self._queue.get()
            if item is None or self.ws.closed:
                return
            text, event_id = item
            try:
                await self.ws.send_str(text)
            except (ConnectionError, RuntimeError):
                return
            self.written = max(self.written, event_id)

    def expect_identify(self, seconds: float) -> None:
        # A socket that never identifies would otherwise stay open for ever, serving nobody.
        def expire() -> None:
            if self.user is None and not self.ws.closed:
                self._closing = asyncio.get_running_loop().create_task(
                    self.close(CLOSE_UNAUTHORIZED, b"identify timeout"))

        self._identify_deadline = asyncio.get_running_loop().call_later(seconds, expire)

    async def finish(self) -> None:
        if self._identify_deadline is not None:
            self._identify_deadline.cancel()
        self._queue.put_nowait(None)
        try:
            await asyncio.wait_for(self._writer, 2.0)
        except (asyncio.TimeoutError, asyncio.CancelledError):
            self._writer.cancel()


FrameHandler = Callable[[Connection, dict[str, Any]], Awaitable[None]]
HANDLERS: dict[str, FrameHandler] = {}
# Types an unidentified connection may send; everything else needs "Identify" first.
OPEN_TYPES = {"Ping", "Identify"}


def handles(frame_type: str) -> Callable[[FrameHandler], FrameHandler]:
    def register(fn: FrameHandler) -> FrameHandler:
        HANDLERS[frame_type] = fn
        return fn

    return register


def _faults(app: web.Application) -> Any:
    return app.get("faults")


async def _write(conn: Connection, fn):
    result = await conn.app["db"].write(fn)
    conn.app["event_pump"].kick()
    return result


def _text(frame: dict[str, Any], name: str) -> str | None:
    value = frame.get(name)
    return value if isinstance(value, str) else None


@handles("Ping")
async def _ping(conn: Connection, frame: dict[str, Any]) -> None:
    faults = _faults(conn.app)
    if faults is not None and not faults.pong:
        return
    await conn.send({"type": "Pong"})


@handles("Identify")
async def _identify(conn: Connection, frame: dict[str, Any]) -> None:
    if conn.user is not None:
        return
    token = frame.get("token")
    row = None
    if isinstance(token, str) and token:
        digest = security.token_hash(token)
        row = await conn.app["db"].read(lambda c: c.execute(
            "SELECT users.* FROM sessions JOIN users ON users.id = sessions.user_id WHERE sessions.token_hash = ?",
            (digest,)).fetchone())
    if row is None:
        await conn.close(CLOSE_UNAUTHORIZED, b"invalid token")
        return
    app = conn.app
    await _write(conn, lambda c: presence.connect(c, conn.id, row["id"], app["node_id"]))
    # No await between taking the position and joining the registry: every event above the position
    # reaches this connection live, every one up to it only by resync.
    conn.user = row
    conn.live_from = conn.written = app["event_pump"].position
    app["gateway_users"].setdefault(row["id"], set()).add(conn)
    # A client that comes back shortly after losing its socket gets, as its cursor, what its last
    # socket was handed; its "Resync" then replays what happened in between. A first connection
    # starts at the present.
    await conn.send({"type": "Identified", "ev_id": _resume_point(app, row["id"], conn.live_from)})
    users = await app["db"].read(lambda c: presence.snapshot(c, row["id"]))
    await conn.send({"type": "PresenceSnapshot", "users": users})
    await app["voice"].global_state(conn)


# How long after a socket ended the user's next connection resumes from it rather than the present.
RESUME_WINDOW_MS = 5 * 60 * 1000


def _resume_point(app: web.Application, user_id: str, present: int) -> int:
    mark = app["gateway_marks"].pop(user_id, None)
    if mark is None or now_ms() - mark[1] > RESUME_WINDOW_MS:
        return present
    return min(mark[0], present)


def _remember_end(app: web.Application, conn: Connection) -> None:
    marks = app["gateway_marks"]
    earlier = marks.get(conn.user_id)
    written = max(conn.written, earlier[0]) if earlier is not None else conn.written
    marks[conn.user_id] = (written, now_ms())


@handles("Resync")
async def _resync(conn: Connection, frame: dict[str, Any]) -> None:
    last_seq = frame.get("last_seq")
    if isinstance(last_seq, bool) or not isinstance(last_seq, int):
        return
    faults = _faults(conn.app)
    if faults is not None:
        if faults.resync_too_old:
            await conn.send({"type": "ResyncTooOld"})
            return
        last_seq = max(0, last_seq - faults.resync_rewind)
    upto, user_id = conn.live_from, conn.user_id
    conn._held = []
    try:
        rows = await conn.app["db"].read(lambda c: events.replay(c, user_id, last_seq, upto))
        if rows is not None:
            for event_id, payload in rows:
                conn.push(events.frame_text(event_id, payload), event_id)
    finally:
        held, conn._held = conn._held, None
        for text, event_id in held:
            conn.push(text, event_id)
    await conn.send({"type": "ResyncTooOld" if rows is None else "ResyncDone"})


async def _deny(conn: Connection, exc: api.ApiError) -> None:
    await conn.send({"type": "ChatDenied", "message": exc.message})


@handles("ChatMessage")
async def _chat_message(conn: Connection, frame: dict[str, Any]) -> None:
    room_id = _text(frame, "channel_id")
    if not room_id:
        # Without a channel the message goes to the voice room this socket has joined.
        room_id = conn.app["voice"].room_of(conn)
        if room_id is None:
            await _deny(conn, api.ApiError(403, "Вы не в голосовом канале"))
            return
    user_id = conn.user_id
    try:
        await _write(conn, lambda c: messages.post(c, user_id, room_id, frame.get("text"), frame.get("reply_to")))
    except api.ApiError as exc:
        await _deny(conn, exc)


@handles("EditMessage")
async def _edit_message(conn: Connection, frame: dict[str, Any]) -> None:
    message_id, user_id = _text(frame, "message_id"), conn.user_id
    if not message_id:
        return
    try:
        await _write(conn, lambda c: messages.edit(c, user_id, message_id, frame.get("new_text")))
    except api.ApiError as exc:
        await _deny(conn, exc)


@handles("DeleteMessage")
async def _delete_message(conn: Connection, frame: dict[str, Any]) -> None:
    message_id, user_id = _text(frame, "message_id"), conn.user_id
    if not message_id:
        return
    try:
        await _write(conn, lambda c: messages.delete(c, user_id, message_id))
    except api.ApiError as exc:
        await _deny(conn, exc)


@handles("Typing")
async def _typing(conn: Connection, frame: dict[str, Any]) -> None:
    room_id, user = _text(frame, "channel_id"), conn.user
    if not room_id:
        return

    def announce(c) -> None:
        room = open_room(c, user["id"], room_id)
        sql, params = room.audience()
        # Typing means nothing a moment later: delivered live, never replayed.
        events.emit(c, {"type": "Typing", "channel_id": room_id, "user_id": user["id"], "name": user["nickname"],
                        "avatar": user["avatar"], "at": now_ms()},
                    f"SELECT user_id FROM ({sql}) WHERE user_id != ?", (*params, user["id"]), durable=False)

    try:
        await _write(conn, announce)
    except api.ApiError:
        pass  # typing into a room one cannot read is simply not announced


@handles("MessageRead")
async def _message_read(conn: Connection, frame: dict[str, Any]) -> None:
    room_id, user_id = _text(frame, "channel_id"), conn.user_id
    if not room_id:
        return
    try:
        await _write(conn, lambda c: messages.mark_read(c, user_id, room_id, frame.get("timestamp")))
    except api.ApiError:
        pass


@handles("JoinRoom")
async def _join_room(conn: Connection, frame: dict[str, Any]) -> None:
    await conn.app["voice"].join(conn, frame)


@handles("LeaveRoom")
async def _leave_room(conn: Connection, frame: dict[str, Any]) -> None:
    await conn.app["voice"].leave(conn)


@handles("Offer")
@handles("Answer")
@handles("IceCandidate")
async def _peer_signal(conn: Connection, frame: dict[str, Any]) -> None:
    await conn.app["voice"].relay(conn, frame)


@handles("SyncReads")
async def _sync_reads(conn: Connection, frame: dict[str, Any]) -> None:
    user_id = conn.user_id
    await _write(conn, lambda c: messages.sync_reads(c, user_id, frame.get("reads")))


async def _set_presence(conn: Connection, fields: dict[str, Any]) -> None:
    user_id = conn.user_id
    await _write(conn, lambda c: presence.set_fields(c, user_id, fields))


@handles("SetStatus")
async def _set_status(conn: Connection, frame: dict[str, Any]) -> None:
    status = frame.get("status")
    if status not in presence.STATUSES:
        return
    fields: dict[str, Any] = {"status": status}
    if isinstance(frame.get("calls_disabled"), bool):
        fields["calls_disabled"] = 1 if frame["calls_disabled"] else 0
    await _set_presence(conn, fields)


@handles("SetActivity")
async def _set_activity(conn: Connection, frame: dict[str, Any]) -> None:
    activity = frame.get("activity")
    if activity is None:
        activity = ""
    if isinstance(activity, str):
        await _set_presence(conn, {"activity": activity.strip()[:presence.ACTIVITY_MAX]})


@handles("SetCustomStatus")
async def _set_custom_status(conn: Connection, frame: dict[str, Any]) -> None:
    text = frame.get("custom_status")
    if text is None:
        text = ""
    if isinstance(text, str):
        await _set_presence(conn, {"custom_status": text.strip()[:presence.CUSTOM_STATUS_MAX]})


def parse_frame(data: str) -> dict[str, Any] | None:
    try:
        frame = api.parse_json(data)
    except api.BadJson:
        return None
    if not isinstance(frame, dict) or not isinstance(frame.get("type"), str):
        return None
    return frame


def deliver(app: web.Application, event_id: int, text: str, audience: list[str]) -> None:
    """Hands one event of the log to this node's identified connections of its audience."""
    registry = app["gateway_users"]
    for user_id in audience:
        for conn in list(registry.get(user_id, ())):
            conn.deliver(event_id, text)


async def ws_handler(request: web.Request) -> web.WebSocketResponse:
    # timeout: how long close() waits for the client's close frame (at shutdown, for instance).
    ws = web.WebSocketResponse(max_msg_size=MAX_FRAME_BYTES, timeout=2.0)
    await ws.prepare(request)
    conn = Connection(request, ws)
    conn.expect_identify(request.app["config"].identify_timeout)
    request.app["gateway_connections"].add(conn)
    journal = request.app.get("gateway_journal")
    if journal is not None:
        journal.append(conn)
    try:
        async for message in ws:
            if message.type != WSMsgType.TEXT:
                continue
            frame = parse_frame(message.data)
            if journal is not None and frame is not None:
                conn.received.append(frame)
            handler = HANDLERS.get(frame["type"]) if frame is not None else None
            if handler is None or (conn.user is None and frame["type"] not in OPEN_TYPES):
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
        conn.ended.set()
        request.app["gateway_connections"].discard(conn)
        await conn.finish()
        if conn.user is not None:
            user_id = conn.user["id"]
            _remember_end(request.app, conn)
            peers = request.app["gateway_users"].get(user_id)
            if peers is not None:
                peers.discard(conn)
                if not peers:
                    del request.app["gateway_users"][user_id]
            try:
                await request.app["voice"].leave(conn)
            except Exception:
                log.exception("could not take a closed socket out of its voice room")
            try:
                await _write(conn, lambda c: presence.disconnect(c, conn.id, user_id))
            except Exception:
                log.exception("could not record the end of a gateway session")
    return ws


def connections_of(app: web.Application, user_id: str) -> list[Connection]:
    return list(app["gateway_users"].get(user_id, ()))


async def _housekeeping(app: web.Application) -> None:
    """The heartbeat of this node's sessions, the sweep of dead nodes' ones, and the event log's bound."""
    while True:
        await asyncio.sleep(presence.HEARTBEAT_INTERVAL_MS / 1000)
        try:
            await app["db"].write(lambda c: presence.heartbeat(c, app["node_id"]))
            await app["db"].write(lambda c: events.trim(c, events.KEEP_EVENTS))
            app["event_pump"].kick()
        except asyncio.CancelledError:
            raise
        except Exception:
            log.exception("gateway housekeeping failed")


async def _start(app: web.Application) -> None:
    pump = events.EventPump(app, lambda event_id, text, audience: deliver(app, event_id, text, audience))
    app["event_pump"] = pump
    await pump.start()
    app["gateway_housekeeping"] = asyncio.get_running_loop().create_task(_housekeeping(app))


async def _close_all(app: web.Application) -> None:
    conns = list(app["gateway_connections"])
    if not conns:
        return
    closing = [asyncio.create_task(conn.close(WSCloseCode.GOING_AWAY)) for conn in conns]
    ending = [asyncio.create_task(conn.ended.wait()) for conn in conns]
    await asyncio.wait(ending, timeout=SHUTDOWN_CLOSE_SECONDS)
    # A client that reads nothing leaves the close frame, and the writes queued before it, waiting for room
    # in the socket's buffer for ever; such a socket is cut.
    for conn in conns:
        if not conn.ended.is_set() and conn.request.transport is not None:
            conn.request.transport.abort()
    for task in closing + ending:
        task.cancel()


async def _stop(app: web.Application) -> None:
    app["gateway_housekeeping"].cancel()
    await app["event_pump"].stop()
    try:
        await app["db"].write(lambda c: presence.forget_node(c, app["node_id"]))
    except Exception:
        log.exception("could not clear this node's gateway sessions")


def setup(app: web.Application) -> None:
    app["gateway_connections"] = weakref.WeakSet()
    app["gateway_users"] = {}
    app["gateway_marks"] = {}
    # Sessions in the database are tagged with it; a restarted node on the same address is a new one.
    app["node_id"] = f"{app['self_url']}#{secrets.token_hex(4)}"
    app.on_startup.append(_start)
    app.on_shutdown.append(_close_all)
    app.on_cleanup.append(_stop)
    app.router.add_get(PATH, ws_handler)
