"""Presence: who is online, with which status, activity and custom status, and who hears of changes.

A user is online while one of their gateway connections, on any node, is registered in
``gateway_sessions`` and kept fresh by its node's heartbeat; rows of a node that died go stale and are
swept by whichever node notices. The status the user chose is kept on the user ("offline" is the
invisible mode: shown to others as offline while connected).

Every change runs ``change``: it reads the presence others see, applies the change, reads it again, and
announces "UserStatusChanged" only when what others see differs. Those who hear it are the user's
friends, co-members in any server and the partners of the user's DM rooms; the same people find the
user in the "PresenceSnapshot" they get on identifying.
"""

from __future__ import annotations

import sqlite3
from typing import Any, Callable

from . import events
from .ids import now_ms

STATUSES = ("online", "dnd", "offline")
ACTIVITY_MAX = 128
CUSTOM_STATUS_MAX = 128
HEARTBEAT_INTERVAL_MS = 5_000
STALE_AFTER_MS = 20_000

# Users who see the user's presence; the user id is each of its five parameters. The relation is
# symmetric: the same query gives whom the user watches.
WATCHERS = (
    "SELECT others.user_id FROM server_members AS mine JOIN server_members AS others"
    " ON others.server_id = mine.server_id WHERE mine.user_id = ? AND others.user_id != ?"
    " UNION SELECT partners.user_id FROM dm_members AS mine JOIN dm_members AS partners"
    " ON partners.room_id = mine.room_id WHERE mine.user_id = ? AND partners.user_id != ?"
    " UNION SELECT friend_id FROM friendships WHERE user_id = ?"
)


def watchers(user_id: str) -> tuple[str, tuple[str, ...]]:
    return WATCHERS, (user_id,) * 5


# Everyone who shows the user's name and picture somewhere: the watchers, the user's own other devices,
# and both ends of the user's pending friend requests.
PROFILE_AUDIENCE = (
    WATCHERS + " UNION SELECT ? UNION SELECT to_id FROM friend_requests WHERE from_id = ?"
    " UNION SELECT from_id FROM friend_requests WHERE to_id = ?"
)


def profile_audience(user_id: str) -> tuple[str, tuple[str, ...]]:
    return PROFILE_AUDIENCE, (user_id,) * 8


def _online(conn: sqlite3.Connection, user_id: str) -> bool:
    # A session counts until it is removed: by its own close, or by the sweep once its node stopped
    # beating, which is also when the others hear that the user went offline.
    return conn.execute("SELECT 1 FROM gateway_sessions WHERE user_id = ? LIMIT 1", (user_id,)).fetchone() is not None


def visible(conn: sqlite3.Connection, user_id: str) -> dict[str, Any]:
    """The presence of a user as others see it."""
    user = conn.execute("SELECT status, activity, custom_status, last_seen FROM users WHERE id = ?",
                        (user_id,)).fetchone()
    if user is None:
        return {"user_id": user_id, "status": "offline", "activity": "", "custom_status": "", "last_seen": 0}
    status = user["status"] if _online(conn, user_id) else "offline"
    return {"user_id": user_id, "status": status, "activity": user["activity"],
            "custom_status": user["custom_status"], "last_seen": user["last_seen"]}


def change(conn: sqlite3.Connection, user_id: str, mutate: Callable[[sqlite3.Connection], None]) -> None:
    before = visible(conn, user_id)
    mutate(conn)
    after = visible(conn, user_id)
    if before["status"] != "offline" and after["status"] == "offline":
        conn.execute("UPDATE users SET last_seen = ? WHERE id = ?", (now_ms(), user_id))
        after = visible(conn, user_id)
    if before != after:
        frame = {"type": "UserStatusChanged", **after}
        if after["status"] != "offline":
            del frame["last_seen"]
        events.emit(conn, frame, *watchers(user_id))


def connect(conn: sqlite3.Connection, session_id: str, user_id: str, node: str) -> None:
    change(conn, user_id, lambda c: c.execute(
        "INSERT INTO gateway_sessions (id, user_id, node, heartbeat_at) VALUES (?, ?, ?, ?)",
        (session_id, user_id, node, now_ms())))


def disconnect(conn: sqlite3.Connection, session_id: str, user_id: str) -> None:
    change(conn, user_id, lambda c: c.execute("DELETE FROM gateway_sessions WHERE id = ?", (session_id,)))


def set_fields(conn: sqlite3.Connection, user_id: str, fields: dict[str, Any]) -> None:
    """Changes the user's own presence fields (status, activity, custom_status, calls_disabled)."""
    if not fields:
        return
    # Column names come from the fixed set of the gateway handlers, never from a frame's keys.
    assignments = ", ".join(f"{column} = ?" for column in fields)
    change(conn, user_id, lambda c: c.execute(f"UPDATE users SET {assignments} WHERE id = ?",
                                              (*fields.values(), user_id)))


def heartbeat(conn: sqlite3.Connection, node: str) -> None:
    """Keeps this node's sessions fresh and sweeps the stale ones of nodes that went away."""
    now = now_ms()
    conn.execute("UPDATE gateway_sessions SET heartbeat_at = ? WHERE node = ?", (now, node))
    stale = conn.execute("SELECT id, user_id FROM gateway_sessions WHERE heartbeat_at <= ?",
                         (now - STALE_AFTER_MS,)).fetchall()
    for row in stale:
        disconnect(conn, row["id"], row["user_id"])


def forget_node(conn: sqlite3.Connection, node: str) -> None:
    for row in conn.execute("SELECT id, user_id FROM gateway_sessions WHERE node = ?", (node,)).fetchall():
        disconnect(conn, row["id"], row["user_id"])


def snapshot(conn: sqlite3.Connection, user_id: str) -> list[dict[str, Any]]:
    """Everyone the user watches who is online, as "PresenceSnapshot" lists them."""
    watched = [r[0] for r in conn.execute(*watchers(user_id)).fetchall()]
    users = []
    for other in sorted(watched):
        seen = visible(conn, other)
        if seen["status"] != "offline":
            users.append({k: seen[k] for k in ("user_id", "status", "activity", "custom_status")})
    return users
