"""The event log: every realtime event, its audience, its number, and its delivery from any node.

An event is written in the same transaction as the change it announces, together with the users it goes
to, decided at that moment: a user who leaves a server stops receiving its events from then on, and one
who joins receives only what happens after. The row id is the event's ``ev_id``. It is shared by all nodes
on the database, because a client keeps its resync cursor across a failover and asks the next node to
replay from it.

Each node polls the table for rows above the last one it delivered (every ``POLL_INTERVAL`` seconds, and
at once after a write of its own) and hands each row to its own identified sockets of the audience.
Writes from all nodes are serialised by the database's write lock and ids are given out under it, so a
row that commits later never has a smaller id than one already seen: polling above a cursor misses
nothing.

Only the newest ``KEEP_EVENTS`` rows are kept for replay; ``floor`` records the highest id dropped, and a
resync from below it is refused ("ResyncTooOld").
"""

from __future__ import annotations

import asyncio
import json
import logging
import sqlite3
from typing import Any, Callable, Iterable

from aiohttp import web

from . import api
from .ids import now_ms

log = logging.getLogger("devservice.events")

POLL_INTERVAL = 0.1
POLL_BATCH = 1000
KEEP_EVENTS = 10_000
HOUSEKEEPING_INTERVAL = 5.0


def emit(conn: sqlite3.Connection, payload: dict[str, Any], audience_sql: str, params: Iterable[Any] = (),
         *, durable: bool = True) -> int:
    """Writes one event inside the caller's transaction; the audience is a query of user ids."""
    cursor = conn.execute(
        "INSERT INTO events (payload, durable, created_at) VALUES (?, ?, ?)",
        (api.dumps(payload), 1 if durable else 0, now_ms()),
    )
    event_id = cursor.lastrowid
    conn.execute(f"INSERT OR IGNORE INTO event_audience (event_id, user_id) SELECT ?, user_id FROM ({audience_sql})",
                 (event_id, *params))
    return event_id


def emit_to(conn: sqlite3.Connection, payload: dict[str, Any], user_ids: Iterable[str], *,
            durable: bool = True) -> int:
    ids = sorted(set(user_ids))
    placeholders = " UNION ".join("SELECT ? AS user_id" for _ in ids) or "SELECT NULL AS user_id WHERE 0"
    return emit(conn, payload, placeholders, ids, durable=durable)


# Audiences used by several modules.
SERVER_MEMBERS = "SELECT user_id FROM server_members WHERE server_id = ?"


def last_event_id(conn: sqlite3.Connection) -> int:
    return conn.execute("SELECT COALESCE(MAX(id), 0) FROM events").fetchone()[0]


def floor(conn: sqlite3.Connection) -> int:
    return conn.execute("SELECT value FROM event_log_state WHERE key = 'floor'").fetchone()[0]


def trim(conn: sqlite3.Connection, keep: int) -> int:
    """Drops all but the newest ``keep`` events; answers the new floor."""
    newest = last_event_id(conn)
    cut = newest - keep
    if cut > floor(conn):
        conn.execute("DELETE FROM event_audience WHERE event_id <= ?", (cut,))
        conn.execute("DELETE FROM events WHERE id <= ?", (cut,))
        conn.execute("UPDATE event_log_state SET value = ? WHERE key = 'floor'", (cut,))
    return floor(conn)


def replay(conn: sqlite3.Connection, user_id: str, after: int, upto: int) -> list[tuple[int, str]] | None:
    """The durable events of the user with ``after < id <= upto``, oldest first; None when some are gone."""
    if after < floor(conn) or after > last_event_id(conn):
        # Below the floor events are missing; above the newest id the cursor is not from this database.
        return None
    rows = conn.execute(
        "SELECT events.id, events.payload FROM event_audience JOIN events ON events.id = event_audience.event_id"
        " WHERE event_audience.user_id = ? AND events.id > ? AND events.id <= ? AND events.durable = 1"
        " ORDER BY events.id",
        (user_id, after, upto),
    ).fetchall()
    return [(row[0], row[1]) for row in rows]


def frame_text(event_id: int, payload: str) -> str:
    """The wire text of a stored event: its payload with the ev_id added."""
    body = json.loads(payload)
    body["ev_id"] = event_id
    return api.dumps(body)


Deliver = Callable[[int, str, list[str]], None]


class EventPump:
    """Follows the event log and hands every new row to ``deliver`` (id, frame text, audience)."""

    def __init__(self, app: web.Application, deliver: Deliver):
        self.app = app
        self.deliver = deliver
        # The id of the last row handed on; sockets identified now get everything above it live.
        self.position = 0
        self._wake = asyncio.Event()
        self._task: asyncio.Task | None = None

    async def start(self) -> None:
        self.position = await self.app["db"].read(last_event_id)
        self._task = asyncio.get_running_loop().create_task(self._run())

    async def stop(self) -> None:
        if self._task is not None:
            self._task.cancel()
            try:
                await self._task
            except asyncio.CancelledError:
                pass
            self._task = None

    def kick(self) -> None:
        """Poll now rather than at the next tick (after a write on this node)."""
        self._wake.set()

    async def _run(self) -> None:
        while True:
            try:
                await asyncio.wait_for(self._wake.wait(), POLL_INTERVAL)
            except asyncio.TimeoutError:
                pass
            self._wake.clear()
            try:
                await self.poll()
            except asyncio.CancelledError:
                raise
            except Exception:
                log.exception("event poll failed")

    async def poll(self) -> None:
        while True:
            after = self.position
            rows, audience = await self.app["db"].read(lambda c: _fetch(c, after))
            for event_id, payload in rows:
                self.deliver(event_id, frame_text(event_id, payload), audience.get(event_id, []))
                self.position = event_id
            if len(rows) < POLL_BATCH:
                return


def _fetch(conn: sqlite3.Connection, after: int) -> tuple[list[tuple[int, str]], dict[int, list[str]]]:
    rows = [(r[0], r[1]) for r in conn.execute(
        "SELECT id, payload FROM events WHERE id > ? ORDER BY id LIMIT ?", (after, POLL_BATCH)).fetchall()]
    audience: dict[int, list[str]] = {}
    if rows:
        for event_id, user_id in conn.execute(
                "SELECT event_id, user_id FROM event_audience WHERE event_id > ? AND event_id <= ?",
                (after, rows[-1][0])):
            audience.setdefault(event_id, []).append(user_id)
    return rows, audience
