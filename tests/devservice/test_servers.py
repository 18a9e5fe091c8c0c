"""Servers and channels: creating, listing with channels, invite links, joining and leaving."""

import unittest

from devservice.servers import invite_code

from .realtime import api, create_server, new_user, ok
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


if __name__ == "__main__":
    unittest.main()
