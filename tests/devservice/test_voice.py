"""Voice rooms against the service itself: who may join which room, what the joiner, the room and everyone
who sees the room are told, the access token for the media server, and the way out of a room."""

import asyncio
import base64
import hashlib
import hmac
import json
import os
import sqlite3
import subprocess
import time
import unittest
from contextlib import closing

from .realtime import Gateway, api, befriend, create_server, dm_room, join, make_role, new_user, ok
from .support import ROOT, ServiceTestCase, call

MEDIA_URL = "ws://127.0.0.1:7880"
MEDIA_KEY = "devkey"
MEDIA_SECRET = "a-secret-only-the-tests-know"


def claims_of(token, secret=MEDIA_SECRET):
    """The token's claims after checking its HS256 signature."""
    header, body, signature = token.split(".")
    expected = hmac.new(secret.encode(), f"{header}.{body}".encode(), hashlib.sha256).digest()
    padded = lambda part: part + "=" * (-len(part) % 4)
    assert hmac.compare_digest(base64.urlsafe_b64decode(padded(signature)), expected), "bad signature"
    assert json.loads(base64.urlsafe_b64decode(padded(header))) == {"alg": "HS256", "typ": "JWT"}
    return json.loads(base64.urlsafe_b64decode(padded(body)))


def strip(frame):
    return {k: v for k, v in frame.items() if k != "ev_id"}


def voice_channel(server):
    return next(c["id"] for c in server["channels"] if c["type"] == "voice")


class VoiceRoomTest(ServiceTestCase):
    NODE_ARGS = ("--test-hooks", "--media-url", MEDIA_URL, "--media-api-key", MEDIA_KEY,
                 "--media-api-secret", MEDIA_SECRET)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        n = cls.node
        cls.ann, cls.bob, cls.carl, cls.out = (new_user(n, name) for name in ("Ann", "Bob", "Carl", "Out"))
        cls.server = create_server(n, cls.ann, "Голос")
        join(n, cls.ann, cls.server, cls.bob, cls.carl)
        cls.voice = voice_channel(cls.server)

    def sql(self, statement, *params):
        with closing(sqlite3.connect(self.db)) as conn, conn:
            conn.execute(statement, params)

    def test_joining_and_leaving_a_room_is_told_to_the_room_and_to_everyone_who_sees_it(self):
        n, ann, bob, carl = self.node, self.ann, self.bob, self.carl
        voice = self.voice

        async def run():
            async with Gateway(n, carl) as watcher, Gateway(n, ann) as ann_voice:
                first = ann_voice.voice_state
                await ann_voice.send({"type": "JoinRoom", "room_id": voice})
                ann_users = await ann_voice.next("RoomUsers")
                token = await ann_voice.next("VoiceToken")
                ann_in = await watcher.next("VoiceStateUpdate")
                async with Gateway(n, bob) as bob_voice:
                    await bob_voice.send({"type": "JoinRoom", "room_id": voice})
                    bob_users = await bob_voice.next("RoomUsers")
                    joined = await ann_voice.next("UserJoined")
                    await watcher.next("VoiceStateUpdate", where=lambda f: f["user_id"] == bob.id)
                    async with Gateway(n, carl) as later:
                        everyone = later.voice_state
                    await bob_voice.send({"type": "LeaveRoom"})
                    left = await ann_voice.next("UserLeft")
                    bob_out = await watcher.next("VoiceStateUpdate", where=lambda f: f["user_id"] == bob.id)
                await ann_voice.ws.close()
                ann_out = await watcher.next("VoiceStateUpdate", where=lambda f: f["user_id"] == ann.id)
                return first, ann_users, token, ann_in, bob_users, joined, everyone, left, bob_out, ann_out

        first, ann_users, token, ann_in, bob_users, joined, everyone, left, bob_out, ann_out = asyncio.run(run())
        self.assertEqual(first["states"], [])
        self.assertEqual(ann_users["users"], [])
        self.assertEqual(token["url"], MEDIA_URL)
        claims = claims_of(token["token"])
        self.assertEqual((claims["iss"], claims["sub"], claims["name"]), (MEDIA_KEY, ann.id, "Ann"))
        self.assertEqual(claims["video"], {"roomJoin": True, "room": voice, "canPublish": True,
                                           "canSubscribe": True, "canPublishData": True})
        self.assertGreater(claims["exp"], time.time() + 60)
        me = {"name": "Ann", "avatar": "", "avatar_frame": ""}
        self.assertEqual(strip(ann_in), {"type": "VoiceStateUpdate", "user_id": ann.id, "room_id": voice, **me})
        self.assertEqual(bob_users["users"], [{"id": ann.id, **me}])
        self.assertEqual(strip(joined), {"type": "UserJoined", "user_id": bob.id, "name": "Bob", "avatar": "",
                                         "avatar_frame": ""})
        self.assertEqual(sorted((s["user_id"], s["room_id"]) for s in everyone["states"]),
                         sorted([(ann.id, voice), (bob.id, voice)]))
        self.assertEqual(strip(left), {"type": "UserLeft", "user_id": bob.id})
        self.assertEqual(strip(bob_out), {"type": "VoiceStateUpdate", "user_id": bob.id, "room_id": ""})
        self.assertEqual(strip(ann_out), {"type": "VoiceStateUpdate", "user_id": ann.id, "room_id": ""})

    def test_a_room_one_may_not_join_or_speak_in_is_refused_and_changes_nothing(self):
        n = self.node
        ann, bob, out = self.ann, self.bob, self.out
        muted_voice = ok(api(n, ann, "POST", f"/api/servers/{self.server['id']}/channels",
                             {"name": "Сцена", "type": "voice"}))["channel"]["id"]
        self.sql("UPDATE channels SET speak_role = 'moderator' WHERE id = ?", muted_voice)
        hidden_voice = ok(api(n, ann, "POST", f"/api/servers/{self.server['id']}/channels",
                              {"name": "Штаб", "type": "voice"}))["channel"]["id"]
        staff = make_role(n, ann, self.server, "Штаб")
        self.sql("UPDATE channels SET allowed_roles = ? WHERE id = ?", staff, hidden_voice)
        timed_out = new_user(n, "Quiet")
        join(n, ann, self.server, timed_out)
        self.sql("UPDATE server_members SET timeout_until = ? WHERE user_id = ?", int(time.time() * 1000) + 600_000,
                 timed_out.id)
        cases = [
            ("not a member of the server", out, self.voice, "Нет доступа к этому каналу"),
            ("without the speak right", bob, muted_voice, "У вас нет прав на это действие"),
            ("a channel limited to other roles", bob, hidden_voice, "Нет доступа к этому каналу"),
            ("timed out", timed_out, self.voice, "Вы в тайм-ауте на этом сервере"),
            ("a text channel", bob, self.server["text_channel"], "Это не голосовой канал"),
            ("an unknown channel", bob, "no-such-channel", "Канал не найден"),
            ("somebody else's call", out, dm_room(ann, bob), "Нет доступа к этому диалогу"),
        ]

        async def attempt(user, room_id):
            async with Gateway(n, ann) as watcher, Gateway(n, user) as gw:
                await gw.send({"type": "JoinRoom", "room_id": room_id})
                answer = await gw.next("VoiceDenied", "RoomUsers", "VoiceToken")
                # The owner joins after the refusal: the first state the watcher hears must be the owner's.
                await watcher.send({"type": "JoinRoom", "room_id": self.voice})
                seen = await watcher.next("VoiceStateUpdate")
                await watcher.send({"type": "LeaveRoom"})
                await watcher.next("VoiceStateUpdate", where=lambda f: f["room_id"] == "")
                return answer, seen

        for name, user, room_id, message in cases:
            with self.subTest(name):
                answer, seen = asyncio.run(attempt(user, room_id))
                self.assertEqual(strip(answer), {"type": "VoiceDenied", "message": message})
                self.assertEqual(seen["user_id"], ann.id)

    def test_a_call_room_is_its_two_people_s_and_carries_their_mesh_signals_and_chat(self):
        n = self.node
        dee, eve = new_user(n, "Dee"), new_user(n, "Eve")
        befriend(n, dee, eve)
        room = dm_room(dee, eve)

        async def run():
            async with Gateway(n, self.carl) as outsider, Gateway(n, dee) as dee_voice, Gateway(n, eve) as eve_voice:
                await dee_voice.send({"type": "JoinRoom", "room_id": room})
                await dee_voice.next("VoiceToken")
                await eve_voice.send({"type": "JoinRoom", "room_id": room})
                users = await eve_voice.next("RoomUsers")
                await eve_voice.send({"type": "Offer", "target": dee.id, "sender": "forged", "sdp": "v=0"})
                offer = await dee_voice.next("Offer")
                await dee_voice.send({"type": "IceCandidate", "target": eve.id, "candidate": '{"candidate":""}'})
                candidate = await eve_voice.next("IceCandidate")
                await eve_voice.send({"type": "ChatMessage", "text": "слышно?"})
                chat = await dee_voice.next("ChatMessage")
                async with Gateway(n, self.carl) as later:
                    seen_by_outsider = later.voice_state
                async with Gateway(n, eve) as eve_main:
                    seen_by_eve = eve_main.voice_state
                return users, offer, candidate, chat, seen_by_outsider, seen_by_eve

        users, offer, candidate, chat, seen_by_outsider, seen_by_eve = asyncio.run(run())
        self.assertEqual([u["id"] for u in users["users"]], [dee.id])
        # The service names the sender; what the client wrote there counts for nothing.
        self.assertEqual(strip(offer), {"type": "Offer", "sdp": "v=0", "sender": eve.id})
        self.assertEqual(strip(candidate), {"type": "IceCandidate", "candidate": '{"candidate":""}', "sender": dee.id})
        self.assertEqual((chat["channel_id"], chat["text"], chat["user_id"]), (room, "слышно?", eve.id))
        self.assertEqual(seen_by_outsider["states"], [])
        self.assertEqual(sorted(s["user_id"] for s in seen_by_eve["states"]), sorted([dee.id, eve.id]))

    def test_one_seat_per_user_the_latest_socket_takes_it(self):
        n, ann, bob = self.node, self.ann, self.bob

        async def run():
            async with Gateway(n, bob) as bob_voice, Gateway(n, ann) as old:
                await bob_voice.send({"type": "JoinRoom", "room_id": self.voice})
                await bob_voice.next("RoomUsers")
                await old.send({"type": "JoinRoom", "room_id": self.voice})
                await bob_voice.next("UserJoined")
                async with Gateway(n, ann) as new:
                    await new.send({"type": "JoinRoom", "room_id": self.voice})
                    users = await new.next("RoomUsers")
                    # The replaced socket's end must not take the user out of the room.
                    await old.ws.close()
                    await bob_voice.send({"type": "LeaveRoom"})
                    await bob_voice.send({"type": "JoinRoom", "room_id": self.voice})
                    again = await bob_voice.next("RoomUsers")
                    await new.send({"type": "LeaveRoom"})
                return users, again

        users, again = asyncio.run(run())
        self.assertEqual([u["id"] for u in users["users"]], [bob.id])
        self.assertEqual([u["id"] for u in again["users"]], [ann.id])


class WithoutMediaServerTest(ServiceTestCase):
    def test_a_join_without_a_media_server_lists_the_room_and_hands_out_no_token(self):
        n = self.node
        ann = new_user(n, "Solo")
        server = create_server(n, ann)

        async def run():
            async with Gateway(n, ann) as gw:
                await gw.send({"type": "JoinRoom", "room_id": voice_channel(server)})
                users = await gw.next("RoomUsers")
                await gw.send({"type": "Ping"})
                following = await gw.next("Pong", "VoiceToken")
                return users, following

        users, following = asyncio.run(run())
        self.assertEqual(users["users"], [])
        self.assertEqual(following["type"], "Pong")


class MediaServerAcceptsTheTokensTest(ServiceTestCase):
    """The service's tokens against the media server itself (mediaserver/, on Node)."""

    NODE_ARGS = ("--media-url", "ws://127.0.0.1:1", "--media-api-key", MEDIA_KEY, "--media-api-secret", MEDIA_SECRET)

    def test_the_media_server_accepts_the_token_the_service_issues_and_refuses_it_under_another_secret(self):
        ann = new_user(self.node, "Tok")
        server = create_server(self.node, ann)

        async def token_for():
            async with Gateway(self.node, ann) as gw:
                await gw.send({"type": "JoinRoom", "room_id": voice_channel(server)})
                return (await gw.next("VoiceToken"))["token"]

        token = asyncio.run(token_for())
        for secret, status in ((MEDIA_SECRET, 200), ("another-secret", 401)):
            with self.subTest(secret=secret):
                env = {**os.environ, "VEMRA_MEDIA_API_KEY": MEDIA_KEY, "VEMRA_MEDIA_API_SECRET": secret}
                proc = subprocess.Popen(["node", "mediaserver/src/main.js", "--port", "0"], cwd=ROOT, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
                try:
                    line = proc.stdout.readline().decode()
                    self.assertTrue(line.startswith("mediaserver listening on ws://127.0.0.1:"), line)
                    base = line.split()[-1].replace("ws://", "http://")
                    reply = call(base, "GET", "/rtc/validate", authorization=f"Bearer {token}")
                    self.assertEqual(reply.status, status, reply)
                finally:
                    proc.terminate()
                    proc.wait(timeout=10)
                    proc.stdout.close()


if __name__ == "__main__":
    unittest.main()
