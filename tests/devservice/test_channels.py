"""Channels: settings, renaming, deleting, who may do it, what members hear of it, and the log it leaves."""

import asyncio
import sqlite3
import unittest
from contextlib import closing

from .realtime import Gateway, api, barrier_by, create_server, join, new_user, ok, rest, set_role
from .support import ServiceTestCase


class ChannelsTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        n = cls.node
        cls.owner, cls.mod, cls.ann, cls.out = (new_user(n, name) for name in ("Owner", "Mod", "Ann", "Out"))
        cls.server = create_server(n, cls.owner)
        join(n, cls.owner, cls.server, cls.mod, cls.ann)
        set_role(cls.db, cls.server, cls.mod, "moderator")

    def add(self, user, name="room", kind="text", **extra):
        return api(self.node, user, "POST", f"/api/servers/{self.server['id']}/channels",
                   {"name": name, "type": kind, **extra})

    def listed(self, user, channel_id):
        server = ok(api(self.node, user, "GET", f"/api/servers/{self.server['id']}"))["server"]
        return next((c for c in server["channels"] if c["id"] == channel_id), None)

    def log(self, user):
        return ok(api(self.node, user, "GET", f"/api/servers/{self.server['id']}/log"))["log"]

    def test_settings_keep_the_name_when_it_is_sent_empty_and_answer_the_channel(self):
        channel = ok(self.add(self.owner, "форум", "forum", description="обо всём",
                              create_posts_role="moderator"))["channel"]
        self.assertEqual((channel["description"], channel["create_posts_role"]), ("обо всём", "moderator"))
        path = f"/api/channels/{channel['id']}"
        changed = ok(api(self.node, self.owner, "PATCH", path, {
            "name": "", "write_role": "moderator", "speak_role": "owner", "allowed_roles": "",
            "description": "только по делу", "create_posts_role": "member"}))["channel"]
        self.assertEqual({k: changed[k] for k in ("name", "write_role", "speak_role", "description",
                                                   "create_posts_role", "slowmode")},
                         {"name": "форум", "write_role": "moderator", "speak_role": "owner",
                          "description": "только по делу", "create_posts_role": "member", "slowmode": 0})
        self.assertEqual(ok(api(self.node, self.owner, "PATCH", path, {"slowmode": 30}))["channel"]["slowmode"], 30)
        renamed = ok(api(self.node, self.mod, "PATCH", path, {"name": "  Большой Форум  "}))["channel"]
        self.assertEqual((renamed["name"], renamed["slowmode"], renamed["write_role"]),
                         ("Большой Форум", 30, "moderator"), "a rename keeps capitals, spaces inside and the rest")
        self.assertEqual(self.listed(self.ann, channel["id"]), renamed)

    def test_refused_channel_changes_leave_the_channel_as_it_was(self):
        channel = ok(self.add(self.owner, "заметки"))["channel"]
        path = f"/api/channels/{channel['id']}"
        cases = [
            ("a member renames", self.ann, "PATCH", path, {"name": "взлом"}, 403),
            ("an outsider renames", self.out, "PATCH", path, {"name": "взлом"}, 403),
            ("a member deletes", self.ann, "DELETE", path, None, 403),
            ("an outsider deletes", self.out, "DELETE", path, None, 403),
            ("a member adds a channel", self.ann, "POST", f"/api/servers/{self.server['id']}/channels",
             {"name": "x", "type": "text"}, 403),
            ("an unknown channel", self.owner, "PATCH", "/api/channels/404", {"name": "x"}, 404),
            ("an unknown base role", self.owner, "PATCH", path, {"write_role": "admin"}, 400),
            ("a role of no server", self.owner, "PATCH", path, {"write_role": "role:404"}, 400),
            ("a role requirement that is no text", self.owner, "PATCH", path, {"speak_role": 2}, 400),
            ("visibility for an unknown role", self.owner, "PATCH", path, {"allowed_roles": "404"}, 400),
            ("negative slow mode", self.owner, "PATCH", path, {"slowmode": -1}, 400),
            ("slow mode as text", self.owner, "PATCH", path, {"slowmode": "30"}, 400),
            ("slow mode as a boolean", self.owner, "PATCH", path, {"slowmode": True}, 400),
            ("slow mode over six hours", self.owner, "PATCH", path, {"slowmode": 6 * 3600 + 1}, 400),
            ("an over-long name", self.owner, "PATCH", path, {"name": "x" * 101}, 400),
            ("an over-long description", self.owner, "PATCH", path, {"description": "x" * 201}, 400),
            ("a name that is no text", self.owner, "PATCH", path, {"name": 7}, 400),
            ("posts role of no server on a new channel", self.owner, "POST",
             f"/api/servers/{self.server['id']}/channels", {"name": "f", "type": "forum",
                                                            "create_posts_role": "role:404"}, 400),
        ]
        for name, user, method, target, body, status in cases:
            with self.subTest(name):
                reply = api(self.node, user, method, target, body)
                self.assertEqual(reply.status, status, reply.body)
                self.assertIsInstance(reply.error, str)
        self.assertEqual(self.listed(self.owner, channel["id"]), channel)
        self.assertNotIn("f", [c["name"] for c in ok(api(self.node, self.owner, "GET",
                                                          f"/api/servers/{self.server['id']}"))["server"]["channels"]])

    def test_deleting_a_channel_takes_its_messages_and_tells_members_only(self):
        n = self.node
        channel = ok(self.add(self.mod, "временный"))["channel"]
        ok(api(n, self.ann, "POST", f"/api/channels/{channel['id']}/messages", {"text": "исчезну"}))

        async def run():
            async with Gateway(n, self.ann) as ann, Gateway(n, self.out) as out:
                deleted = await rest(n, self.mod, "DELETE", f"/api/channels/{channel['id']}")
                changed = await ann.next("ServersChanged", where=lambda f: f.get("server_id") == self.server["id"])
                return deleted, changed, await out.events_until(barrier_by(n, self.out))

        deleted, changed, out_frames = asyncio.run(run())
        self.assertEqual(deleted.status, 200, deleted)
        self.assertEqual(changed["type"], "ServersChanged")
        self.assertEqual([f for f in out_frames if f.get("server_id") == self.server["id"]], [])
        self.assertIsNone(self.listed(self.ann, channel["id"]))
        self.assertEqual(api(n, self.ann, "GET", f"/api/messages?room_id={channel['id']}").status, 404)
        with closing(sqlite3.connect(self.db)) as db:
            left = db.execute("SELECT COUNT(*) FROM messages WHERE room_id = ?", (channel["id"],)).fetchone()[0]
        self.assertEqual(left, 0, "the messages went with the channel")

    def test_the_log_records_channel_and_server_changes_for_those_who_moderate(self):
        n = self.node
        server = create_server(n, self.owner, "Журнальный")
        join(n, self.owner, server, self.mod, self.ann)
        set_role(self.db, server, self.mod, "moderator")
        sid = server["id"]
        channel = ok(api(n, self.mod, "POST", f"/api/servers/{sid}/channels", {"name": "новости", "type": "text"}))
        cid = channel["channel"]["id"]
        ok(api(n, self.owner, "PATCH", f"/api/channels/{cid}", {"name": "анонсы"}))
        ok(api(n, self.owner, "PATCH", f"/api/channels/{cid}", {"slowmode": 600}))
        ok(api(n, self.owner, "PATCH", f"/api/channels/{cid}", {"name": "", "write_role": "moderator"}))
        ok(api(n, self.owner, "PATCH", f"/api/servers/{sid}", {"name": "Журнальный 2"}))
        ok(api(n, self.owner, "PATCH", f"/api/servers/{sid}", {"name": "Журнальный 2", "description": "тихо"}))
        ok(api(n, self.mod, "DELETE", f"/api/channels/{cid}"))

        log = ok(api(n, self.owner, "GET", f"/api/servers/{sid}/log"))["log"]
        self.assertEqual([(e["action"], e["actor_name"], e["target_name"], e["detail"]) for e in log], [
            ("channel_delete", "Mod", "анонсы", ""),
            ("server_rename", "Owner", "Журнальный 2", ""),
            ("channel_slowmode", "Owner", "анонсы", "10 мин."),
            ("channel_rename", "Owner", "анонсы", ""),
            ("channel_create", "Mod", "новости", ""),
        ], "newest first; a change of neither name nor slow mode leaves no entry")
        self.assertTrue(all(isinstance(e["id"], str) and e["created_at"] > 0 for e in log))
        self.assertEqual(ok(api(n, self.mod, "GET", f"/api/servers/{sid}/log"))["log"], log)
        for name, user, status in (("member", self.ann, 403), ("outsider", self.out, 403)):
            with self.subTest(name):
                self.assertEqual(api(n, user, "GET", f"/api/servers/{sid}/log").status, status)
        self.assertEqual(api(n, self.owner, "GET", "/api/servers/404/log").status, 404)


if __name__ == "__main__":
    unittest.main()
