"""The gateway's session: identification, keepalive, event numbering, resync, and the socket test hooks."""

import asyncio
import unittest

import aiohttp

from .realtime import Gateway, api, create_server, join, new_user, ok, rest, text_of
from .support import ServiceTestCase, call


def hook(node, path, body):
    reply = call(node.url, "POST", "/__test__/" + path, body)
    assert reply.status == 200, reply
    return reply.body


class IdentifyTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ann = new_user(cls.node, "Ann")

    def test_a_good_token_is_identified_with_a_cursor_and_a_snapshot(self):
        async def run():
            async with Gateway(self.node, self.ann) as gw:
                return gw.identified, gw.snapshot

        identified, snapshot = asyncio.run(run())
        self.assertEqual(set(identified), {"type", "ev_id"})
        self.assertIsInstance(identified["ev_id"], int)
        self.assertEqual(snapshot, {"type": "PresenceSnapshot", "users": []})

    def test_a_bad_or_missing_token_gets_no_identified_and_the_socket_closed(self):
        async def attempt(token):
            async with Gateway(self.node, None, token=token, identify=False) as gw:
                await gw.send({"type": "Identify", "token": token})
                message = await gw.receive()
                return message.type, message.data

        for token in ("not-a-token", None, "", 17):
            with self.subTest(token=token):
                kind, code = asyncio.run(attempt(token))
                self.assertEqual((kind, code), (aiohttp.WSMsgType.CLOSE, 4001))

    def test_before_identify_only_ping_is_answered(self):
        async def run():
            async with Gateway(self.node, None, identify=False) as gw:
                await gw.send({"type": "ChatMessage", "channel_id": "x", "text": "hi"})
                await gw.send({"type": "Resync", "last_seq": 0})
                await gw.send({"type": "Ping"})
                return await gw.frame()

        self.assertEqual(asyncio.run(run()), {"type": "Pong"})

    def test_pong_can_be_withheld_and_restored(self):
        async def ping(gw):
            await gw.send({"type": "Ping"})
            try:
                return await gw.frame(timeout=0.5)
            except asyncio.TimeoutError:
                return None

        async def run():
            async with Gateway(self.node, self.ann) as gw:
                answers = [await ping(gw)]
                await asyncio.to_thread(hook, self.node, "gateway/pong", {"on": False})
                answers.append(await ping(gw))
                await asyncio.to_thread(hook, self.node, "reset", {})
                answers.append(await ping(gw))
                return answers

        self.assertEqual(asyncio.run(run()), [{"type": "Pong"}, None, {"type": "Pong"}])


class EventNumberingAndResyncTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ann, cls.bob = new_user(cls.node, "Ann"), new_user(cls.node, "Bob")
        cls.server = create_server(cls.node, cls.ann)
        join(cls.node, cls.ann, cls.server, cls.bob)
        cls.room = cls.server["text_channel"]

    def setUp(self):
        self.addCleanup(call, self.node.url, "POST", "/__test__/reset", {})

    def post(self, user, text):
        return ok(api(self.node, user, "POST", f"/api/channels/{self.room}/messages", {"text": text}))["message"]

    def test_every_event_carries_a_growing_ev_id_above_the_identify_cursor(self):
        async def run():
            async with Gateway(self.node, self.bob) as gw:
                for i in range(5):
                    await gw.send({"type": "ChatMessage", "channel_id": self.room, "text": f"n{i}"})
                frames = await gw.events_until(text_of("ChatMessage", "n4"))
                await rest(self.node, self.ann, "POST", f"/api/channels/{self.room}/messages", {"text": "rest"})
                frames += await gw.events_until(text_of("ChatMessage", "rest"))
                return gw.identified["ev_id"], frames

        cursor, frames = asyncio.run(run())
        chats = [f for f in frames if f["type"] == "ChatMessage"]
        self.assertEqual([f["text"] for f in chats], ["n0", "n1", "n2", "n3", "n4", "rest"])
        ids = [f["ev_id"] for f in frames if "ev_id" in f]
        self.assertEqual(len(ids), len(frames), "every event is numbered")
        self.assertEqual(ids, sorted(set(ids)), "strictly increasing")
        self.assertGreater(ids[0], cursor)

    def test_resync_replays_what_was_missed_in_order_then_done(self):
        async def run():
            async with Gateway(self.node, self.bob) as gw:
                await gw.send({"type": "ChatMessage", "channel_id": self.room, "text": "seen"})
                cursor = (await gw.next("ChatMessage"))["ev_id"]
            # Bob is away while three messages are written.
            for text in ("m1", "m2", "m3"):
                await rest(self.node, self.ann, "POST", f"/api/channels/{self.room}/messages", {"text": text})
            async with Gateway(self.node, self.bob) as gw:
                await gw.send({"type": "Resync", "last_seq": cursor})
                frames = await gw.events_until(lambda f: f["type"] in ("ResyncDone", "ResyncTooOld"))
                # Asking again from the newest cursor replays nothing.
                await gw.send({"type": "Resync", "last_seq": max(f.get("ev_id", 0) for f in frames)})
                again = await gw.events_until(lambda f: f["type"] in ("ResyncDone", "ResyncTooOld"))
                return frames, again

        frames, again = asyncio.run(run())
        self.assertEqual([f.get("text") for f in frames if f["type"] == "ChatMessage"], ["m1", "m2", "m3"])
        self.assertEqual(frames[-1], {"type": "ResyncDone"})
        self.assertEqual(again, [{"type": "ResyncDone"}])

    def test_typing_is_delivered_live_but_never_replayed(self):
        async def run():
            async with Gateway(self.node, self.bob) as bob:
                cursor = bob.identified["ev_id"]
                async with Gateway(self.node, self.ann) as ann:
                    await ann.send({"type": "Typing", "channel_id": self.room})
                    await ann.send({"type": "ChatMessage", "channel_id": self.room, "text": "typed"})
                    live = await bob.events_until(text_of("ChatMessage", "typed"))
            # A later connection catching up from before both gets the message again, not the typing.
            async with Gateway(self.node, self.bob) as bob:
                await bob.send({"type": "Resync", "last_seq": cursor})
                replayed = await bob.events_until(lambda f: f["type"] == "ResyncDone")
            return live, replayed

        live, replayed = asyncio.run(run())
        typing = [f for f in live if f["type"] == "Typing"]
        self.assertEqual(len(typing), 1)
        self.assertEqual({k: typing[0][k] for k in ("channel_id", "user_id", "name")},
                         {"channel_id": self.room, "user_id": self.ann.id, "name": "Ann"})
        self.assertIsInstance(typing[0]["at"], int)
        self.assertEqual([f["type"] for f in replayed if f["type"] != "UserStatusChanged"],
                         ["ChatMessage", "ResyncDone"])

    def test_a_cursor_below_the_kept_events_or_from_another_database_is_too_old(self):
        async def resync(last_seq):
            async with Gateway(self.node, self.bob) as gw:
                await gw.send({"type": "Resync", "last_seq": last_seq})
                return (await gw.next("ResyncDone", "ResyncTooOld"))["type"]

        self.post(self.ann, "before the trim")
        state = hook(self.node, "events/trim", {"keep": 1})
        self.assertEqual(state["floor"], state["last"] - 1)
        cases = [("below the floor", state["floor"] - 1, "ResyncTooOld"),
                 ("at the floor", state["floor"], "ResyncDone"),
                 ("beyond the newest event", state["last"] + 1000, "ResyncTooOld")]
        for name, cursor, answer in cases:
            with self.subTest(name):
                self.assertEqual(asyncio.run(resync(cursor)), answer)

    def test_hooks_force_too_old_and_rewind_the_replay(self):
        first = self.post(self.ann, "rewound")

        async def run():
            async with Gateway(self.node, self.bob) as gw:
                cursor = gw.identified["ev_id"]
                await asyncio.to_thread(hook, self.node, "gateway/resync", {"too_old": True})
                await gw.send({"type": "Resync", "last_seq": cursor})
                forced = await gw.next("ResyncDone", "ResyncTooOld")
                await asyncio.to_thread(hook, self.node, "gateway/resync", {"rewind": 3})
                await gw.send({"type": "Resync", "last_seq": cursor})
                rewound = await gw.events_until(lambda f: f["type"] in ("ResyncDone", "ResyncTooOld"))
                return cursor, forced, rewound

        cursor, forced, rewound = asyncio.run(run())
        self.assertEqual(forced, {"type": "ResyncTooOld"})
        self.assertEqual(rewound[-1], {"type": "ResyncDone"})
        self.assertTrue(all(cursor - 3 < f["ev_id"] for f in rewound[:-1]), rewound)
        self.assertIn(first["id"], [f.get("id") for f in rewound], "an event the client already had")

    def test_a_socket_that_comes_back_resumes_where_the_last_one_ended(self):
        async def run():
            async with Gateway(self.node, self.bob) as gw:
                await gw.send({"type": "ChatMessage", "channel_id": self.room, "text": "last seen"})
                seen = (await gw.next("ChatMessage"))["ev_id"]
            await rest(self.node, self.ann, "POST", f"/api/channels/{self.room}/messages", {"text": "while away"})
            async with Gateway(self.node, self.bob) as gw:
                cursor = gw.identified["ev_id"]
                await gw.send({"type": "Resync", "last_seq": cursor})
                frames = await gw.events_until(lambda f: f["type"] in ("ResyncDone", "ResyncTooOld"))
            # Nothing happened since: the next socket starts at the present again.
            async with Gateway(self.node, self.bob) as gw:
                latest = gw.identified["ev_id"]
            return seen, cursor, frames, latest

        seen, cursor, frames, latest = asyncio.run(run())
        self.assertGreaterEqual(cursor, seen)
        texts = [f.get("text") for f in frames if f["type"] == "ChatMessage"]
        self.assertEqual(texts, ["while away"])
        self.assertGreater(latest, seen)

    def test_drop_ends_only_that_users_sockets(self):
        async def run(mode):
            async with Gateway(self.node, self.bob) as bob, Gateway(self.node, self.ann) as ann:
                dropped = await asyncio.to_thread(hook, self.node, "gateway/drop",
                                                  {"user_id": self.bob.id, "mode": mode})
                ending = await bob.receive()
                while ending.type == aiohttp.WSMsgType.TEXT:  # Ann's arrival may come first
                    ending = await bob.receive()
                await ann.send({"type": "Ping"})
                return dropped, ending, await ann.next("Pong")

        for mode, kinds in (("cut", (aiohttp.WSMsgType.CLOSED, aiohttp.WSMsgType.ERROR)),
                            ("close", (aiohttp.WSMsgType.CLOSE,))):
            with self.subTest(mode):
                dropped, ending, pong = asyncio.run(run(mode))
                self.assertEqual(dropped, {"dropped": 1})
                self.assertIn(ending.type, kinds)
                if mode == "close":
                    self.assertEqual(ending.data, 1012)


if __name__ == "__main__":
    unittest.main()
