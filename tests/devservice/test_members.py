"""The member list of a server."""

from .realtime import api, create_server, join, new_user, ok, set_role
from .support import ServiceTestCase


class MembersTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.owner, cls.mod, cls.ann, cls.out = (new_user(cls.node, n) for n in ("Zed", "Mod", "Ann", "Out"))

    def test_members_ordered_by_rank_then_name_and_only_for_members(self):
        server = create_server(self.node, self.owner)
        join(self.node, self.owner, server, self.ann, self.mod)
        set_role(self.db, server, self.mod, "moderator")
        members = ok(api(self.node, self.ann, "GET", f"/api/servers/{server['id']}/members"))["members"]
        self.assertEqual([(m["nickname"], m["role"]) for m in members],
                         [("Zed", "owner"), ("Mod", "moderator"), ("Ann", "member")])
        self.assertEqual(members[0]["joinMethod"], "owner")
        self.assertEqual((members[2]["online"], members[2]["status"]), (False, "offline"))
        for name, user, path, status in (("not a member", self.out, f"/api/servers/{server['id']}/members", 403),
                                         ("unknown server", self.ann, "/api/servers/404/members", 404)):
            with self.subTest(name):
                self.assertEqual(api(self.node, user, "GET", path).status, status)
