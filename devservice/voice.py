"""Voice rooms: who is in which, the voice socket's messages, and access tokens for the media server.

A client's voice socket is a gateway connection that, once identified, sends "JoinRoom" with a voice
channel or a DM room. The service checks the room as it checks every room (members who see the channel,
or the DM's two participants) and, for a channel, that it is a voice channel whose ``speak_role`` the user
meets and that the user is not timed out; a refusal is "VoiceDenied" with the reason and changes nothing.
A join answers the joiner "RoomUsers" (the others in the room), tells the others "UserJoined", tells
everyone who sees the room "VoiceStateUpdate" on their gateway, and, when a media server is configured,
hands out "VoiceToken": the media server's address and an access token for that room (an HS256 JWT in
LiveKit's form, signed with the secret the media server shares, the user id as the identity). "LeaveRoom",
joining another room, the same user joining from another socket, and the socket's end take the user out:
"UserLeft" to the others and "VoiceStateUpdate" with an empty ``room_id``. Each identified connection
gets "GlobalVoiceState", everyone in the rooms it may see, right after "PresenceSnapshot". The peer-mesh
signals ("Offer", "Answer", "IceCandidate") are relayed to their ``target`` in the sender's room.

Rooms live in this node's memory: several nodes on one database each know only their own sockets' rooms.
"""

from __future__ import annotations

import base64
import hashlib
import hmac
import json
import secrets
import sqlite3
import time
from dataclasses import dataclass, field
from typing import Any

from aiohttp import web

from . import api, events
from .permissions import NO_RIGHT, standing, visible_members
from .rooms import dm_participants, open_room

NOT_VOICE = "Это не голосовой канал"
TIMED_OUT = "Вы в тайм-ауте на этом сервере"


@dataclass(frozen=True)
class MediaServer:
    """Where clients find the media server, and what its tokens are signed with."""
    url: str
    api_key: str
    api_secret: str
    token_ttl: int = 6 * 3600


def _b64(data: bytes) -> str:
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def access_token(media: MediaServer, user: sqlite3.Row, room_id: str, now: float | None = None) -> str:
    """An access token for one room, as LiveKit's server SDKs make them."""
    issued = int(time.time() if now is None else now)
    claims = {
        "iss": media.api_key,
        "sub": user["id"],
        "name": user["nickname"],
        "metadata": json.dumps({"avatar": user["avatar"], "avatar_frame": user["avatar_frame"]}),
        "nbf": issued,
        "exp": issued + media.token_ttl,
        "jti": secrets.token_hex(8),
        "video": {"roomJoin": True, "room": room_id, "canPublish": True, "canSubscribe": True,
                  "canPublishData": True},
    }
    signing_input = _b64(json.dumps({"alg": "HS256", "typ": "JWT"}).encode()) + "." + _b64(
        json.dumps(claims, separators=(",", ":")).encode())
    signature = hmac.new(media.api_secret.encode(), signing_input.encode(), hashlib.sha256).digest()
    return signing_input + "." + _b64(signature)


@dataclass
class Seat:
    """A user in a voice room: the socket that joined, and how the others see them."""
    conn: Any
    name: str
    avatar: str
    avatar_frame: str

    def listing(self, user_id: str) -> dict[str, Any]:
        return {"id": user_id, "name": self.name, "avatar": self.avatar, "avatar_frame": self.avatar_frame}


@dataclass
class VoiceRooms:
    rooms: dict[str, dict[str, Seat]] = field(default_factory=dict)  # room id → user id → seat
    where: dict[str, str] = field(default_factory=dict)  # user id → room id

    def seat_of(self, conn: Any) -> tuple[str, Seat] | None:
        room_id = self.where.get(conn.user_id) if conn.user is not None else None
        seat = self.rooms.get(room_id, {}).get(conn.user_id) if room_id is not None else None
        return (room_id, seat) if seat is not None and seat.conn is conn else None


def check_room(conn: sqlite3.Connection, user_id: str, room_id: str) -> sqlite3.Row:
    """The user's row if they may be in the voice room; ApiError with the reason otherwise."""
    room = open_room(conn, user_id, room_id)
    if not room.is_dm:
        if room.channel["type"] != "voice":
            raise api.ApiError(400, NOT_VOICE)
        if room.standing.timed_out():
            raise api.ApiError(403, TIMED_OUT)
        if not room.standing.meets(room.channel["speak_role"]):
            raise api.ApiError(403, NO_RIGHT)
    return conn.execute("SELECT * FROM users WHERE id = ?", (user_id,)).fetchone()


def _may_see(conn: sqlite3.Connection, user_id: str, room_id: str) -> bool:
    pair = dm_participants(room_id)
    if pair is not None:
        return user_id in pair
    channel = conn.execute("SELECT server_id, allowed_roles FROM channels WHERE id = ?", (room_id,)).fetchone()
    if channel is None:
        return False
    found = standing(conn, channel["server_id"], user_id)
    return found is not None and found.sees(channel["allowed_roles"])


def _state_update(conn: sqlite3.Connection, user_id: str, room_id: str, seat: Seat | None) -> None:
    """Tells everyone who sees the room that the user is in it now (``seat``) or left it."""
    try:
        audience = open_room(conn, user_id, room_id).audience()
    except api.ApiError:
        # The user lost the room (kicked, the channel deleted): those who still see it are told.
        channel = conn.execute("SELECT server_id, allowed_roles FROM channels WHERE id = ?", (room_id,)).fetchone()
        if channel is None:
            return
        audience = visible_members(channel["server_id"], channel["allowed_roles"])
    payload: dict[str, Any] = {"type": "VoiceStateUpdate", "user_id": user_id, "room_id": room_id if seat else ""}
    if seat is not None:
        payload.update(name=seat.name, avatar=seat.avatar, avatar_frame=seat.avatar_frame)
    # Who is in voice is a fact of the moment; a client that comes back gets GlobalVoiceState instead.
    events.emit(conn, payload, *audience, durable=False)


class Voice:
    """The voice half of the gateway, bound to one application."""

    def __init__(self, app: web.Application, media: MediaServer | None):
        self.app = app
        self.media = media
        self.state = VoiceRooms()

    async def _write(self, fn):
        result = await self.app["db"].write(fn)
        self.app["event_pump"].kick()
        return result

    async def join(self, conn: Any, frame: dict[str, Any]) -> None:
        room_id = frame.get("room_id")
        if not isinstance(room_id, str) or not room_id:
            return
        user_id = conn.user_id
        try:
            user = await self.app["db"].read(lambda c: check_room(c, user_id, room_id))
        except api.ApiError as exc:
            await conn.send({"type": "VoiceDenied", "message": exc.message})
            return
        current = self.state.where.get(user_id)
        seat = self.state.rooms.get(current, {}).get(user_id) if current is not None else None
        if current is not None and (current != room_id or seat is None or seat.conn is not conn):
            await self._leave(user_id, current)
        room = self.state.rooms.setdefault(room_id, {})
        fresh = user_id not in room
        seat = Seat(conn, user["nickname"], user["avatar"], user["avatar_frame"])
        room[user_id] = seat
        self.state.where[user_id] = room_id
        await conn.send({"type": "RoomUsers",
                         "users": [s.listing(uid) for uid, s in room.items() if uid != user_id]})
        if fresh:
            for uid, other in room.items():
                if uid != user_id:
                    await other.conn.send({"type": "UserJoined", "user_id": user_id, "name": seat.name,
                                           "avatar": seat.avatar, "avatar_frame": seat.avatar_frame})
            await self._write(lambda c: _state_update(c, user_id, room_id, seat))
        if self.media is not None:
            await conn.send({"type": "VoiceToken", "url": self.media.url,
                             "token": access_token(self.media, user, room_id)})

    async def _leave(self, user_id: str, room_id: str) -> None:
        room = self.state.rooms.get(room_id, {})
        if room.pop(user_id, None) is None:
            return
        if self.state.where.get(user_id) == room_id:
            del self.state.where[user_id]
        if not room:
            self.state.rooms.pop(room_id, None)
        for other in room.values():
            await other.conn.send({"type": "UserLeft", "user_id": user_id})
        await self._write(lambda c: _state_update(c, user_id, room_id, None))

    async def leave(self, conn: Any, frame: dict[str, Any] | None = None) -> None:
        found = self.state.seat_of(conn)
        if found is not None:
            await self._leave(conn.user_id, found[0])

    async def relay(self, conn: Any, frame: dict[str, Any]) -> None:
        """A peer-mesh signal to another user of the sender's room, with the sender filled in."""
        found = self.state.seat_of(conn)
        target = frame.get("target")
        if found is None or not isinstance(target, str):
            return
        other = self.state.rooms[found[0]].get(target)
        if other is None:
            return
        relayed = {k: v for k, v in frame.items() if k in ("type", "sdp", "candidate")}
        await other.conn.send({**relayed, "sender": conn.user_id})

    def room_of(self, conn: Any) -> str | None:
        found = self.state.seat_of(conn)
        return found[0] if found is not None else None

    async def global_state(self, conn: Any) -> None:
        user_id = conn.user_id
        seated = [(room_id, uid, seat) for room_id, room in self.state.rooms.items() for uid, seat in room.items()]

        def visible(c: sqlite3.Connection) -> set[str]:
            return {room_id for room_id in {r for r, _, _ in seated} if _may_see(c, user_id, room_id)}

        rooms = await self.app["db"].read(visible)
        await conn.send({"type": "GlobalVoiceState", "states": [
            {"user_id": uid, "room_id": room_id, "name": seat.name, "avatar": seat.avatar,
             "avatar_frame": seat.avatar_frame}
            for room_id, uid, seat in seated if room_id in rooms]})


def setup(app: web.Application, media: MediaServer | None) -> Voice:
    voice = Voice(app, media)
    app["voice"] = voice
    return voice
