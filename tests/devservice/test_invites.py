"""A friend's invitation to a server (inbox, accept, decline, who may send it to whom) and invite links
that count their uses."""

import asyncio
import unittest

from .realtime import Gateway, api, barrier_by, befriend, create_server, join, new_user, ok, rest, set_role
from .support import ServiceTestCase


def inbox(node, user):
    return ok(api(node, user, "GET", "/api/server-invites"))["invites"]


class FriendInvitationTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        n = cls.node
        cls.owner, cls.ann, cls.bob, cls.eve = (new_user(n, name) for name in ("Owner", "Ann", "Bob", "Eve"))
        cls.server = create_server(n, cls.owner, "Клуб")
        join(n, cls.owner, cls.server, cls.ann)
        befriend(n, cls.owner, cls.bob)
        befriend(n, cls.owner, cls.ann)
        befriend(n, cls.ann, cls.eve)

    def invite(self, inviter, invitee, server=None, **extra):
        record = server if server is not None else {"id": self.server["id"]}
        return api(self.node, inviter, "POST", "/api/servers/invite", {"to_id": invitee.id, "server": record, **extra})

    def test_an_invitation_reaches_the_friend_live_and_accepting_joins_and_tells_the_inviter(self):
        n = self.node
        carl = new_user(n, "Carl")
        befriend(n, self.owner, carl)
        # The client sends its whole record of the server; a forged name, icon or owner must not travel on.
        forged = {**self.server, "name": "Подделка", "icon": "https://evil.example.test/x.png", "ownerId": carl.id,
                  "channels": []}

        async def run():
            async with Gateway(n, carl) as carl_gw, Gateway(n, self.owner) as owner_gw, \
                    Gateway(n, self.ann) as ann_gw, Gateway(n, self.eve) as eve_gw:
                self.assertEqual((await rest(n, self.owner, "POST", "/api/servers/invite",
                                             {"to_id": carl.id, "server": forged})).status, 200)
                notice = await carl_gw.next("ServerInvite")
                listed = await asyncio.to_thread(inbox, n, carl)
                accepted = await rest(n, carl, "POST", f"/api/server-invites/{listed[0]['id']}/accept")
                answer = await owner_gw.next("ServerInviteAccepted")
                joined = await ann_gw.next("ServersChanged")
                eve_done = barrier_by(n, self.eve)
                return notice, listed, accepted, answer, joined, await eve_gw.events_until(eve_done)

        notice, listed, accepted, answer, joined, eve_frames = asyncio.run(run())
        self.assertEqual((notice["from_name"], notice["from_id"]), ("Owner", self.owner.id))
        self.assertEqual((notice["server"]["id"], notice["server"]["name"], notice["server"]["icon"],
                          notice["server"]["ownerId"]), (self.server["id"], "Клуб", "", self.owner.id))
        self.assertNotIn("channels", notice["server"], "a non-member learns no channels")
        self.assertEqual([(i["id"], i["from_name"], i["server"]["name"]) for i in listed],
                         [(notice["id"], "Owner", "Клуб")])
        self.assertEqual(accepted.status, 200, accepted)
        self.assertEqual((accepted.body["server"]["id"], accepted.body["server"]["myRole"]),
                         (self.server["id"], "member"))
        self.assertEqual([c["id"] for c in accepted.body["server"]["channels"]],
                         [c["id"] for c in self.server["channels"]])
        self.assertEqual(answer["to_name"], "Carl")
        self.assertEqual(joined["server_id"], self.server["id"])
        self.assertEqual([f for f in eve_frames if f["type"].startswith("ServerInvite")
                          or f.get("server_id") == self.server["id"]], [], "Eve is neither invited nor a member")
        self.assertEqual(inbox(n, carl), [])
        members = ok(api(n, self.owner, "GET", f"/api/servers/{self.server['id']}/members"))["members"]
        self.assertEqual([m["joinMethod"] for m in members if m["id"] == carl.id], ["invite"])

    def test_declining_tells_the_inviter_and_the_invitation_is_gone(self):
        n = self.node
        dan = new_user(n, "Dan")
        befriend(n, self.owner, dan)
        ok(self.invite(self.owner, dan))
        invitation = inbox(n, dan)[0]

        async def run():
            async with Gateway(n, self.owner) as owner_gw:
                self.assertEqual((await rest(n, dan, "POST", f"/api/server-invites/{invitation['id']}/decline")).status,
                                 200)
                return await owner_gw.next("ServerInviteDeclined")

        self.assertEqual(asyncio.run(run())["to_name"], "Dan")
        self.assertEqual(inbox(n, dan), [])
        self.assertEqual(api(n, dan, "POST", f"/api/server-invites/{invitation['id']}/accept").status, 404)
        self.assertNotIn(self.server["id"], [s["id"] for s in ok(api(n, dan, "GET", "/api/servers"))["servers"]])

    def test_a_repeated_invitation_replaces_the_waiting_one(self):
        n = self.node
        fay = new_user(n, "Fay")
        befriend(n, self.owner, fay)
        befriend(n, self.ann, fay)
        ok(self.invite(self.owner, fay))
        ok(self.invite(self.ann, fay))
        self.assertEqual([(i["from_name"], i["server"]["id"]) for i in inbox(n, fay)], [("Ann", self.server["id"])])

    def test_refused_invitations(self):
        n = self.node
        sid = self.server["id"]
        eves_server = create_server(n, self.eve, "Евин")
        cases = [
            ("the inviter is not a member", self.eve, {"to_id": self.ann.id, "server": {"id": sid}}, 403),
            ("the invitee is no friend", self.owner, {"to_id": self.eve.id, "server": {"id": sid}}, 403),
            ("the invitee is a member already", self.owner, {"to_id": self.ann.id, "server": {"id": sid}}, 409),
            ("oneself", self.owner, {"to_id": self.owner.id, "server": {"id": sid}}, 400),
            ("an unknown user", self.owner, {"to_id": "404", "server": {"id": sid}}, 404),
            ("an unknown server", self.owner, {"to_id": self.bob.id, "server": {"id": "404"}}, 404),
            ("a server of someone else, named by a friend", self.owner,
             {"to_id": self.bob.id, "server": {"id": eves_server["id"]}}, 403),
            ("no invitee", self.owner, {"server": {"id": sid}}, 400),
            ("an invitee that is no text", self.owner, {"to_id": 5, "server": {"id": sid}}, 400),
            ("no server", self.owner, {"to_id": self.bob.id}, 400),
            ("a server that is no object", self.owner, {"to_id": self.bob.id, "server": sid}, 400),
            ("a server without an id", self.owner, {"to_id": self.bob.id, "server": {"name": "Клуб"}}, 400),
            ("an over-long id", self.owner, {"to_id": "1" * 65, "server": {"id": sid}}, 400),
        ]
        for name, user, body, status in cases:
            with self.subTest(name):
                reply = api(n, user, "POST", "/api/servers/invite", body)
                self.assertEqual(reply.status, status, reply.body)
                self.assertIsInstance(reply.error, str)
        self.assertEqual(inbox(n, self.eve), [])
        self.assertEqual(api(n, None, "GET", "/api/server-invites").status, 401)

    def test_only_the_invitee_answers_and_an_invitation_lapses_when_the_inviter_leaves(self):
        n = self.node
        gus, hal = new_user(n, "Gus"), new_user(n, "Hal")
        befriend(n, self.ann, gus)
        befriend(n, self.owner, hal)
        ok(self.invite(self.ann, gus))
        ok(self.invite(self.owner, hal))
        gus_invite, hal_invite = inbox(n, gus)[0], inbox(n, hal)[0]
        for action in ("accept", "decline"):
            with self.subTest(action):
                self.assertEqual(api(n, gus, "POST", f"/api/server-invites/{hal_invite['id']}/{action}").status, 404)
                self.assertEqual(api(n, gus, "POST", f"/api/server-invites/404/{action}").status, 404)
        self.assertEqual(len(inbox(n, hal)), 1, "somebody else's answer changed nothing")

        leaver_server = create_server(n, self.owner, "Уходящий")
        join(n, self.owner, leaver_server, self.ann)
        ok(api(n, self.ann, "POST", "/api/servers/invite", {"to_id": gus.id, "server": {"id": leaver_server["id"]}}))
        lapsing = next(i for i in inbox(n, gus) if i["server"]["id"] == leaver_server["id"])
        ok(api(n, self.ann, "POST", f"/api/servers/{leaver_server['id']}/leave"))
        self.assertEqual([i["id"] for i in inbox(n, gus)], [gus_invite["id"]])
        refused = api(n, gus, "POST", f"/api/server-invites/{lapsing['id']}/accept")
        self.assertEqual((refused.status, refused.error), (404, "Приглашение больше не действует"))
        self.assertEqual(api(n, gus, "GET", f"/api/servers/{leaver_server['id']}").status, 403)


class InviteLinkTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        n = cls.node
        cls.owner, cls.mod, cls.ann, cls.out = (new_user(n, name) for name in ("Owner", "Mod", "Ann", "Out"))
        cls.server = create_server(n, cls.owner)
        join(n, cls.owner, cls.server, cls.mod, cls.ann)
        set_role(cls.db, cls.server, cls.mod, "moderator")

    def link(self, user, max_uses):
        return api(self.node, user, "POST", f"/api/servers/{self.server['id']}/invite-link", {"maxUses": max_uses})

    def test_who_creates_links(self):
        for name, user, status in (("owner", self.owner, 200), ("moderator", self.mod, 200),
                                   ("member", self.ann, 403), ("outsider", self.out, 403)):
            with self.subTest(name):
                reply = self.link(user, 10)
                self.assertEqual(reply.status, status, reply.body)
                if status == 200:
                    self.assertEqual(reply.body["maxUses"], 10)
                    self.assertIn("/invite/", reply.body["link"])

    def test_a_link_counts_uses_of_newcomers_only_and_refuses_once_used_up(self):
        n = self.node
        url = ok(self.link(self.owner, 1))["link"]
        # A member following the link again is let through without spending the one use.
        self.assertEqual(ok(api(n, self.ann, "POST", "/api/join-link", {"code": url}))["server"]["id"], self.server["id"])
        first, second = new_user(n, "First"), new_user(n, "Second")
        ok(api(n, first, "POST", "/api/join-link", {"code": url}))
        refused = api(n, second, "POST", "/api/join-link", {"code": url})
        self.assertEqual((refused.status, refused.error), (404, "Приглашение недействительно или устарело"))
        self.assertNotIn(self.server["id"], [s["id"] for s in ok(api(n, second, "GET", "/api/servers"))["servers"]])
        self.assertEqual(api(n, second, "GET", f"/api/servers/{self.server['id']}").status, 403)

        ten = ok(self.link(self.owner, 10))["link"]
        users = [new_user(n, f"Many{i}") for i in range(3)]
        for user in users:
            ok(api(n, user, "POST", "/api/join-link", {"code": ten}))
        members = {m["id"] for m in ok(api(n, self.owner, "GET", f"/api/servers/{self.server['id']}/members"))["members"]}
        self.assertTrue({u.id for u in users} <= members)
        self.assertEqual(ok(api(n, self.owner, "GET", f"/api/servers/{self.server['id']}/invite-link"))["link"],
                         {"url": ten, "maxUses": 10}, "seven uses left: still the current link")


if __name__ == "__main__":
    unittest.main()
