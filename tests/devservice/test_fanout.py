"""Who receives which event: members, participants, authors and moderators, presence watchers, other nodes."""

import asyncio
import unittest

from .realtime import Gateway, api, create_server, dm_room, join, new_user, ok, rest, set_role, set_write_role, text_of
from .support import Node, ServiceTestCase, free_port


def is_chat(text):
    return text_of("ChatMessage", text)


class VisibilityTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        n = cls.node
        cls.owner, cls.mod, cls.ann, cls.bob, cls.eve = (
            new_user(n, name) for name in ("Owner", "Mod", "Ann", "Bob", "Eve"))
        cls.server = create_server(n, cls.owner)
        join(n, cls.owner, cls.server, cls.mod, cls.ann, cls.bob)
        set_role(cls.db, cls.server, cls.mod, "moderator")
        cls.room = cls.server["text_channel"]
        # Eve has a server of her own and a DM with Ann: the barriers that prove what did not reach her.
        cls.eves = create_server(n, cls.eve, "Евин")

    def eve_barrier(self, text):
        return rest(self.node, self.eve, "POST", f"/api/channels/{self.eves['text_channel']}/messages",
                    {"text": text})

    def test_channel_events_reach_members_only(self):
        async def run():
            async with Gateway(self.node, self.bob) as bob, Gateway(self.node, self.eve) as eve:
                async with Gateway(self.node, self.ann) as ann:
                    await ann.send({"type": "ChatMessage", "channel_id": self.room, "text": "members only"})
                    echo = await ann.next("ChatMessage")
                    got = await bob.next("ChatMessage")
                    await ann.send({"type": "Typing", "channel_id": self.room})
                    await bob.next("Typing")
                await self.eve_barrier("eve barrier")
                return echo, got, await eve.events_until(is_chat("eve barrier"))

        echo, got, eve_frames = asyncio.run(run())
        self.assertEqual(echo, got, "the sender gets the same event as the others")
        self.assertEqual({k: got[k] for k in ("type", "user_id", "name", "text", "channel_id", "reply_to",
                                              "avatar", "avatar_frame", "badge")},
                         {"type": "ChatMessage", "user_id": self.ann.id, "name": "Ann", "text": "members only",
                          "channel_id": self.room, "reply_to": "", "avatar": "", "avatar_frame": "", "badge": ""})
        self.assertIsInstance(got["id"], str)
        self.assertEqual([f["type"] for f in eve_frames if f["type"] != "UserStatusChanged"], ["ChatMessage"])

    def test_a_member_who_leaves_receives_nothing_more(self):
        n = self.node
        leaver = new_user(n, "Leaver")
        join(n, self.owner, self.server, leaver)
        ok(api(n, self.eve, "POST", f"/api/dms/{dm_room(self.eve, leaver)}/messages", {"text": "hello"}))

        async def run():
            async with Gateway(n, leaver) as gw:
                await rest(n, self.ann, "POST", f"/api/channels/{self.room}/messages", {"text": "before"})
                await gw.next("ChatMessage", where=is_chat("before"))
                self.assertEqual((await rest(n, leaver, "POST", f"/api/servers/{self.server['id']}/leave")).status, 200)
                changed = await gw.next("ServersChanged")
                await rest(n, self.ann, "POST", f"/api/channels/{self.room}/messages", {"text": "after"})
                await gw.send({"type": "ChatMessage", "channel_id": self.room, "text": "still here?"})
                denied = await gw.next("ChatDenied")
                await rest(n, self.eve, "POST", f"/api/dms/{dm_room(self.eve, leaver)}/messages", {"text": "barrier"})
                return changed, denied, await gw.events_until(is_chat("barrier"))

        changed, denied, frames = asyncio.run(run())
        self.assertEqual(changed["server_id"], self.server["id"])
        self.assertIsInstance(denied["message"], str)
        self.assertEqual([f.get("text") for f in frames if f["type"] == "ChatMessage"], ["barrier"])
        self.assertEqual(api(n, leaver, "GET", f"/api/messages?room_id={self.room}").status, 403)

    def test_chat_denied_for_outsiders_closed_rooms_and_bad_messages(self):
        closed = ok(api(self.node, self.owner, "POST", f"/api/servers/{self.server['id']}/channels",
                        {"name": "news", "type": "text"}))["channel"]["id"]
        set_write_role(self.db, closed, "moderator")
        cases = [
            ("outsider", self.eve, {"channel_id": self.room, "text": "let me in"}),
            ("write role above the member", self.ann, {"channel_id": closed, "text": "news!"}),
            ("unknown room", self.ann, {"channel_id": "404", "text": "anyone?"}),
            ("empty text", self.ann, {"channel_id": self.room, "text": ""}),
            ("somebody else's DM", self.eve, {"channel_id": dm_room(self.ann, self.bob), "text": "psst"}),
            ("no room (voice chat without a joined room)", self.ann, {"text": "hello voice"}),
        ]

        async def attempt(user, frame):
            async with Gateway(self.node, user) as gw:
                await gw.send({"type": "ChatMessage", **frame})
                return await gw.next("ChatDenied", "ChatMessage")

        for name, user, frame in cases:
            with self.subTest(name):
                answer = asyncio.run(attempt(user, frame))
                self.assertEqual(answer["type"], "ChatDenied")
                self.assertTrue(answer["message"])
        allowed = asyncio.run(attempt(self.mod, {"channel_id": closed, "text": "news from a moderator"}))
        self.assertEqual(allowed["type"], "ChatMessage")

    def test_edit_by_the_author_only_delete_also_by_moderators(self):
        async def run():
            async with Gateway(self.node, self.ann) as ann, Gateway(self.node, self.bob) as bob, \
                    Gateway(self.node, self.mod) as mod:
                outcomes = {}
                for text in ("one", "two"):
                    await ann.send({"type": "ChatMessage", "channel_id": self.room, "text": text})
                one = (await bob.next("ChatMessage", where=is_chat("one")))["id"]
                two = (await bob.next("ChatMessage", where=is_chat("two")))["id"]
                attempts = [
                    ("bob edits ann's", bob, {"type": "EditMessage", "message_id": one, "new_text": "bob was here"}),
                    ("mod edits ann's", mod, {"type": "EditMessage", "message_id": one, "new_text": "mod was here"}),
                    ("bob deletes ann's", bob, {"type": "DeleteMessage", "message_id": one}),
                    ("ann edits her own", ann, {"type": "EditMessage", "message_id": one, "new_text": "edited"}),
                    ("mod deletes ann's", mod, {"type": "DeleteMessage", "message_id": two}),
                    ("ann deletes her own", ann, {"type": "DeleteMessage", "message_id": one}),
                ]
                for name, gw, frame in attempts:
                    await gw.send(frame)
                    done = {"EditMessage": "MessageEdited", "DeleteMessage": "MessageDeleted"}[frame["type"]]
                    outcomes[name] = await gw.next("ChatDenied", done, where=lambda f, frame=frame: (
                        f["type"] == "ChatDenied" or f["message_id"] == frame["message_id"]))
                seen_by_bob = await bob.events_until(lambda f: f["type"] == "MessageDeleted" and f["message_id"] == one)
                return one, two, outcomes, seen_by_bob

        one, two, outcomes, seen = asyncio.run(run())
        self.assertEqual({name: o["type"] for name, o in outcomes.items()}, {
            "bob edits ann's": "ChatDenied", "mod edits ann's": "ChatDenied", "bob deletes ann's": "ChatDenied",
            "ann edits her own": "MessageEdited", "mod deletes ann's": "MessageDeleted",
            "ann deletes her own": "MessageDeleted"})
        changes = [{k: v for k, v in f.items() if k != "ev_id"} for f in seen
                   if f["type"] in ("MessageEdited", "MessageDeleted")]
        self.assertEqual(changes, [
            {"type": "MessageEdited", "message_id": one, "new_text": "edited", "channel_id": self.room},
            {"type": "MessageDeleted", "message_id": two, "channel_id": self.room},
            {"type": "MessageDeleted", "message_id": one, "channel_id": self.room},
        ])

    def test_reactions_and_pins_are_announced_to_the_room(self):
        message = ok(api(self.node, self.ann, "POST", f"/api/channels/{self.room}/messages", {"text": "pin me"}))
        mid = message["message"]["id"]

        async def run():
            async with Gateway(self.node, self.bob) as bob:
                for user, method, path, body in (
                        (self.mod, "POST", f"/api/messages/{mid}/reactions", {"emoji": "🔥"}),
                        (self.mod, "POST", f"/api/messages/{mid}/reactions", {"emoji": "👍"}),
                        (self.owner, "POST", f"/api/channels/{self.room}/messages/{mid}/pin", None),
                        (self.owner, "DELETE", f"/api/channels/{self.room}/messages/{mid}/pin", None)):
                    self.assertEqual((await rest(self.node, user, method, path, body)).status, 200)
                frames = await bob.events_until(lambda f: f["type"] == "MessageUnpinned")
                return [{k: v for k, v in f.items() if k not in ("ev_id", "timestamp")} for f in frames
                        if f["type"] != "UserStatusChanged"]

        self.assertEqual(asyncio.run(run()), [
            {"type": "ReactionAdded", "message_id": mid, "emoji": "🔥", "user_id": self.mod.id, "name": "Mod",
             "avatar": "", "channel_id": self.room},
            {"type": "ReactionRemoved", "message_id": mid, "emoji": "🔥", "user_id": self.mod.id,
             "channel_id": self.room},
            {"type": "ReactionAdded", "message_id": mid, "emoji": "👍", "user_id": self.mod.id, "name": "Mod",
             "avatar": "", "channel_id": self.room},
            {"type": "MessagePinned", "channel_id": self.room, "message_id": mid, "user_id": self.ann.id,
             "name": "Ann", "avatar": "", "avatar_frame": "", "text": "pin me"},
            {"type": "MessageUnpinned", "channel_id": self.room, "message_id": mid},
        ])

    def test_dm_events_reach_the_two_participants_only(self):
        room = dm_room(self.ann, self.bob)

        async def run():
            async with Gateway(self.node, self.ann) as ann, Gateway(self.node, self.bob) as bob, \
                    Gateway(self.node, self.eve) as eve:
                sent = (await rest(self.node, self.ann, "POST", f"/api/dms/{room}/messages", {"text": "для Боба"}))
                got = [await gw.next("ChatMessage", where=is_chat("для Боба")) for gw in (ann, bob)]
                await eve.send({"type": "MessageRead", "channel_id": room, "timestamp": 1})
                await eve.send({"type": "Typing", "channel_id": room})
                await self.eve_barrier("dm barrier")
                return sent.body["message"], got, await eve.events_until(is_chat("dm barrier"))

        sent, got, eve_frames = asyncio.run(run())
        self.assertEqual({g["id"] for g in got}, {sent["id"]})
        self.assertEqual({g["channel_id"] for g in got}, {room})
        self.assertEqual([f["type"] for f in eve_frames if f["type"] != "UserStatusChanged"], ["ChatMessage"])


class PresenceTest(ServiceTestCase):
    def test_status_activity_and_custom_status_reach_co_members_and_the_snapshot(self):
        n = self.node
        ann, bob, eve = (new_user(n, name) for name in ("Ann", "Bob", "Eve"))
        join(n, ann, create_server(n, ann), bob)

        async def run():
            async with Gateway(n, bob) as bob_gw, Gateway(n, eve) as eve_gw:
                async with Gateway(n, ann) as ann_gw:
                    online = await bob_gw.next("UserStatusChanged")
                    for frame in ({"type": "SetStatus", "status": "dnd", "calls_disabled": True},
                                  {"type": "SetActivity", "activity": "Шахматы"},
                                  {"type": "SetCustomStatus", "custom_status": "в отпуске"},
                                  {"type": "SetStatus", "status": "weird"}):
                        await ann_gw.send(frame)
                    changes = [await bob_gw.next("UserStatusChanged") for _ in range(3)]
                    # A second device of Bob's gets Ann in its snapshot as she is now.
                    async with Gateway(n, bob) as second:
                        snapshot = second.snapshot
                    await ann_gw.send({"type": "SetStatus", "status": "offline"})  # invisible
                    invisible = await bob_gw.next("UserStatusChanged")
                    async with Gateway(n, bob) as third:
                        hidden_snapshot = third.snapshot
                    await ann_gw.send({"type": "SetStatus", "status": "online"})
                    await bob_gw.next("UserStatusChanged", where=lambda f: f["status"] == "online")
                gone = await bob_gw.next("UserStatusChanged")
                await rest(n, eve, "POST", f"/api/dms/{dm_room(eve, eve_partner)}/messages", {"text": "barrier"})
                eve_frames = await eve_gw.events_until(is_chat("barrier"))
                return online, changes, snapshot, invisible, hidden_snapshot, gone, eve_frames

        eve_partner = new_user(n, "EvePal")
        online, changes, snapshot, invisible, hidden, gone, eve_frames = asyncio.run(run())
        strip = lambda f: {k: v for k, v in f.items() if k not in ("ev_id", "last_seen")}
        self.assertEqual(strip(online), {"type": "UserStatusChanged", "user_id": ann.id, "status": "online",
                                         "activity": "", "custom_status": ""})
        self.assertEqual([(c["status"], c["activity"], c["custom_status"]) for c in changes],
                         [("dnd", "", ""), ("dnd", "Шахматы", ""), ("dnd", "Шахматы", "в отпуске")])
        self.assertEqual(snapshot["users"], [{"user_id": ann.id, "status": "dnd", "activity": "Шахматы",
                                              "custom_status": "в отпуске"}])
        self.assertEqual(invisible["status"], "offline")
        self.assertEqual(hidden["users"], [], "the invisible mode is left out of snapshots")
        self.assertEqual((gone["status"], gone["user_id"]), ("offline", ann.id))
        self.assertGreater(gone["last_seen"], 0)
        self.assertEqual([f for f in eve_frames if f["type"] == "UserStatusChanged" and f["user_id"] == ann.id], [],
                         "no shared server, no DM: Eve hears nothing of Ann")
        me = ok(api(n, ann, "GET", "/api/me"))["user"]
        self.assertTrue(me["callsDisabled"], "calls_disabled of SetStatus is kept")


class TwoNodesTest(ServiceTestCase):
    NODE_ARGS = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.a = cls.start_node("--test-hooks")
        cls.b = cls.start_node("--test-hooks")

    def test_events_cross_nodes_and_the_cursor_resyncs_on_the_other_node(self):
        ann, bob = new_user(self.a, "Ann"), new_user(self.b, "Bob")
        server = create_server(self.a, ann)
        join(self.b, ann, server, bob)
        room = server["text_channel"]

        async def run():
            async with Gateway(self.a, ann) as on_a, Gateway(self.b, bob) as on_b:
                await on_a.send({"type": "ChatMessage", "channel_id": room, "text": "from A"})
                crossed = await on_b.next("ChatMessage")
                await on_b.send({"type": "ChatMessage", "channel_id": room, "text": "from B"})
                back = await on_a.next("ChatMessage", where=is_chat("from B"))
            # Bob's node goes away; what Ann writes meanwhile he gets from node A by his cursor.
            await rest(self.a, ann, "POST", f"/api/channels/{room}/messages", {"text": "while away"})
            async with Gateway(self.a, bob) as failed_over:
                await failed_over.send({"type": "Resync", "last_seq": crossed["ev_id"]})
                replay = await failed_over.events_until(lambda f: f["type"] in ("ResyncDone", "ResyncTooOld"))
            return crossed, back, replay

        crossed, back, replay = asyncio.run(run())
        self.assertEqual((crossed["text"], crossed["user_id"]), ("from A", ann.id))
        self.assertEqual(back["user_id"], bob.id)
        self.assertGreater(back["ev_id"], crossed["ev_id"], "one numbering for both nodes")
        self.assertEqual([f.get("text") for f in replay if f["type"] == "ChatMessage"], ["from B", "while away"])
        self.assertEqual(replay[-1]["type"], "ResyncDone")


if __name__ == "__main__":
    unittest.main()
