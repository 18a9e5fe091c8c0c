"""Rooms and who may use them.

A room is a text channel of a server or a direct-message room. A channel's room is open to the members of
its server who see the channel (its ``allowed_roles``); a DM room, whose id is "dm_" and the two user ids
sorted as text and joined by "_", to its two participants only. Every route and gateway frame that touches a room goes through ``open_room``.
"""

from __future__ import annotations

import sqlite3
from dataclasses import dataclass

from .api import ApiError
from .permissions import Standing, standing, visible_members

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
    standing: Standing | None = None  # the user's place in the server
    partner_id: str = ""  # the other participant of a DM room

    @property
    def is_dm(self) -> bool:
        return self.server_id is None

    @property
    def role(self) -> str:
        return self.standing.role if self.standing is not None else ""

    def may(self, key: str) -> bool:
        """Whether the user holds a permission key in the room's server (never in a DM room)."""
        return self.standing is not None and self.standing.has(key)

    def audience(self) -> tuple[str, tuple[str, ...]]:
        """The query of the users who receive this room's events, and its parameters."""
        if self.is_dm:
            a, b = dm_participants(self.id)  # type: ignore[misc]
            return "SELECT ? AS user_id UNION SELECT ?", (a, b)
        return visible_members(self.server_id, self.channel["allowed_roles"])  # type: ignore[arg-type,index]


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
    found = standing(conn, channel["server_id"], user_id)
    if found is None or not found.sees(channel["allowed_roles"]):
        raise ApiError(403, NO_ACCESS)
    return Room(id=room_id, server_id=channel["server_id"], channel=channel, standing=found)
