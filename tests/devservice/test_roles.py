"""Custom roles: their order, who manages which, the rights they carry, what holders may then do and see,
base roles, a member's look on a server, and the notices of all that."""

import asyncio
import unittest

from devservice.permissions import KEYS, MODERATOR_KEYS

from .realtime import (Gateway, api, barrier_by, create_server, give_roles, join, make_role, new_user, ok, rest,
                       set_role, text_of)
from .support import ServiceTestCase


def roles_of(node, user, server):
    return ok(api(node, user, "GET", f"/api/servers/{server['id']}/roles"))["roles"]


def member(node, viewer, server, user):
    members = ok(api(node, viewer, "GET", f"/api/servers/{server['id']}/members"))["members"]
    return next(m for m in members if m["id"] == user.id)


def my_server(node, user, server):
    return next(s for s in ok(api(node, user, "GET", "/api/servers"))["servers"] if s["id"] == server["id"])


class RolesTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        n = cls.node
        cls.owner, cls.mod, cls.ann, cls.bob, cls.out = (
            new_user(n, name) for name in ("Owner", "Mod", "Ann", "Bob", "Out"))

    def new_server(self, name="Ролевой"):
        server = create_server(self.node, self.owner, name)
        join(self.node, self.owner, server, self.mod, self.ann, self.bob)
        set_role(self.db, server, self.mod, "moderator")
        return server

    def test_roles_stack_in_creation_order_can_be_moved_and_only_members_read_them(self):
        n, server = self.node, self.new_server()
        first = make_role(n, self.owner, server, "Первая", "kickMembers", "administrator", color="#FF0000")
        second = make_role(n, self.owner, server, "Вторая")
        third = make_role(n, self.owner, server, "Третья", "bypassSlowmode")
        listed = roles_of(n, self.ann, server)
        self.assertEqual([(r["id"], r["position"]) for r in listed], [(first, 1), (second, 2), (third, 3)])
        self.assertEqual(listed[0], {"id": first, "name": "Первая", "color": "#FF0000", "position": 1,
                                     "permissions": ["administrator", "kickMembers"]})
        moved = ok(api(n, self.owner, "PATCH", f"/api/servers/{server['id']}/roles/{third}", {"position": 1}))
        self.assertEqual(moved["role"]["position"], 1)
        self.assertEqual([(r["id"], r["position"]) for r in roles_of(n, self.bob, server)],
                         [(third, 1), (first, 2), (second, 3)])
        ok(api(n, self.owner, "PATCH", f"/api/servers/{server['id']}/roles/{third}", {"position": 99}))
        self.assertEqual([r["id"] for r in roles_of(n, self.bob, server)], [first, second, third])
        self.assertEqual(api(n, self.out, "GET", f"/api/servers/{server['id']}/roles").status, 403)
        self.assertEqual(api(n, self.ann, "GET", "/api/servers/404/roles").status, 404)

    def test_refused_role_requests(self):
        n, server = self.node, self.new_server()
        sid = server["id"]
        role = make_role(n, self.owner, server, "Есть")
        others = self.new_server("Чужой")
        foreign = make_role(n, self.owner, others, "Чужая")
        roles = f"/api/servers/{sid}/roles"
        cases = [
            ("blank name", self.owner, "POST", roles, {"name": "  ", "color": "", "permissions": []}, 400),
            ("over-long name", self.owner, "POST", roles, {"name": "x" * 33, "permissions": []}, 400),
            ("name that is no text", self.owner, "POST", roles, {"name": 5}, 400),
            ("colour by name", self.owner, "POST", roles, {"name": "r", "color": "red"}, 400),
            ("short colour", self.owner, "POST", roles, {"name": "r", "color": "#12345"}, 400),
            ("unknown right", self.owner, "POST", roles, {"name": "r", "permissions": ["root"]}, 400),
            ("rights that are no list", self.owner, "POST", roles, {"name": "r", "permissions": "kickMembers"}, 400),
            ("position zero", self.owner, "PATCH", f"{roles}/{role}", {"position": 0}, 400),
            ("position as text", self.owner, "PATCH", f"{roles}/{role}", {"position": "1"}, 400),
            ("a member creates", self.ann, "POST", roles, {"name": "r", "permissions": []}, 403),
            ("a moderator creates", self.mod, "POST", roles, {"name": "r", "permissions": []}, 403),
            ("an outsider creates", self.out, "POST", roles, {"name": "r", "permissions": []}, 403),
            ("a member deletes", self.ann, "DELETE", f"{roles}/{role}", None, 403),
            ("an unknown role", self.owner, "PATCH", f"{roles}/404", {"name": "r"}, 404),
            ("another server's role", self.owner, "DELETE", f"{roles}/{foreign}", None, 404),
            ("assigning another server's role", self.owner, "POST", f"/api/servers/{sid}/members/{self.ann.id}/roles",
             {"role_ids": [foreign]}, 400),
            ("assigning what is no list", self.owner, "POST", f"/api/servers/{sid}/members/{self.ann.id}/roles",
             {"role_ids": role}, 400),
            ("assigning to a non-member", self.owner, "POST", f"/api/servers/{sid}/members/{self.out.id}/roles",
             {"role_ids": [role]}, 404),
        ]
        for name, user, method, path, body, status in cases:
            with self.subTest(name):
                reply = api(n, user, method, path, body)
                self.assertEqual(reply.status, status, reply.body)
                self.assertIsInstance(reply.error, str)
        self.assertEqual([(r["id"], r["name"]) for r in roles_of(n, self.owner, server)], [(role, "Есть")])
        self.assertEqual(member(n, self.owner, server, self.ann)["roles"], [])

    def test_a_role_manager_reaches_only_roles_below_their_own_and_grants_only_rights_they_hold(self):
        n, server = self.node, self.new_server()
        sid = server["id"]
        top = make_role(n, self.owner, server, "Верх", "banMembers")
        managers = make_role(n, self.owner, server, "Управляющие", "manageRoles", "kickMembers")
        helpers = make_role(n, self.owner, server, "Помощники", "banMembers")
        give_roles(n, self.owner, server, self.ann, managers)
        roles = f"/api/servers/{sid}/roles"

        fresh = ok(api(n, self.ann, "POST", roles, {"name": "Новая", "permissions": ["kickMembers"]}))["role"]
        self.assertEqual(fresh["position"], 4, "a new role starts below everyone's")

        def assign(user, *ids):
            return api(n, self.ann, "POST", f"/api/servers/{sid}/members/{user.id}/roles", {"role_ids": list(ids)})

        refused = [
            ("a right the creator lacks", lambda: api(n, self.ann, "POST", roles,
                                                      {"name": "x", "permissions": ["moveMembers"]})),
            ("administrator", lambda: api(n, self.ann, "POST", roles, {"name": "x", "permissions": ["administrator"]})),
            ("editing a role above", lambda: api(n, self.ann, "PATCH", f"{roles}/{top}", {"name": "x"})),
            ("editing one's own role", lambda: api(n, self.ann, "PATCH", f"{roles}/{managers}",
                                                   {"permissions": ["manageRoles", "administrator"]})),
            ("adding a right the editor lacks", lambda: api(n, self.ann, "PATCH", f"{roles}/{fresh['id']}",
                                                            {"permissions": ["kickMembers", "timeoutMembers"]})),
            ("moving a role up to one's own", lambda: api(n, self.ann, "PATCH", f"{roles}/{helpers}",
                                                          {"position": 2})),
            ("deleting a role above", lambda: api(n, self.ann, "DELETE", f"{roles}/{top}")),
            ("handing out a role above", lambda: assign(self.bob, top)),
            ("handing out one's own role", lambda: assign(self.bob, managers)),
            ("roles of the owner", lambda: assign(self.owner, fresh["id"])),
            ("roles of a moderator", lambda: assign(self.mod, fresh["id"])),
            ("taking one's own role off oneself", lambda: assign(self.ann)),
        ]
        for name, attempt in refused:
            with self.subTest(name):
                reply = attempt()
                self.assertEqual(reply.status, 403, reply.body)
        by_id = {r["id"]: r for r in roles_of(n, self.owner, server)}
        self.assertEqual((by_id[top]["name"], by_id[managers]["permissions"], by_id[fresh["id"]]["permissions"],
                          by_id[helpers]["position"]), ("Верх", ["kickMembers", "manageRoles"], ["kickMembers"], 3))

        # What the role kept that the editor lacks stays; a role below may be renamed, moved and handed out.
        kept = ok(api(n, self.ann, "PATCH", f"{roles}/{helpers}", {"name": "Помощь", "permissions": ["banMembers"],
                                                                   "position": 4}))["role"]
        self.assertEqual((kept["name"], kept["permissions"], kept["position"]), ("Помощь", ["banMembers"], 4))
        ok(assign(self.bob, fresh["id"], helpers))
        self.assertEqual([r["id"] for r in member(n, self.ann, server, self.bob)["roles"]], [fresh["id"], helpers])
        ok(api(n, self.ann, "DELETE", f"{roles}/{helpers}"))
        self.assertEqual([r["id"] for r in member(n, self.ann, server, self.bob)["roles"]], [fresh["id"]])
        self.assertEqual([r["position"] for r in roles_of(n, self.ann, server)], [1, 2, 3])
        self.assertEqual(my_server(n, self.ann, server)["myPermissions"], ["kickMembers", "manageRoles"],
                         "no right was gained on the way")
        self.assertEqual(api(n, self.bob, "POST", f"/api/servers/{sid}/members/{self.ann.id}/roles",
                             {"role_ids": []}).status, 403, "holding roles is not managing them")

    def test_rights_of_roles_open_the_routes_they_name(self):
        n, server = self.node, self.new_server()
        sid = server["id"]
        admin = make_role(n, self.owner, server, "Админ", "administrator")
        channels = make_role(n, self.owner, server, "Каналы", "manageChannels")
        links = make_role(n, self.owner, server, "Ссылки", "manageInvites")
        give_roles(n, self.owner, server, self.ann, admin)
        give_roles(n, self.owner, server, self.bob, channels, links)
        self.assertEqual(my_server(n, self.ann, server)["myPermissions"], list(KEYS))
        self.assertEqual(my_server(n, self.bob, server)["myPermissions"], ["manageChannels", "manageInvites"])
        self.assertEqual(set(my_server(n, self.mod, server)["myPermissions"]), MODERATOR_KEYS)
        attempts = [
            ("an administrator edits the server", self.ann, "PATCH", f"/api/servers/{sid}",
             {"name": "Переименован"}, 200),
            ("a channel manager edits the server", self.bob, "PATCH", f"/api/servers/{sid}", {"name": "Нет"}, 403),
            ("a moderator edits the server", self.mod, "PATCH", f"/api/servers/{sid}", {"name": "Нет"}, 403),
            ("an administrator deletes the server", self.ann, "DELETE", f"/api/servers/{sid}", None, 403),
            ("a channel manager adds a channel", self.bob, "POST", f"/api/servers/{sid}/channels",
             {"name": "новый", "type": "voice"}, 200),
            ("a link manager makes a link", self.bob, "POST", f"/api/servers/{sid}/invite-link", {"maxUses": 1}, 200),
            ("an administrator reads the log", self.ann, "GET", f"/api/servers/{sid}/log", None, 200),
            ("a channel manager reads the log", self.bob, "GET", f"/api/servers/{sid}/log", None, 403),
        ]
        for name, user, method, path, body, status in attempts:
            with self.subTest(name):
                self.assertEqual(api(n, user, method, path, body).status, status)
        self.assertEqual(ok(api(n, self.owner, "GET", f"/api/servers/{sid}"))["server"]["name"], "Переименован")

    def test_a_channel_limited_to_a_role_is_hidden_from_everyone_else(self):
        n, server = self.node, self.new_server()
        sid = server["id"]
        club = make_role(n, self.owner, server, "Клуб")
        admin = make_role(n, self.owner, server, "Админ", "administrator")
        give_roles(n, self.owner, server, self.ann, club)
        hidden = ok(api(n, self.owner, "POST", f"/api/servers/{sid}/channels", {"name": "тайная", "type": "text"}))
        hid = hidden["channel"]["id"]
        ok(api(n, self.owner, "PATCH", f"/api/channels/{hid}", {"allowed_roles": club, "write_role": f"role:{club}"}))
        admin_user = new_user(n, "AdminUser")
        join(n, self.owner, server, admin_user)
        give_roles(n, self.owner, server, admin_user, admin)

        for name, user, sees in (("role holder", self.ann, True), ("owner", self.owner, True),
                                 ("administrator", admin_user, True), ("moderator", self.mod, False),
                                 ("member", self.bob, False)):
            with self.subTest(name):
                listed = [c["id"] for c in my_server(n, user, server)["channels"]]
                self.assertEqual(hid in listed, sees)
                self.assertEqual(api(n, user, "GET", f"/api/messages?room_id={hid}").status, 200 if sees else 403)
        sent = api(n, self.mod, "POST", f"/api/channels/{hid}/messages", {"text": "пусти"})
        self.assertEqual(sent.status, 403)

        async def run():
            async with Gateway(n, self.bob) as bob, Gateway(n, self.ann) as ann:
                await ann.send({"type": "ChatMessage", "channel_id": hid, "text": "только для клуба"})
                got = await ann.next("ChatMessage", where=text_of("ChatMessage", "только для клуба"))
                await ann.send({"type": "ChatMessage", "channel_id": server["text_channel"], "text": "для всех"})
                return got, await bob.events_until(text_of("ChatMessage", "для всех"))

        got, bob_frames = asyncio.run(run())
        self.assertEqual(got["channel_id"], hid)
        self.assertEqual([f["text"] for f in bob_frames if f["type"] == "ChatMessage"], ["для всех"])
        self.assertEqual(ok(api(n, self.bob, "GET", "/api/search?q=%D0%BA%D0%BB%D1%83%D0%B1"))["results"], [],
                         "search finds nothing of a hidden channel")
        self.assertNotIn(hid, [u["room_id"] for u in ok(api(n, self.bob, "GET", "/api/unread"))["unread"]])
        self.assertIn(hid, [u["room_id"] for u in ok(api(n, self.owner, "GET", "/api/unread"))["unread"]])
        self.assertEqual(api(n, self.mod, "PATCH", f"/api/channels/{hid}", {"allowed_roles": ""}).status, 404,
                         "a moderator who does not see the channel cannot open it either")

        # Deleting the role leaves the channel to the owner and administrators, not to everyone.
        ok(api(n, self.owner, "DELETE", f"/api/servers/{sid}/roles/{club}"))
        for name, user, sees in (("former holder", self.ann, False), ("member", self.bob, False),
                                 ("administrator", admin_user, True)):
            with self.subTest(name, after="role deleted"):
                self.assertEqual(hid in [c["id"] for c in my_server(n, user, server)["channels"]], sees)
        stale = next(c for c in my_server(n, self.owner, server)["channels"] if c["id"] == hid)
        self.assertEqual((stale["allowed_roles"], stale["write_role"]), (club, "owner"))
        resent = api(n, self.owner, "PATCH", f"/api/channels/{hid}", {
            "name": "", "allowed_roles": stale["allowed_roles"], "write_role": stale["write_role"], "slowmode": 5})
        self.assertEqual(resent.status, 200, "the channel's own settings are taken back as they are")

    def test_a_write_role_of_a_custom_role_lets_its_holders_and_administrators_write(self):
        n, server = self.node, self.new_server()
        speakers = make_role(n, self.owner, server, "Глашатаи")
        admin = make_role(n, self.owner, server, "Админ", "administrator")
        give_roles(n, self.owner, server, self.ann, speakers)
        give_roles(n, self.owner, server, self.bob, admin)
        news = ok(api(n, self.owner, "POST", f"/api/servers/{server['id']}/channels",
                      {"name": "объявления", "type": "text"}))["channel"]["id"]
        ok(api(n, self.owner, "PATCH", f"/api/channels/{news}", {"name": "", "write_role": f"role:{speakers}"}))
        for name, user, status in (("holder", self.ann, 200), ("owner", self.owner, 200),
                                   ("administrator", self.bob, 200), ("moderator without it", self.mod, 403)):
            with self.subTest(name):
                reply = api(n, user, "POST", f"/api/channels/{news}/messages", {"text": f"от {name}"})
                self.assertEqual(reply.status, status, reply.body)
        self.assertEqual(api(n, self.mod, "GET", f"/api/messages?room_id={news}").status, 200, "visible to all")

    def test_role_changes_reach_members_and_the_member_list_shows_roles_and_colours(self):
        n, server = self.node, self.new_server()
        sid = server["id"]

        async def run():
            async with Gateway(n, self.bob) as bob, Gateway(n, self.out) as out:
                plain = await asyncio.to_thread(make_role, n, self.owner, server, "Без цвета")
                red = await asyncio.to_thread(make_role, n, self.owner, server, "Красные", color="#ED4245")
                await rest(n, self.owner, "POST", f"/api/servers/{sid}/members/{self.bob.id}/roles",
                           {"role_ids": [red, plain]})
                notices = [await bob.next("RolesChanged") for _ in range(3)]
                return plain, red, notices, await out.events_until(barrier_by(n, self.out))

        plain, red, notices, out_frames = asyncio.run(run())
        self.assertEqual({f["server_id"] for f in notices}, {sid})
        self.assertEqual([f for f in out_frames if f.get("server_id") == sid], [])
        shown = member(n, self.ann, server, self.bob)
        self.assertEqual(shown["roles"], [{"id": plain, "name": "Без цвета", "color": ""},
                                          {"id": red, "name": "Красные", "color": "#ED4245"}])
        self.assertEqual(shown["roleColor"], "#ED4245", "the highest role that has a colour")
        log = ok(api(n, self.owner, "GET", f"/api/servers/{sid}/log"))["log"]
        self.assertEqual([(e["action"], e["target_name"], e["detail"]) for e in log[:3]], [
            ("role_assign", "Bob", ""), ("role_create", "", "создана роль «Красные»"),
            ("role_create", "", "создана роль «Без цвета»")])

    def test_only_the_owner_appoints_moderators(self):
        n, server = self.node, self.new_server()
        path = f"/api/servers/{server['id']}/members/{{}}/role"
        cases = [
            ("a moderator appoints", self.mod, self.bob, "moderator", 403),
            ("a member appoints himself", self.bob, self.bob, "moderator", 403),
            ("the owner demotes himself", self.owner, self.owner, "member", 403),
            ("an unknown base role", self.owner, self.bob, "admin", 400),
            ("the owner's role handed out", self.owner, self.bob, "owner", 400),
            ("a non-member", self.owner, self.out, "moderator", 404),
        ]
        for name, user, target, role, status in cases:
            with self.subTest(name):
                self.assertEqual(api(n, user, "POST", path.format(target.id), {"role": role}).status, status)

        async def run():
            async with Gateway(n, self.bob) as bob:
                await rest(n, self.owner, "POST", path.format(self.ann.id), {"role": "moderator"})
                return await bob.next("ServersChanged")

        self.assertEqual(asyncio.run(run())["server_id"], server["id"])
        ann_view = my_server(n, self.ann, server)
        self.assertEqual((ann_view["myRole"], set(ann_view["myPermissions"])), ("moderator", MODERATOR_KEYS))
        ok(api(n, self.owner, "POST", path.format(self.ann.id), {"role": "member"}))
        self.assertEqual((my_server(n, self.ann, server)["myRole"], my_server(n, self.ann, server)["myPermissions"]),
                         ("member", []))
        log = ok(api(n, self.owner, "GET", f"/api/servers/{server['id']}/log"))["log"]
        self.assertEqual([(e["action"], e["target_name"], e["detail"]) for e in log[:2]],
                         [("role", "Ann", "участник"), ("role", "Ann", "модератор")])

    def test_a_member_sets_their_own_look_and_members_hear_only_what_changed(self):
        n, server = self.node, self.new_server()
        path = f"/api/servers/{server['id']}/members/{{}}/appearance"

        async def change(bob, body):
            self.assertEqual((await rest(n, self.ann, "POST", path.format(self.ann.id), body)).status, 200)
            notice = await bob.next("MemberAppearanceChanged")
            return {k: v for k, v in notice.items() if k not in ("type", "ev_id", "server_id", "user_id")}, notice

        async def run():
            async with Gateway(n, self.bob) as bob, Gateway(n, self.out) as out:
                nick, notice = await change(bob, {"nick": "  Аннушка  "})
                color, _ = await change(bob, {"color": "#57F287"})
                shown = await asyncio.to_thread(member, n, self.bob, server, self.ann)
                cleared, _ = await change(bob, {"nick": "", "color": ""})
                return notice, [nick, color, cleared], shown, await out.events_until(barrier_by(n, self.out))

        notice, changes, shown, out_frames = asyncio.run(run())
        self.assertEqual((notice["server_id"], notice["user_id"]), (server["id"], self.ann.id))
        self.assertEqual(changes, [{"nick": "Аннушка"}, {"color": "#57F287"}, {"nick": "", "color": ""}],
                         "each notice carries what changed and nothing else")
        self.assertEqual((shown["serverNick"], shown["nickColor"]), ("Аннушка", "#57F287"))
        self.assertEqual([f for f in out_frames if f["type"] == "MemberAppearanceChanged"], [])

        cases = [
            ("somebody else's look", self.bob, self.ann, {"nick": "Подмена"}, 403),
            ("an outsider's look", self.out, self.out, {"nick": "Я"}, 403),
            ("a colour by name", self.ann, self.ann, {"color": "green"}, 400),
            ("a nick of 33", self.ann, self.ann, {"nick": "x" * 33}, 400),
            ("a nick that is no text", self.ann, self.ann, {"nick": 5}, 400),
            ("nothing to change", self.ann, self.ann, {}, 400),
            ("a nick of 32", self.ann, self.ann, {"nick": "x" * 32}, 200),
            ("the owner sets a member's", self.owner, self.bob, {"color": "#FEE75C"}, 200),
        ]
        for name, user, target, body, status in cases:
            with self.subTest(name):
                self.assertEqual(api(n, user, "POST", path.format(target.id), body).status, status)
        self.assertEqual(member(n, self.bob, server, self.ann)["serverNick"], "x" * 32)
        self.assertEqual(member(n, self.ann, server, self.bob)["nickColor"], "#FEE75C")


if __name__ == "__main__":
    unittest.main()
