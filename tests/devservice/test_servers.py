"""Servers and channels: creating, listing with channels, editing, deleting, discovery, invite links,
joining and leaving."""

import asyncio
import unittest
from urllib.parse import quote

from devservice.invites import invite_code

from .realtime import Gateway, api, barrier_by, create_server, join, new_user, ok, rest, set_role
from .support import ServiceTestCase


class ServersTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.owner, cls.ann, cls.bob = (new_user(cls.node, n) for n in ("Owner", "Ann", "Bob"))

    def test_a_new_server_has_a_text_and_a_voice_channel_and_is_listed_with_them(self):
        server = ok(api(self.node, self.owner, "POST", "/api/servers", {"name": "  Клуб  "}))["server"]
        self.assertEqual((server["name"], server["ownerId"], server["myRole"]), ("Клуб", self.owner.id, "owner"))
        self.assertEqual([c["type"] for c in server["channels"]], ["text", "voice"])
        self.assertEqual(set(server["channels"][0]), {"id", "name", "type", "write_role", "speak_role", "slowmode",
                                                      "description", "create_posts_role", "allowed_roles"})
        added = ok(api(self.node, self.owner, "POST", f"/api/servers/{server['id']}/channels",
                       {"name": "форум", "type": "forum", "description": "обо всём"}))["channel"]
        self.assertEqual((added["type"], added["description"]), ("forum", "обо всём"))
        listed = ok(api(self.node, self.owner, "GET", "/api/servers"))["servers"]
        mine = next(s for s in listed if s["id"] == server["id"])
        self.assertEqual([c["id"] for c in mine["channels"]], [c["id"] for c in server["channels"]] + [added["id"]])
        self.assertEqual(ok(api(self.node, self.owner, "GET", f"/api/servers/{server['id']}"))["server"]["id"],
                         server["id"])
        self.assertEqual(api(self.node, self.ann, "GET", f"/api/servers/{server['id']}").status, 403)
        custom = ok(api(self.node, self.owner, "POST", "/api/servers",
                        {"name": "Только текст", "channels": [{"name": "a", "type": "text"}]}))["server"]
        self.assertEqual([c["name"] for c in custom["channels"]], ["a"])

    def test_bad_server_and_channel_requests(self):
        server = create_server(self.node, self.owner)
        cases = [
            ("blank name", self.owner, "/api/servers", {"name": "  "}, 400),
            ("bad channel list", self.owner, "/api/servers", {"name": "x", "channels": "text"}, 400),
            ("unknown channel type", self.owner, f"/api/servers/{server['id']}/channels",
             {"name": "x", "type": "video"}, 400),
            ("channel by a non-member", self.ann, f"/api/servers/{server['id']}/channels",
             {"name": "x", "type": "text"}, 403),
            ("invite link by a non-member", self.ann, f"/api/servers/{server['id']}/invite-link", {}, 403),
            ("unknown server", self.owner, "/api/servers/404/channels", {"name": "x", "type": "text"}, 404),
            ("odd use limit", self.owner, f"/api/servers/{server['id']}/invite-link", {"maxUses": 3}, 400),
        ]
        for name, user, path, body, status in cases:
            with self.subTest(name):
                reply = api(self.node, user, "POST", path, body)
                self.assertEqual(reply.status, status, reply.body)
                self.assertIsInstance(reply.error, str)

    def test_server_pictures_follow_the_rule_of_user_pictures(self):
        server = create_server(self.node, self.owner)
        path = f"/api/servers/{server['id']}"
        refused = [
            ("a local file", "file:///etc/passwd", 400, "Некорректное изображение"),
            ("a program resource", "qrc:/icons/app.png", 400, "Некорректное изображение"),
            ("a script", "javascript:alert(1)", 400, "Некорректное изображение"),
            ("a data URL that is no image", "data:text/html;base64,PGI+", 400, "Некорректное изображение"),
            ("too large", "data:image/png;base64," + "A" * 3_000_000, 413, "Изображение слишком большое"),
            ("not a text", 5, 400, "Поле {field} должно быть строкой"),
        ]
        requests = [("POST", "/api/servers", "Новый", "icon"), ("PATCH", path, "Клуб", "icon"),
                    ("PATCH", path, "Клуб", "banner")]
        for name, value, status, message in refused:
            for method, target, server_name, field in requests:
                with self.subTest(name, method=method, field=field):
                    reply = api(self.node, self.owner, method, target, {"name": server_name, field: value})
                    self.assertEqual((reply.status, reply.error), (status, message.format(field=field)))
        stored = ok(api(self.node, self.owner, "GET", path))["server"]
        self.assertEqual((stored["icon"], stored["banner"]), ("", ""), "no refused picture was stored")
        self.assertNotIn("Новый", [s["name"] for s in ok(api(self.node, self.owner, "GET", "/api/servers"))["servers"]])

        png, address = "data:image/png;base64,iVBORw0KGgo=", "https://img.example.test/banner.webp"
        wallpaper = '{"emojis":["🐱","🌙"]}'
        ok(api(self.node, self.owner, "PATCH", path, {"name": "Клуб", "icon": png, "banner": address,
                                                      "wallpaper": wallpaper}))
        stored = ok(api(self.node, self.owner, "GET", path))["server"]
        self.assertEqual((stored["icon"], stored["banner"], stored["wallpaper"]), (png, address, wallpaper))
        created = ok(api(self.node, self.owner, "POST", "/api/servers", {"name": "С иконкой", "icon": address}))
        self.assertEqual(created["server"]["icon"], address)
        ok(api(self.node, self.owner, "PATCH", path, {"name": "Клуб", "icon": "", "banner": ""}))
        stored = ok(api(self.node, self.owner, "GET", path))["server"]
        self.assertEqual((stored["icon"], stored["banner"]), ("", ""), "an empty text clears a picture")

    def test_invite_links_in_any_pasted_form_with_their_use_limit(self):
        server = create_server(self.node, self.owner)
        created = ok(api(self.node, self.owner, "POST", f"/api/servers/{server['id']}/invite-link", {"maxUses": 1}))
        url = created["link"]
        self.assertEqual(created["maxUses"], 1)
        self.assertEqual(ok(api(self.node, self.owner, "GET", f"/api/servers/{server['id']}/invite-link"))["link"],
                         {"url": url, "maxUses": 1})
        code = url.rsplit("/", 1)[1]
        for pasted in (f"  {url}  ", f"vemra://invite/{code}", code):
            with self.subTest(pasted=pasted):
                self.assertEqual(invite_code(pasted), code)

        joined = ok(api(self.node, self.ann, "POST", "/api/join-link", {"code": f"vemra://invite/{code}"}))["server"]
        self.assertEqual((joined["id"], joined["myRole"]), (server["id"], "member"))
        self.assertEqual(api(self.node, self.bob, "POST", "/api/join-link", {"code": code}).status, 404, "used up")
        self.assertIsNone(ok(api(self.node, self.owner, "GET", f"/api/servers/{server['id']}/invite-link"))["link"])
        self.assertEqual(api(self.node, self.bob, "POST", "/api/join-link", {"code": " "}).status, 400)
        self.assertIn(server["id"], [s["id"] for s in ok(api(self.node, self.ann, "GET", "/api/servers"))["servers"]])

    def test_leaving_and_joining_a_public_server(self):
        server = create_server(self.node, self.owner)
        self.assertEqual(api(self.node, self.owner, "POST", f"/api/servers/{server['id']}/leave").status, 400,
                         "the owner cannot leave")
        self.assertEqual(api(self.node, self.bob, "POST", f"/api/servers/{server['id']}/join").status, 403,
                         "not public: invitation only")
        self.assertEqual(api(self.node, self.ann, "PATCH", f"/api/servers/{server['id']}",
                             {"name": "x", "is_public": True}).status, 403, "a non-member cannot open it")
        ok(api(self.node, self.owner, "PATCH", f"/api/servers/{server['id']}", {"name": "Открытый", "is_public": True}))
        ok(api(self.node, self.bob, "POST", f"/api/servers/{server['id']}/join"))
        listed = ok(api(self.node, self.bob, "GET", "/api/servers"))["servers"]
        self.assertEqual([(s["name"], s["isPublic"]) for s in listed if s["id"] == server["id"]], [("Открытый", True)])
        ok(api(self.node, self.bob, "POST", f"/api/servers/{server['id']}/leave"))
        self.assertNotIn(server["id"],
                         [s["id"] for s in ok(api(self.node, self.bob, "GET", "/api/servers"))["servers"]])
        self.assertEqual(api(self.node, self.bob, "POST", f"/api/servers/{server['id']}/leave").status, 403)


    def discover(self, user, query):
        return ok(api(self.node, user, "GET", "/api/servers/discover?q=" + quote(query)))["servers"]

    def test_discovery_finds_public_servers_by_name_and_never_a_private_one(self):
        n = self.node
        chess = create_server(n, self.owner, "Шахматный Клуб")
        secret = create_server(n, self.owner, "Шахматы тайные")
        cooking = create_server(n, self.owner, "Кулинария")
        for server in (chess, cooking):
            ok(api(n, self.owner, "PATCH", f"/api/servers/{server['id']}",
                   {"name": server["name"], "is_public": True, "description": "для всех"}))

        found = self.discover(self.bob, "шахмат")
        self.assertEqual([(s["id"], s["name"], s["description"], s["memberCount"], s["joined"]) for s in found],
                         [(chess["id"], "Шахматный Клуб", "для всех", 1, False)])
        self.assertEqual(set(found[0]), {"id", "name", "icon", "badge", "description", "memberCount", "joined"})
        everything = {s["id"] for s in self.discover(self.bob, "")}
        self.assertTrue({chess["id"], cooking["id"]} <= everything)
        for query in ("", "шахмат", "Шахматы тайные", "тайные"):
            for user in (self.bob, self.owner):
                with self.subTest(query=query, user=user.nickname):
                    self.assertNotIn(secret["id"], {s["id"] for s in self.discover(user, query)})
        ok(api(n, self.bob, "POST", f"/api/servers/{chess['id']}/join"))
        self.assertEqual([(s["memberCount"], s["joined"]) for s in self.discover(self.bob, "ШАХМАТНЫЙ")], [(2, True)])
        ok(api(n, self.owner, "PATCH", f"/api/servers/{chess['id']}", {"name": "Шахматный Клуб", "is_public": False}))
        self.assertEqual(self.discover(self.bob, "шахмат"), [], "a server made private leaves discovery")
        self.assertEqual(api(n, self.bob, "GET", "/api/servers/discover?q=" + "x" * 101).status, 400)
        self.assertEqual(api(n, None, "GET", "/api/servers/discover?q=").status, 401)

    def test_only_the_owner_edits_and_deletes_and_members_hear_of_the_deletion(self):
        n = self.node
        mod, eve = new_user(n, "ModS"), new_user(n, "EveS")
        server = create_server(n, self.owner, "Неприкосновенный")
        join(n, self.owner, server, self.ann, mod)
        set_role(self.db, server, mod, "moderator")
        path = f"/api/servers/{server['id']}"
        for name, user in (("member", self.ann), ("moderator", mod), ("outsider", eve)):
            for method, body in (("PATCH", {"name": "Захвачен", "is_public": True}), ("DELETE", None)):
                with self.subTest(name, method=method):
                    reply = api(n, user, method, path, body)
                    self.assertEqual(reply.status, 403, reply.body)
                    self.assertIsInstance(reply.error, str)
        kept = ok(api(n, self.owner, "GET", path))["server"]
        self.assertEqual((kept["name"], kept["isPublic"]), ("Неприкосновенный", False))

        async def run():
            async with Gateway(n, self.ann) as ann, Gateway(n, eve) as eve_gw:
                deleted = await rest(n, self.owner, "DELETE", path)
                changed = await ann.next("ServersChanged")
                return deleted, changed, await eve_gw.events_until(barrier_by(n, eve))

        deleted, changed, eve_frames = asyncio.run(run())
        self.assertEqual(deleted.status, 200, deleted)
        self.assertNotIn("server_id", changed, "nothing is left of the server to reload members of")
        self.assertEqual([f["type"] for f in eve_frames if f["type"] != "UserStatusChanged"], ["ServersChanged"],
                         "only Eve's own barrier")
        self.assertEqual(api(n, self.ann, "GET", path).status, 404)
        self.assertNotIn(server["id"], [s["id"] for s in ok(api(n, self.ann, "GET", "/api/servers"))["servers"]])
        self.assertEqual(api(n, self.owner, "DELETE", path).status, 404)

    def test_description_and_background_pattern_are_checked_and_the_pattern_keeps_six_emoji(self):
        server = create_server(self.node, self.owner)
        path = f"/api/servers/{server['id']}"
        refused = [
            ("an over-long description", {"description": "x" * 201}),
            ("a description that is no text", {"description": 5}),
            ("a pattern that is no JSON", {"wallpaper": "{emojis"}),
            ("a pattern that is no object", {"wallpaper": '["🐱"]'}),
            ("a pattern without emoji", {"wallpaper": '{"emojis": []}'}),
            ("a pattern with a number", {"wallpaper": '{"emojis": ["🐱", 5]}'}),
            ("a pattern with a blank", {"wallpaper": '{"emojis": [" "]}'}),
            ("a pattern with an over-long entry", {"wallpaper": '{"emojis": ["' + "x" * 17 + '"]}'}),
            ("is_public that is no boolean", {"is_public": "yes"}),
        ]
        for name, fields in refused:
            with self.subTest(name):
                reply = api(self.node, self.owner, "PATCH", path, {"name": "Клуб", **fields})
                self.assertEqual(reply.status, 400, reply.body)
        stored = ok(api(self.node, self.owner, "GET", path))["server"]
        self.assertEqual((stored["description"], stored["wallpaper"]), ("", ""))
        eight = ["🐱", "🌙", "⭐", "🚀", "🎮", "🎧", "💜", "🔥"]
        ok(api(self.node, self.owner, "PATCH", path, {"name": "Клуб", "description": "x" * 200,
                                                      "wallpaper": '{"emojis": ' + str(eight).replace("'", '"') + "}"}))
        stored = ok(api(self.node, self.owner, "GET", path))["server"]
        self.assertEqual(stored["wallpaper"], '{"emojis":["🐱","🌙","⭐","🚀","🎮","🎧"]}')
        self.assertEqual(len(stored["description"]), 200)


if __name__ == "__main__":
    unittest.main()
