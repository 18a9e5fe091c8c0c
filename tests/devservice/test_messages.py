"""Message routes: history paging, sending, edits and deletions, reactions, pins, reads, DMs and search."""

import asyncio
import unittest
from urllib.parse import quote

from .realtime import Gateway, api, create_server, dm_room, join, new_user, ok, set_role
from .support import ServiceTestCase


class ChannelMessagesTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        n = cls.node
        cls.owner, cls.mod, cls.ann, cls.bob, cls.outsider = (
            new_user(n, name) for name in ("Owner", "Mod", "Ann", "Bob", "Outsider"))
        cls.server = create_server(n, cls.owner)
        join(n, cls.owner, cls.server, cls.mod, cls.ann, cls.bob)
        set_role(cls.db, cls.server, cls.mod, "moderator")

    def new_room(self):
        channel = ok(api(self.node, self.owner, "POST", f"/api/servers/{self.server['id']}/channels",
                         {"name": "room", "type": "text"}))["channel"]
        return channel["id"]

    def post(self, user, room, text, **extra):
        return api(self.node, user, "POST", f"/api/channels/{room}/messages", {"text": text, **extra})

    def page(self, user, room, **query):
        path = f"/api/messages?room_id={room}" + "".join(f"&{k}={v}" for k, v in query.items())
        return api(self.node, user, "GET", path)

    def test_send_answers_the_message_with_its_room(self):
        room = self.new_room()
        first = ok(self.post(self.ann, room, "привет"))["message"]
        self.assertEqual({k: first[k] for k in ("user_id", "name", "text", "reply_to", "room_id")},
                         {"user_id": self.ann.id, "name": "Ann", "text": "привет", "reply_to": "", "room_id": room})
        reply = ok(self.post(self.bob, room, "и тебе", reply_to=first["id"]))["message"]
        self.assertEqual(reply["reply_to"], first["id"])
        self.assertGreaterEqual(reply["timestamp"], first["timestamp"])

    def test_sends_that_are_refused(self):
        room = self.new_room()
        voice = next(c["id"] for c in self.server["channels"] if c["type"] == "voice")
        cases = [
            ("not a member", self.outsider, room, {"text": "hi"}, 403),
            ("blank text", self.ann, room, {"text": "   "}, 400),
            ("text too long", self.ann, room, {"text": "x" * 4001}, 400),
            ("reply to a message of no room here", self.ann, room, {"text": "hi", "reply_to": "nope"}, 400),
            ("a voice channel", self.ann, voice, {"text": "hi"}, 403),
            ("unknown channel", self.ann, "12345", {"text": "hi"}, 404),
        ]
        for name, user, target, body, status in cases:
            with self.subTest(name):
                reply = api(self.node, user, "POST", f"/api/channels/{target}/messages", body)
                self.assertEqual(reply.status, status, reply.body)
                self.assertIsInstance(reply.error, str)
        self.assertEqual(ok(self.page(self.ann, room))["messages"], [], "nothing was stored")
        self.assertEqual(api(self.node, None, "POST", f"/api/channels/{room}/messages", {"text": "x"}).status, 401)

    def test_history_pages_backwards_with_has_more(self):
        room = self.new_room()
        sent = [ok(self.post(self.ann, room, f"m{i}"))["message"]["id"] for i in range(7)]
        newest = ok(self.page(self.bob, room, limit=3))
        self.assertEqual([m["id"] for m in newest["messages"]], sent[4:], "the newest page, oldest first")
        self.assertTrue(newest["has_more"])
        older = ok(self.page(self.bob, room, limit=3, before=sent[4]))
        self.assertEqual([m["id"] for m in older["messages"]], sent[1:4])
        self.assertTrue(older["has_more"])
        oldest = ok(self.page(self.bob, room, limit=3, before=sent[1]))
        self.assertEqual(([m["id"] for m in oldest["messages"]], oldest["has_more"]), ([sent[0]], False))
        everything = ok(self.page(self.bob, room))
        self.assertEqual(([m["id"] for m in everything["messages"]], everything["has_more"]), (sent, False))
        self.assertEqual(self.page(self.outsider, room).status, 403)
        self.assertEqual(self.page(self.bob, room, before="no-such-message").status, 404)

    def test_reactions_one_per_user_with_counts_and_me(self):
        room = self.new_room()
        message = ok(self.post(self.ann, room, "react to me"))["message"]["id"]
        react = lambda user, emoji: api(self.node, user, "POST", f"/api/messages/{message}/reactions",
                                        {"emoji": emoji})
        for user, emoji in ((self.ann, "👍"), (self.bob, "👍"), (self.mod, "🔥")):
            ok(react(user, emoji))
        ok(react(self.mod, "👍"))  # switching: the fire goes, the thumb gains a third user
        self.assertEqual(react(self.outsider, "👍").status, 403)

        def reactions(viewer):
            return ok(self.page(viewer, room))["messages"][0]["reactions"]

        seen_by_bob = reactions(self.bob)
        self.assertEqual(list(seen_by_bob), ["👍"])
        self.assertEqual((seen_by_bob["👍"]["count"], seen_by_bob["👍"]["me"]), (3, True))
        self.assertEqual([u["id"] for u in seen_by_bob["👍"]["users"]], [self.ann.id, self.bob.id, self.mod.id])
        self.assertFalse(reactions(self.owner)["👍"]["me"])

        ok(api(self.node, self.bob, "DELETE", f"/api/messages/{message}/reactions/{quote('👍')}"))
        self.assertEqual((reactions(self.bob)["👍"]["count"], reactions(self.bob)["👍"]["me"]), (2, False))

    def test_pins_by_moderators_listed_newest_first_and_gone_with_the_message(self):
        room = self.new_room()
        ids = [ok(self.post(self.ann, room, f"p{i}"))["message"]["id"] for i in range(3)]
        pin = lambda user, mid, method="POST": api(self.node, user, method, f"/api/channels/{room}/messages/{mid}/pin")
        self.assertEqual(pin(self.ann, ids[0]).status, 403, "a plain member may not pin")
        ok(pin(self.mod, ids[0]))
        ok(pin(self.owner, ids[2]))
        ok(pin(self.owner, ids[1]))
        listed = ok(api(self.node, self.bob, "GET", f"/api/channels/{room}/pinned"))["pinned"]
        self.assertEqual([p["id"] for p in listed], [ids[1], ids[2], ids[0]])
        self.assertEqual({(p["channel_id"], type(p["pinned_at"])) for p in listed}, {(room, int)})
        ok(pin(self.mod, ids[2], "DELETE"))
        ok(api(self.node, self.mod, "DELETE", f"/api/channels/{room}/messages/{ids[1]}/pin"))
        self.assertEqual(api(self.node, self.outsider, "GET", f"/api/channels/{room}/pinned").status, 403)
        listed = ok(api(self.node, self.bob, "GET", f"/api/channels/{room}/pinned"))["pinned"]
        self.assertEqual([p["id"] for p in listed], [ids[0]])

    def test_reads_and_unread_counts_follow_the_read_marks(self):
        room = self.new_room()
        stamps = [ok(self.post(self.ann, room, f"u{i}"))["message"]["timestamp"] for i in range(3)]
        ok(self.post(self.bob, room, "own messages do not count"))

        def unread(user):
            return {e["room_id"]: e["count"] for e in ok(api(self.node, user, "GET", "/api/unread"))["unread"]}

        self.assertEqual(unread(self.bob).get(room), 3)
        self.assertNotIn(room, unread(self.outsider))
        async def read_up_to(frame):
            async with Gateway(self.node, self.bob) as gw:
                await gw.send(frame)
                return await gw.next("MessageRead")

        echo = asyncio.run(read_up_to({"type": "MessageRead", "channel_id": room, "timestamp": stamps[0]}))
        self.assertEqual({k: echo[k] for k in ("channel_id", "user_id", "timestamp")},
                         {"channel_id": room, "user_id": self.bob.id, "timestamp": stamps[0]})
        self.assertEqual(unread(self.bob).get(room), 2)
        self.assertIn({"room_id": room, "timestamp": stamps[0]}, ok(api(self.node, self.bob, "GET", "/api/reads"))["reads"])

        # A sync of several marks only ever raises them: the lower one for this room changes nothing.
        asyncio.run(read_up_to({"type": "SyncReads", "reads": [{"room_id": room, "timestamp": stamps[2]},
                                                               {"room_id": "no-such-room", "timestamp": 5}]}))
        self.assertNotIn(room, unread(self.bob))
        asyncio.run(read_up_to({"type": "SyncReads", "reads": [{"room_id": room, "timestamp": stamps[2] + 1}]}))
        for frame in ({"type": "SyncReads", "reads": [{"room_id": room, "timestamp": stamps[0]}]},
                      {"type": "MessageRead", "channel_id": room, "timestamp": stamps[0]}):
            async def lower(frame=frame):
                async with Gateway(self.node, self.bob) as gw:
                    await gw.send(frame)
            asyncio.run(lower())
        self.assertIn({"room_id": room, "timestamp": stamps[2] + 1},
                      ok(api(self.node, self.bob, "GET", "/api/reads"))["reads"])
        self.assertNotIn(room, unread(self.bob))


class DirectMessagesTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ann, cls.bob, cls.eve = (new_user(cls.node, n) for n in ("Ann", "Bob", "Eve"))
        cls.room = dm_room(cls.ann, cls.bob)

    def test_only_the_two_participants_use_the_room(self):
        sent = ok(api(self.node, self.ann, "POST", f"/api/dms/{self.room}/messages", {"text": "hi Bob"}))["message"]
        self.assertEqual((sent["room_id"], sent["user_id"]), (self.room, self.ann.id))
        history = ok(api(self.node, self.bob, "GET", f"/api/messages?room_id={self.room}"))
        self.assertEqual([m["text"] for m in history["messages"]], ["hi Bob"])
        eve_ann = dm_room(self.eve, self.ann)
        bad_ids = ["dm_" + "_".join(sorted((self.ann.id, self.bob.id), reverse=True)),  # not sorted
                   f"dm_{self.ann.id}", f"dm_{self.ann.id}_{self.ann.id}", "dm_x_y_z"]
        cases = [
            ("outsider reads", "GET", f"/api/messages?room_id={self.room}", None, 403),
            ("outsider sends", "POST", f"/api/dms/{self.room}/messages", {"text": "me too"}, 403),
            ("outsider edits", "PATCH", f"/api/dms/{self.room}/messages/{sent['id']}", {"text": "x"}, 403),
            ("outsider deletes", "DELETE", f"/api/dms/{self.room}/messages/{sent['id']}", None, 403),
            ("outsider reacts", "POST", f"/api/messages/{sent['id']}/reactions", {"emoji": "👍"}, 403),
        ] + [(f"malformed {r}", "POST", f"/api/dms/{r}/messages", {"text": "x"}, 404) for r in bad_ids]
        for name, method, path, body, status in cases:
            with self.subTest(name):
                self.assertEqual(api(self.node, self.eve, method, path, body).status, status)
        self.assertEqual(ok(api(self.node, self.eve, "POST", f"/api/dms/{eve_ann}/messages", {"text": "hi"}))
                         ["message"]["room_id"], eve_ann, "her own room with Ann works")
        self.assertEqual([e["room_id"] for e in ok(api(self.node, self.bob, "GET", "/api/unread"))["unread"]],
                         [self.room])

    def test_only_the_author_edits_or_deletes(self):
        sent = ok(api(self.node, self.ann, "POST", f"/api/dms/{self.room}/messages", {"text": "draft"}))["message"]
        path = f"/api/dms/{self.room}/messages/{sent['id']}"
        self.assertEqual(api(self.node, self.bob, "PATCH", path, {"text": "hijacked"}).status, 403)
        self.assertEqual(api(self.node, self.bob, "DELETE", path).status, 403)
        ok(api(self.node, self.ann, "PATCH", path, {"text": "final"}))
        texts = lambda: {m["id"]: m["text"] for m in
                         ok(api(self.node, self.bob, "GET", f"/api/messages?room_id={self.room}"))["messages"]}
        self.assertEqual(texts()[sent["id"]], "final")
        ok(api(self.node, self.ann, "DELETE", path))
        self.assertNotIn(sent["id"], texts())
        self.assertEqual(api(self.node, self.ann, "DELETE", path).status, 404)


class SearchTest(ServiceTestCase):
    def test_search_sees_only_rooms_the_user_reads_now(self):
        n = self.node
        ann, bob, eve = (new_user(n, name) for name in ("Ann", "Bob", "Eve"))
        shared, private = create_server(n, ann, "Общий"), create_server(n, eve, "Свой")
        join(n, ann, shared, bob)
        for user, room, text in ((ann, shared["text_channel"], "Секретный ПЛАН"),
                                 (eve, private["text_channel"], "секретный план Евы")):
            ok(api(n, user, "POST", f"/api/channels/{room}/messages", {"text": text}))
        ok(api(n, ann, "POST", f"/api/dms/{dm_room(ann, eve)}/messages", {"text": "секретный план в личке"}))

        def found_by(user, query):
            return [r["text"] for r in ok(api(n, user, "GET", "/api/search?q=" + quote(query)))["results"]]

        def found(user, server_id=None):
            path = "/api/search?q=%D1%81%D0%B5%D0%BA%D1%80%D0%B5%D1%82%D0%BD%D1%8B%D0%B9"  # "секретный"
            if server_id:
                path += f"&server_id={server_id}"
            return sorted(r["text"] for r in ok(api(n, user, "GET", path))["results"])

        self.assertEqual(found(bob), ["Секретный ПЛАН"], "case-insensitive, own servers only")
        self.assertEqual(found(eve), ["секретный план Евы", "секретный план в личке"])
        self.assertEqual(found(ann, shared["id"]), ["Секретный ПЛАН"], "limited to the server asked for")
        hit = ok(api(n, bob, "GET", "/api/search?q=%D0%BF%D0%BB%D0%B0%D0%BD"))["results"][0]
        self.assertEqual((hit["channel_name"], hit["server_name"], hit["name"]), ("общий", "Общий", "Ann"))
        in_dm = next(r for r in ok(api(n, eve, "GET", "/api/search?q=" + quote("в личке")))["results"])
        self.assertEqual(set(in_dm), {"id", "room_id", "name", "avatar", "badge", "text", "timestamp"},
                         "a DM result has no server or channel name")
        self.assertEqual(in_dm["room_id"], dm_room(ann, eve))
        for query in ("%", "_", "*"):
            with self.subTest(query=query):
                self.assertEqual(found_by(bob, query), [], "no pattern characters: only the text itself matches")

        ok(api(n, bob, "POST", f"/api/dms/{dm_room(bob, eve)}/messages", {"text": "секретный вопрос Еве"}))
        ok(api(n, bob, "POST", f"/api/servers/{shared['id']}/leave"))
        self.assertEqual(found(bob), ["секретный вопрос Еве"], "a server left is not searched any more")
        self.assertEqual(api(n, bob, "GET", f"/api/search?q=x&server_id={shared['id']}").status, 403)


if __name__ == "__main__":
    unittest.main()
