"""The gateway's session: identification, keepalive, event numbering, resync, and the socket test hooks."""

import asyncio
import json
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


class IdentifyTimeoutTest(ServiceTestCase):
    NODE_ARGS = ("--test-hooks", "--identify-timeout", "0.5")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ann = new_user(cls.node, "Ann")

    def test_a_socket_that_does_not_identify_in_time_is_closed(self):
        async def unidentified(frames):
            async with Gateway(self.node, None, identify=False) as gw:
                started = asyncio.get_running_loop().time()
                for frame in frames:
                    await gw.send(frame)
                received = []
                while (message := await gw.receive()).type == aiohttp.WSMsgType.TEXT:
                    received.append(json.loads(message.data))
                return received, message.type, message.data, asyncio.get_running_loop().time() - started

        cases = [
            ("silent", [], []),
            ("only pinging", [{"type": "Ping"}], [{"type": "Pong"}]),
            ("frames that need an identity", [{"type": "ChatMessage", "channel_id": "x", "text": "hi"}], []),
        ]
        for name, frames, answers in cases:
            with self.subTest(name):
                received, kind, code, after = asyncio.run(unidentified(frames))
                self.assertEqual((received, kind, code), (answers, aiohttp.WSMsgType.CLOSE, 4001))
                self.assertGreaterEqual(after, 0.4)

    def test_an_identified_socket_outlives_the_time_out(self):
        async def run():
            async with Gateway(self.node, self.ann) as gw:
                await asyncio.sleep(1.5)
                await gw.send({"type": "Ping"})
                return await gw.next("Pong")

        self.assertEqual(asyncio.run(run()), {"type": "Pong"})


class HostileFramesTest(ServiceTestCase):
    """Frames that are JSON to the letter but that the service could not handle are dropped; the socket
    stays open and nothing fails in the service."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ann = new_user(cls.node, "Ann")
        cls.room = create_server(cls.node, cls.ann)["text_channel"]
        cls.message = ok(api(cls.node, cls.ann, "POST", f"/api/channels/{cls.room}/messages", {"text": "мой"}))

    def test_each_is_dropped_and_the_socket_stays_open(self):
        room, message = json.dumps(self.room), json.dumps(self.message["message"]["id"])
        cases = [
            ("arrays nested 100000 deep", "[" * 100_000 + "]" * 100_000),
            ("objects nested 100000 deep, unfinished", '{"a":' * 100_000),
            ("NaN read mark", '{"type": "MessageRead", "channel_id": %s, "timestamp": NaN}' % room),
            ("Infinity read mark", '{"type": "MessageRead", "channel_id": %s, "timestamp": Infinity}' % room),
            ("read mark of 1e400", '{"type": "MessageRead", "channel_id": %s, "timestamp": 1e400}' % room),
            ("read marks with NaN", '{"type": "SyncReads", "reads": [{"room_id": %s, "timestamp": NaN}]}' % room),
            ("resync cursor of 5000 digits", '{"type": "Resync", "last_seq": %s}' % ("9" * 5000)),
            ("lone surrogate in a message", '{"type": "ChatMessage", "channel_id": %s, "text": "\\ud800"}' % room),
            ("lone surrogate in an edit", '{"type": "EditMessage", "message_id": %s, "new_text": "\\udfff"}' % message),
            ("lone surrogate in a status", '{"type": "SetCustomStatus", "custom_status": "\\ud83d"}'),
        ]
        answers = ("ChatMessage", "MessageEdited", "MessageRead", "ResyncDone", "ResyncTooOld", "ChatDenied",
                   "UserStatusChanged")

        async def run(frame, barrier):
            async with Gateway(self.node, self.ann) as gw:
                await gw.ws.send_str(frame)
                # The socket is still there when a message sent after the frame comes back, and whatever the
                # frame could have caused would have come before it.
                await gw.send({"type": "ChatMessage", "channel_id": self.room, "text": barrier})
                return await gw.events_until(text_of("ChatMessage", barrier))

        for name, frame in cases:
            with self.subTest(name):
                frames = asyncio.run(run(frame, f"after {name}"))
                self.assertEqual([(f["type"], f.get("text")) for f in frames if f["type"] in answers],
                                 [("ChatMessage", f"after {name}")])
        self.assertEqual([e for e in self.node.log_entries() if e["level"] == "error"], [])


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
