"""Helpers for tests that use the gateway and the message routes: users, servers and a WebSocket client."""

from __future__ import annotations

import asyncio
import json
import sqlite3
from dataclasses import dataclass
from typing import Any, Callable

import aiohttp

from .support import Node, Reply, call, register

TIMEOUT = 5.0


@dataclass
class User:
    id: str
    token: str
    nickname: str


def new_user(node: Node, nickname: str) -> User:
    reply = register(node, nickname, f"{nickname.lower()}@example.test")
    assert reply.status == 200, reply
    return User(reply.body["user"]["id"], reply.body["token"], nickname)


def api(node: Node, user: User | None, method: str, path: str, body: Any = None) -> Reply:
    return call(node.url, method, path, body, token=user.token if user else None)


def ok(reply: Reply) -> Any:
    assert reply.status == 200, reply
    return reply.body


def create_server(node: Node, owner: User, name: str = "Клуб") -> dict[str, Any]:
    """A server with one text channel; answers the server with "text_channel" (its id) added."""
    server = ok(api(node, owner, "POST", "/api/servers", {"name": name}))["server"]
    server["text_channel"] = next(c["id"] for c in server["channels"] if c["type"] == "text")
    return server


def join(node: Node, owner: User, server: dict[str, Any], *members: User) -> None:
    link = ok(api(node, owner, "POST", f"/api/servers/{server['id']}/invite-link", {"maxUses": 0}))["link"]
    for member in members:
        ok(api(node, member, "POST", "/api/join-link", {"code": link}))


def request_path(user: User, action: str = "") -> str:
    return f"/api/users/{user.id}/friend-request" + (f"/{action}" if action else "")


def befriend(node: Node, a: User, b: User) -> None:
    ok(api(node, a, "POST", request_path(b)))
    ok(api(node, b, "POST", request_path(a, "accept")))


def barrier_by(node: Node, user: User) -> Callable[[dict[str, Any]], bool]:
    """Makes the service send the user an event (their new server); answers a test for that frame."""
    server = ok(api(node, user, "POST", "/api/servers", {"name": "barrier"}))["server"]
    return lambda f: f["type"] == "ServersChanged" and f.get("server_id") == server["id"]


def make_role(node: Node, owner: User, server: dict[str, Any], name: str, *permissions: str,
              color: str = "") -> str:
    """A new custom role of the server (at the bottom of the hierarchy); answers its id."""
    reply = api(node, owner, "POST", f"/api/servers/{server['id']}/roles",
                {"name": name, "color": color, "permissions": list(permissions)})
    return ok(reply)["role"]["id"]


def give_roles(node: Node, by: User, server: dict[str, Any], user: User, *role_ids: str) -> None:
    ok(api(node, by, "POST", f"/api/servers/{server['id']}/members/{user.id}/roles", {"role_ids": list(role_ids)}))


def set_role(db: str, server: dict[str, Any], user: User, role: str) -> None:
    """Sets a member's base role in the database, where a test needs a moderator and nothing about how."""
    conn = sqlite3.connect(db)
    try:
        with conn:
            conn.execute("UPDATE server_members SET role = ? WHERE server_id = ? AND user_id = ?",
                         (role, server["id"], user.id))
    finally:
        conn.close()


def set_write_role(db: str, channel_id: str, role: str) -> None:
    """Sets who may write in a channel in the database, where a test needs nothing more."""
    conn = sqlite3.connect(db)
    try:
        with conn:
            conn.execute("UPDATE channels SET write_role = ? WHERE id = ?", (role, channel_id))
    finally:
        conn.close()


def dm_room(a: User, b: User) -> str:
    return "dm_" + "_".join(sorted((a.id, b.id)))


async def rest(node: Node, user: User | None, method: str, path: str, body: Any = None) -> Reply:
    """The blocking call on a worker thread, so that open sockets keep reading meanwhile."""
    return await asyncio.to_thread(api, node, user, method, path, body)


class Gateway:
    """One client socket: ``async with Gateway(node, user) as gw`` connects and identifies."""

    def __init__(self, node: Node, user: User | None, *, token: Any = ..., identify: bool = True):
        self.url = node.url + "/ws"
        self.token = (user.token if user else None) if token is ... else token
        self.identify = identify
        self.identified: dict[str, Any] | None = None
        self.snapshot: dict[str, Any] | None = None
        self.voice_state: dict[str, Any] | None = None
        self._session: aiohttp.ClientSession | None = None
        self.ws: aiohttp.ClientWebSocketResponse | None = None

    async def __aenter__(self) -> "Gateway":
        self._session = aiohttp.ClientSession()
        self.ws = await self._session.ws_connect(self.url, timeout=TIMEOUT, autoping=True)
        if self.identify:
            await self.send({"type": "Identify", "token": self.token})
            self.identified = await self.next("Identified")
            self.snapshot = await self.next("PresenceSnapshot")
            self.voice_state = await self.next("GlobalVoiceState")
        return self

    async def __aexit__(self, *exc: Any) -> None:
        if self.ws is not None:
            await self.ws.close()
        if self._session is not None:
            await self._session.close()

    async def send(self, frame: dict[str, Any]) -> None:
        await self.ws.send_str(json.dumps(frame))

    async def receive(self, timeout: float = TIMEOUT) -> aiohttp.WSMessage:
        return await asyncio.wait_for(self.ws.receive(), timeout)

    async def frame(self, timeout: float = TIMEOUT) -> dict[str, Any]:
        message = await self.receive(timeout)
        assert message.type == aiohttp.WSMsgType.TEXT, f"socket ended: {message}"
        return json.loads(message.data)

    async def next(self, *types: str, where: Callable[[dict[str, Any]], bool] | None = None,
                   timeout: float = TIMEOUT) -> dict[str, Any]:
        """The next frame of one of the types (and matching ``where``); others on the way are skipped."""
        deadline = asyncio.get_running_loop().time() + timeout
        while True:
            remaining = deadline - asyncio.get_running_loop().time()
            if remaining <= 0:
                raise AssertionError(f"no {types} frame within {timeout} s")
            frame = await self.frame(remaining)
            if frame["type"] in types and (where is None or where(frame)):
                return frame

    async def events_until(self, last: Callable[[dict[str, Any]], bool]) -> list[dict[str, Any]]:
        """Every frame up to and including the first for which ``last`` holds.

        A test that must show that something did NOT arrive makes the service send a frame it is sure to
        deliver afterwards (the barrier): events reach a socket in ev_id order, so anything that was
        going to come has come before it.
        """
        frames = []
        while True:
            frame = await self.frame()
            frames.append(frame)
            if last(frame):
                return frames


def text_of(frame_type: str, text: str) -> Callable[[dict[str, Any]], bool]:
    return lambda f: f["type"] == frame_type and f.get("text") == text
