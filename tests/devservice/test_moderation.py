"""Moderation against the service itself: kick, ban, unban, time-out and voice moves, who may do each to
whom, what the member affected and the others hear, and what the member can do afterwards."""

import asyncio
import itertools
import sqlite3
import time
import unittest
from contextlib import closing

from .realtime import (Gateway, api, barrier_by, befriend, create_server, give_roles, join, make_role, new_user, ok,
                       rest, set_role)
from .support import ServiceTestCase


def strip(frame):
    return {k: v for k, v in frame.items() if k != "ev_id"}


def member_ids(node, viewer, server):
    return {m["id"] for m in ok(api(node, viewer, "GET", f"/api/servers/{server['id']}/members"))["members"]}


class ModerationTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        n = cls.node
        cls.owner, cls.mod, cls.mod2, cls.kicker, cls.vip, cls.out = (
            new_user(n, name) for name in ("Owner", "Mod", "Mod2", "Kicker", "Vip", "Out"))
        cls.serial = itertools.count(1)

    def people(self, *names):
        """Users of this test alone: each test of the class adds its own to the one service."""
        return [new_user(self.node, f"{name}{next(self.serial)}") for name in names]

    def new_server(self, *members, name="Модерируемый"):
        """A server with two moderators, a member whose role carries every member right (Kicker), one whose
        role stands above it (Vip), and the given members."""
        server = create_server(self.node, self.owner, name)
        join(self.node, self.owner, server, self.mod, self.mod2, self.kicker, self.vip, *members)
        for moderator in (self.mod, self.mod2):
            set_role(self.db, server, moderator, "moderator")
        high = make_role(self.node, self.owner, server, "Высокая")
        rights = make_role(self.node, self.owner, server, "Строгие", "kickMembers", "banMembers", "timeoutMembers",
                           "moveMembers")
        give_roles(self.node, self.owner, server, self.vip, high)
        give_roles(self.node, self.owner, server, self.kicker, rights)
        return server

    def act(self, user, server, target, action, body=None):
        return api(self.node, user, "POST", f"/api/servers/{server['id']}/members/{target.id}/{action}", body)

    def test_a_kicked_member_is_told_loses_the_server_at_once_and_hears_nothing_more_of_it(self):
        n = self.node
        ann, bob = self.people("Ann", "Bob")
        server = self.new_server(ann, bob)
        room = server["text_channel"]

        async def run():
            async with Gateway(n, ann) as ann_gw, Gateway(n, bob) as bob_gw:
                kicked = await rest(n, self.kicker, "POST", f"/api/servers/{server['id']}/members/{ann.id}/kick")
                notice = await ann_gw.next("ServerKicked")
                others = await bob_gw.next("ServersChanged", where=lambda f: f.get("server_id") == server["id"])
                await rest(n, bob, "POST", f"/api/channels/{room}/messages", {"text": "после"})
                await ann_gw.send({"type": "ChatMessage", "channel_id": room, "text": "я ещё тут?"})
                denied = await ann_gw.next("ChatDenied")
                frames = await ann_gw.events_until(barrier_by(n, ann))
                return kicked, notice, others, denied, frames

        kicked, notice, others, denied, frames = asyncio.run(run())
        self.assertEqual(kicked.status, 200, kicked)
        self.assertEqual(strip(notice), {"type": "ServerKicked", "server_id": server["id"],
                                         "server_name": "Модерируемый"})
        self.assertEqual(others["type"], "ServersChanged")
        self.assertTrue(denied["message"])
        self.assertEqual([f for f in frames if f.get("channel_id") == room or f.get("server_id") == server["id"]], [],
                         "nothing of the server after the kick")
        for path in (f"/api/servers/{server['id']}", f"/api/messages?room_id={room}",
                     f"/api/servers/{server['id']}/members"):
            with self.subTest(path):
                self.assertEqual(api(n, ann, "GET", path).status, 403)
        self.assertNotIn(ann.id, member_ids(n, self.owner, server))
        log = ok(api(n, self.owner, "GET", f"/api/servers/{server['id']}/log"))["log"]
        self.assertEqual((log[0]["action"], log[0]["actor_name"], log[0]["target_name"]), ("kick", "Kicker", ann.nickname))

    def test_who_may_act_on_whom(self):
        n = self.node
        ann, bob = self.people("Ann", "Bob")
        server = self.new_server(ann, bob)
        refused = [
            ("a member without the right", bob, ann, 403),
            ("an outsider", self.out, ann, 403),
            ("anyone on the owner", self.mod, self.owner, 403),
            ("a role holder on a moderator", self.kicker, self.mod, 403),
            ("a moderator on another moderator", self.mod, self.mod2, 403),
            ("a role holder on a higher role", self.kicker, self.vip, 403),
            ("oneself", self.kicker, self.kicker, 403),
            ("a non-member", self.mod, self.out, 404),
        ]
        for action, body in (("kick", None), ("ban", {"hours": 1}), ("timeout", {"minutes": 10}),
                             ("untimeout", None)):
            for name, user, target, status in refused:
                if action == "ban" and target is self.out:
                    continue  # a ban also keeps out those who are not members; see the ban test
                with self.subTest(name, action=action):
                    reply = self.act(user, server, target, action, body)
                    self.assertEqual(reply.status, status, reply.body)
                    self.assertIsInstance(reply.error, str)
        self.assertEqual(self.act(self.mod, {"id": "404"}, ann, "kick").status, 404)
        self.assertTrue({ann.id, bob.id, self.mod.id, self.mod2.id, self.vip.id, self.kicker.id} <=
                        member_ids(n, self.owner, server), "nobody was removed by a refused request")
        self.assertEqual(ok(api(n, self.owner, "GET", f"/api/servers/{server['id']}/bans"))["bans"], [])

        allowed = [("a moderator on a member", self.mod, ann), ("the owner on a moderator", self.owner, self.mod2),
                   ("a role holder on a member without roles", self.kicker, bob)]
        for name, user, target in allowed:
            with self.subTest(name):
                self.assertEqual(self.act(user, server, target, "kick").status, 200)
                self.assertNotIn(target.id, member_ids(n, self.owner, server))

    def test_a_ban_keeps_the_user_out_by_every_road_until_it_is_lifted(self):
        n = self.node
        ann, bob = self.people("Ann", "Bob")
        befriend(n, self.owner, ann)
        server = self.new_server(ann)
        sid = server["id"]
        ok(api(n, self.owner, "PATCH", f"/api/servers/{sid}", {"name": "Модерируемый", "is_public": True}))
        link = ok(api(n, self.owner, "POST", f"/api/servers/{sid}/invite-link", {"maxUses": 0}))["link"]

        async def run():
            async with Gateway(n, ann) as ann_gw:
                banned = await rest(n, self.kicker, "POST", f"/api/servers/{sid}/members/{ann.id}/ban",
                                    {"hours": 24, "reason": "  спам  "})
                return banned, await ann_gw.next("ServerBanned")

        before = int(time.time() * 1000)
        banned, notice = asyncio.run(run())
        self.assertEqual(banned.status, 200, banned)
        self.assertEqual((notice["server_id"], notice["server_name"]), (sid, "Модерируемый"))
        self.assertAlmostEqual(notice["expires_at"], before + 24 * 3600 * 1000, delta=60_000)
        # Bob never was a member: a ban for ever keeps him from coming at all.
        ok(self.act(self.owner, server, bob, "ban", {}))
        bans = ok(api(n, self.mod, "GET", f"/api/servers/{sid}/bans"))["bans"]
        self.assertEqual({b["user_id"]: (b["nickname"], b["reason"], b["expires_at"]) for b in bans},
                         {ann.id: (ann.nickname, "спам", notice["expires_at"]), bob.id: (bob.nickname, "", 0)})

        invited = api(n, self.owner, "POST", "/api/servers/invite", {"to_id": ann.id, "server": {"id": sid}})
        roads = [("invite link", "POST", "/api/join-link", {"code": link}),
                 ("public join", "POST", f"/api/servers/{sid}/join", None)]
        for user in (ann, bob):
            for name, method, path, body in roads:
                with self.subTest(name, user=user.nickname):
                    reply = api(n, user, method, path, body)
                    self.assertEqual((reply.status, reply.error), (403, "Вы забанены на этом сервере"))
        self.assertEqual(invited.status, 403, "a banned user is not invited either")
        self.assertNotIn(ann.id, member_ids(n, self.owner, server))

        refused = [
            ("bans read by a member without the right", 403, lambda: api(n, self.vip, "GET", f"/api/servers/{sid}/bans")),
            ("unban by a member without the right", 403, lambda: self.act(self.vip, server, ann, "unban")),
            ("unban of someone not banned", 404, lambda: self.act(self.owner, server, self.vip, "unban")),
            ("negative hours", 400, lambda: self.act(self.owner, server, self.vip, "ban", {"hours": -1})),
            ("hours as text", 400, lambda: self.act(self.owner, server, self.vip, "ban", {"hours": "24"})),
            ("hours beyond ten years", 400,
             lambda: self.act(self.owner, server, self.vip, "ban", {"hours": 10 * 365 * 24 + 1})),
            ("a reason too long", 400,
             lambda: self.act(self.owner, server, self.vip, "ban", {"hours": 1, "reason": "x" * 201})),
            ("a ban of nobody", 404, lambda: api(n, self.owner, "POST", f"/api/servers/{sid}/members/404/ban", {})),
        ]
        for name, status, attempt in refused:
            with self.subTest(name):
                reply = attempt()
                self.assertEqual(reply.status, status, reply.body)
        self.assertIn(self.vip.id, member_ids(n, self.owner, server))

        ok(self.act(self.kicker, server, ann, "unban"))
        self.assertEqual([b["user_id"] for b in ok(api(n, self.owner, "GET", f"/api/servers/{sid}/bans"))["bans"]],
                         [bob.id])
        self.assertEqual(ok(api(n, ann, "POST", "/api/join-link", {"code": link}))["server"]["id"], sid)
        log = ok(api(n, self.owner, "GET", f"/api/servers/{sid}/log"))["log"]
        self.assertEqual([(e["action"], e["target_name"], e["detail"]) for e in log if e["action"] in ("ban", "unban")],
                         [("unban", ann.nickname, ""), ("ban", bob.nickname, "навсегда"),
                          ("ban", ann.nickname, "на 24 ч.")])

    def test_an_expired_ban_lets_the_user_back(self):
        n = self.node
        ann, = self.people("Ann")
        server = self.new_server()
        link = ok(api(n, self.owner, "POST", f"/api/servers/{server['id']}/invite-link", {"maxUses": 0}))["link"]
        ok(self.act(self.owner, server, ann, "ban", {"hours": 1}))
        self.assertEqual(api(n, ann, "POST", "/api/join-link", {"code": link}).status, 403)
        with closing(sqlite3.connect(self.db)) as db, db:
            db.execute("UPDATE server_bans SET expires_at = ? WHERE user_id = ?", (int(time.time() * 1000) - 1, ann.id))
        self.assertEqual(ok(api(n, self.owner, "GET", f"/api/servers/{server['id']}/bans"))["bans"], [])
        self.assertEqual(api(n, ann, "POST", "/api/join-link", {"code": link}).status, 200)

    def test_a_timed_out_member_cannot_write_by_any_road_until_the_time_out_is_lifted(self):
        n = self.node
        ann, bob = self.people("Ann", "Bob")
        server = self.new_server(ann, bob)
        sid, room = server["id"], server["text_channel"]
        earlier = ok(api(n, bob, "POST", f"/api/channels/{room}/messages", {"text": "до тайм-аута"}))["message"]

        async def run():
            async with Gateway(n, ann) as ann_gw, Gateway(n, bob) as bob_gw:
                timed = await rest(n, self.mod, "POST", f"/api/servers/{sid}/members/{ann.id}/timeout", {"minutes": 10})
                notice = await ann_gw.next("ServerTimedOut")
                await ann_gw.send({"type": "ChatMessage", "channel_id": room, "text": "всё равно напишу"})
                denied = await ann_gw.next("ChatDenied", "ChatMessage")
                return timed, notice, denied, await bob_gw.events_until(barrier_by(n, bob))

        before = int(time.time() * 1000)
        timed, notice, denied, bob_frames = asyncio.run(run())
        self.assertEqual([f["type"] for f in bob_frames if f["type"] in ("ServerTimedOut", "ChatMessage")], [],
                         "the time-out is told to the member alone, and nothing was written")
        self.assertIn(sid, [f.get("server_id") for f in bob_frames if f["type"] == "ServersChanged"],
                      "the others' member lists follow")
        self.assertEqual(timed.status, 200, timed)
        self.assertEqual((notice["server_id"], notice["server_name"]), (sid, "Модерируемый"))
        self.assertAlmostEqual(notice["until"], before + 10 * 60_000, delta=60_000)
        self.assertEqual((denied["type"], denied["message"]),
                         ("ChatDenied", "Вы в тайм-ауте на этом сервере и пока не можете писать"))
        shown = next(m for m in ok(api(n, bob, "GET", f"/api/servers/{sid}/members"))["members"] if m["id"] == ann.id)
        self.assertEqual(shown["timeoutUntil"], notice["until"])
        for name, method, path, body in (
                ("a message", "POST", f"/api/channels/{room}/messages", {"text": "через REST"}),
                ("a reaction", "POST", f"/api/messages/{earlier['id']}/reactions", {"emoji": "👍"})):
            with self.subTest(name):
                self.assertEqual(api(n, ann, method, path, body).status, 403)
        self.assertEqual(api(n, ann, "GET", f"/api/messages?room_id={room}").status, 200, "reading goes on")
        for name, body in (("zero", {"minutes": 0}), ("over 28 days", {"minutes": 40321}),
                           ("text", {"minutes": "10"}), ("none", {})):
            with self.subTest(name):
                self.assertEqual(self.act(self.mod, server, bob, "timeout", body).status, 400)

        ok(self.act(self.kicker, server, ann, "untimeout"))
        self.assertEqual(ok(api(n, ann, "POST", f"/api/channels/{room}/messages", {"text": "снова"}))["message"]["text"],
                         "снова")
        shown = next(m for m in ok(api(n, bob, "GET", f"/api/servers/{sid}/members"))["members"] if m["id"] == ann.id)
        self.assertEqual(shown["timeoutUntil"], 0)
        log = ok(api(n, self.owner, "GET", f"/api/servers/{sid}/log"))["log"]
        self.assertEqual([(e["action"], e["actor_name"], e["detail"]) for e in log[:2]],
                         [("untimeout", "Kicker", ""), ("timeout", "Mod", "10 мин.")])

    def test_a_moved_member_alone_is_told_where_to_go(self):
        n = self.node
        ann, bob = self.people("Ann", "Bob")
        server = self.new_server(ann, bob)
        sid = server["id"]
        voice = next(c["id"] for c in server["channels"] if c["type"] == "voice")
        other = create_server(n, self.out, "Другой")
        other_voice = next(c["id"] for c in other["channels"] if c["type"] == "voice")
        path = f"/api/servers/{sid}/voice/move"

        async def run():
            async with Gateway(n, ann) as ann_gw, Gateway(n, bob) as bob_gw:
                moved = await rest(n, self.kicker, "POST", path, {"user_id": ann.id, "channel_id": voice})
                to_room = await ann_gw.next("VoiceMove")
                await rest(n, self.owner, "POST", path, {"user_id": ann.id, "channel_id": None})
                off = await ann_gw.next("VoiceMove")
                return moved, to_room, off, await bob_gw.events_until(barrier_by(n, bob))

        moved, to_room, off, bob_frames = asyncio.run(run())
        self.assertEqual(moved.status, 200, moved)
        self.assertEqual(strip(to_room), {"type": "VoiceMove", "server_id": sid, "room_id": voice, "by": "Kicker"})
        self.assertEqual(strip(off), {"type": "VoiceMove", "server_id": sid, "by": "Owner"})
        self.assertEqual([f for f in bob_frames if f["type"] == "VoiceMove"], [])
        cases = [
            ("a member without the right", bob, {"user_id": ann.id, "channel_id": voice}, 403),
            ("the owner moved", self.mod, {"user_id": self.owner.id, "channel_id": voice}, 403),
            ("into a text channel", self.mod, {"user_id": ann.id, "channel_id": server["text_channel"]}, 400),
            ("into another server's channel", self.mod, {"user_id": ann.id, "channel_id": other_voice}, 404),
            ("into an unknown channel", self.mod, {"user_id": ann.id, "channel_id": "404"}, 404),
            ("a non-member", self.mod, {"user_id": self.out.id, "channel_id": voice}, 404),
            ("nobody named", self.mod, {"channel_id": voice}, 400),
            ("a channel that is no text", self.mod, {"user_id": ann.id, "channel_id": 5}, 400),
            ("by an outsider", self.out, {"user_id": ann.id, "channel_id": voice}, 403),
        ]
        for name, user, body, status in cases:
            with self.subTest(name):
                self.assertEqual(api(n, user, "POST", path, body).status, status)


if __name__ == "__main__":
    unittest.main()
