"""Rooms and who may use them.

A room is a text channel of a server or a direct-message room. A channel's room is open to the members of
its server; a DM room, whose id is "dm_" and the two user ids sorted as text and joined by "_", to its two
participants only. Every route and gateway frame that touches a room goes through ``open_room``.
"""

from __future__ import annotations

import sqlite3
from dataclasses import dataclass

from .api import ApiError

RANKS = {"member": 1, "moderator": 2, "owner": 3}

ROOM_NOT_FOUND = "Канал не найден"
NO_ACCESS = "Нет доступа к этому каналу"
DM_NO_ACCESS = "Нет доступа к этому диалогу"


def dm_room_id(a: str, b: str) -> str:
    first, second = sorted((a, b))
    return f"dm_{first}_{second}"


def dm_participants(room_id: str) -> tuple[str, str] | None:
    """The two user ids of a well-formed DM room id (user ids never contain "_"), else None."""
    if not room_id.startswith("dm_"):
        return None
    parts = room_id[3:].split("_")
    if len(parts) != 2 or not all(parts) or parts[0] >= parts[1]:
        return None
    return parts[0], parts[1]


@dataclass(frozen=True)
class Room:
    id: str
    server_id: str | None = None  # None: a DM room
    channel: sqlite3.Row | None = None
    role: str = ""  # the user's base role in the server
    partner_id: str = ""  # the other participant of a DM room

    @property
    def is_dm(self) -> bool:
        return self.server_id is None

    @property
    def moderates(self) -> bool:
        return RANKS.get(self.role, 0) >= RANKS["moderator"]

    def audience(self) -> tuple[str, tuple[str, ...]]:
        """The query of the users who receive this room's events, and its parameters."""
        if self.is_dm:
            a, b = dm_participants(self.id)  # type: ignore[misc]
            return "SELECT ? AS user_id UNION SELECT ?", (a, b)
        return "SELECT user_id FROM server_members WHERE server_id = ?", (self.server_id,)  # type: ignore[return-value]


def member_role(conn: sqlite3.Connection, server_id: str, user_id: str) -> str | None:
    row = conn.execute("SELECT role FROM server_members WHERE server_id = ? AND user_id = ?",
                       (server_id, user_id)).fetchone()
    return row["role"] if row else None


def open_room(conn: sqlite3.Connection, user_id: str, room_id: str) -> Room:
    """The room if the user may read it; 404 for an unknown room, 403 for somebody else's."""
    if room_id.startswith("dm_"):
        pair = dm_participants(room_id)
        if pair is None:
            raise ApiError(404, "Диалог не найден")
        if user_id not in pair:
            raise ApiError(403, DM_NO_ACCESS)
        partner = pair[0] if pair[1] == user_id else pair[1]
        if conn.execute("SELECT 1 FROM users WHERE id = ?", (partner,)).fetchone() is None:
            raise ApiError(404, "Пользователь не найден")
        return Room(id=room_id, partner_id=partner)
    channel = conn.execute("SELECT * FROM channels WHERE id = ?", (room_id,)).fetchone()
    if channel is None:
        raise ApiError(404, ROOM_NOT_FOUND)
    role = member_role(conn, channel["server_id"], user_id)
    if role is None:
        raise ApiError(403, NO_ACCESS)
    return Room(id=room_id, server_id=channel["server_id"], channel=channel, role=role)


def meets(role: str, requirement: str) -> bool:
    """Whether a base role reaches a channel's role requirement ("role:" ones need custom roles: owner only)."""
    if role == "owner":
        return True
    return RANKS.get(role, 0) >= RANKS.get(requirement or "member", 99)
