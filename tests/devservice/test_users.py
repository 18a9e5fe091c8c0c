"""Profiles: reading another user, changing one's own, finding by nickname, achievements, reports."""

import asyncio
import sqlite3
import unittest
from urllib.parse import quote

from .realtime import Gateway, api, create_server, dm_room, new_user, ok
from .support import ServiceTestCase, call, register

JPEG = "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2w=="


class UsersTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        alice = register(cls.node, "Alice", "alice@example.test").body
        bob = register(cls.node, "Боб", "bob@example.test").body
        cls.alice, cls.alice_token = alice["user"], alice["token"]
        cls.bob, cls.bob_token = bob["user"], bob["token"]

    def get(self, path, token=None):
        return call(self.node.url, "GET", path, token=token or self.alice_token)

    def patch_bob(self, body, token=None):
        return call(self.node.url, "PATCH", f"/api/users/{self.bob['id']}", body, token=token or self.bob_token)

    def test_get_user_shows_the_profile_without_private_fields(self):
        reply = self.get(f"/api/users/{self.bob['id']}")
        self.assertEqual(reply.status, 200)
        user = reply.body["user"]
        self.assertEqual((user["id"], user["nickname"]), (self.bob["id"], "Боб"))
        for field in ("createdAt", "status", "activity", "lastSeen"):
            self.assertIn(field, user)
        self.assertNotIn("email", user, "another user's e-mail address is private")
        self.assertIn("email", self.get("/api/me", self.bob_token).body["user"])

        missing = self.get("/api/users/12345")
        self.assertEqual((missing.status, missing.error), (404, "Пользователь не найден"))

    def test_profile_update_changes_only_the_fields_sent(self):
        before = self.get("/api/me", self.bob_token).body["user"]
        reply = self.patch_bob({"avatar_frame": "neon", "call_policy": "friends", "unknown_field": 1})
        self.assertEqual(reply.status, 200, reply.body)
        after = reply.body["user"]
        self.assertEqual((after["avatarFrame"], after["callPolicy"]), ("neon", "friends"))
        unchanged = {k: v for k, v in before.items() if k not in ("avatarFrame", "callPolicy")}
        self.assertEqual({k: after[k] for k in unchanged}, unchanged)
        self.assertEqual(self.get(f"/api/users/{self.bob['id']}").body["user"]["avatarFrame"], "neon",
                         "the change is stored, not just echoed")

        cleared = self.patch_bob({"avatar_frame": "", "avatar": JPEG, "banner": "https://img.example.test/b.png"})
        self.assertEqual((cleared.body["user"]["avatarFrame"], cleared.body["user"]["avatar"],
                          cleared.body["user"]["banner"]), ("", JPEG, "https://img.example.test/b.png"))

    def test_profile_update_refusals(self):
        cases = [
            ("someone else's profile", self.alice_token, {"nickname": "Hacked"}, 403,
             "Можно изменять только свой профиль"),
            ("nickname of another user", None, {"nickname": "ALICE"}, 409, "Этот ник уже занят"),
            ("blank nickname", None, {"nickname": "  "}, 400, "Ник обязателен"),
            ("long nickname", None, {"nickname": "x" * 21}, 400, "Ник не длиннее 20 символов"),
            ("unknown frame", None, {"avatar_frame": "diamond"}, 400, "Неизвестная рамка аватарки"),
            ("unknown policy", None, {"friend_requests_policy": "some"}, 400,
             "Недопустимое значение настройки приватности"),
            ("policy of wrong type", None, {"call_policy": 1}, 400, "Поле call_policy должно быть строкой"),
            ("script as avatar", None, {"avatar": "javascript:alert(1)"}, 400, "Некорректное изображение"),
            ("non-image data URL", None, {"banner": "data:text/html;base64,PGI+"}, 400, "Некорректное изображение"),
        ]
        for name, token, body, status, message in cases:
            with self.subTest(name):
                reply = self.patch_bob(body, token)
                self.assertEqual((reply.status, reply.error), (status, message))
        user = self.get(f"/api/users/{self.bob['id']}").body["user"]
        self.assertEqual(user["nickname"], "Боб", "no refused change was applied")

    def test_own_nickname_can_change_case_and_is_then_found_by_it(self):
        reply = self.patch_bob({"nickname": "боб"})
        self.assertEqual(reply.body["user"]["nickname"], "боб")
        found = self.get("/api/users/search?nickname=" + quote("БОБ"))
        self.assertEqual([u["id"] for u in found.body["users"]], [self.bob["id"]])
        self.assertEqual(self.patch_bob({"nickname": "Боб"}).status, 200)

    def test_search_matches_the_whole_nickname_in_any_case(self):
        cases = [("alice", [self.alice["id"]]), ("  ALICE ", [self.alice["id"]]), ("Ali", []), ("Alice2", []),
                 ("", []), ("%", []), ("_lice", [])]
        for query, ids in cases:
            with self.subTest(query=query):
                reply = self.get("/api/users/search?nickname=" + quote(query))
                self.assertEqual(reply.status, 200)
                self.assertEqual([u["id"] for u in reply.body["users"]], ids)

    def test_calls_to_a_user_who_takes_none_are_shown_as_disabled(self):
        self.assertEqual(self.patch_bob({"call_policy": "nobody"}).status, 200)
        self.addCleanup(self.patch_bob, {"call_policy": "everyone"})
        self.assertIs(self.get(f"/api/users/{self.bob['id']}").body["user"]["callsDisabled"], True)
        self.assertIs(self.get("/api/me", self.bob_token).body["user"]["callsDisabled"], False,
                      "the owner's own switch is separate from the policy")

    def test_achievements_are_earned_at_their_thresholds(self):
        reply = self.get(f"/api/users/{self.bob['id']}/achievements")
        self.assertEqual(reply.status, 200)
        achievements = reply.body["achievements"]
        self.assertEqual([a["id"] for a in achievements],
                         ["first_words", "chatty", "megaphone", "builder", "empire", "mic_check", "voice_veteran",
                          "popular", "superstar"])
        for a in achievements:
            self.assertEqual(set(a), {"id", "name", "emoji", "desc", "earned"})
            self.assertTrue(a["name"] and a["emoji"] and a["desc"])
        self.assertFalse(any(a["earned"] for a in achievements), "a new user has earned nothing")

        conn = sqlite3.connect(self.db)
        self.addCleanup(conn.close)
        with conn:
            conn.execute("INSERT INTO user_stats (user_id, messages_sent, servers_created, voice_seconds,"
                         " reactions_received) VALUES (?, 1000, 4, 18000, 499)", (self.bob["id"],))
        earned = {a["id"] for a in self.get(f"/api/users/{self.bob['id']}/achievements").body["achievements"]
                  if a["earned"]}
        self.assertEqual(earned, {"first_words", "chatty", "mic_check", "popular"})

        missing = self.get("/api/users/12345/achievements")
        self.assertEqual((missing.status, missing.error), (404, "Пользователь не найден"))

    def test_achievements_count_messages_sent_and_servers_created(self):
        n = self.node
        writer, partner = new_user(n, "Writer"), new_user(n, "Partner")
        room = create_server(n, writer)["text_channel"]

        def earned():
            return {a["id"] for a in ok(api(n, partner, "GET", f"/api/users/{writer.id}/achievements"))
                    ["achievements"] if a["earned"]}

        for i in range(97):
            ok(api(n, writer, "POST", f"/api/channels/{room}/messages", {"text": f"m{i}"}))
        ok(api(n, writer, "POST", f"/api/dms/{dm_room(writer, partner)}/messages", {"text": "in a DM"}))
        ok(api(n, partner, "POST", f"/api/dms/{dm_room(writer, partner)}/messages", {"text": "not his"}))

        async def over_the_gateway():
            async with Gateway(n, writer) as gw:
                await gw.send({"type": "ChatMessage", "channel_id": room, "text": "the 99th"})
                await gw.next("ChatMessage")

        asyncio.run(over_the_gateway())
        refused = api(n, writer, "POST", f"/api/channels/{room}/messages", {"text": " "})
        self.assertEqual(refused.status, 400)
        for _ in range(3):
            ok(api(n, writer, "POST", "/api/servers", {"name": "ещё один"}))
        self.assertEqual(earned(), set(), "99 messages and 4 servers: nothing yet")

        ok(api(n, writer, "POST", f"/api/channels/{room}/messages", {"text": "the 100th"}))
        self.assertEqual(earned(), {"first_words"})
        ok(api(n, writer, "POST", "/api/servers", {"name": "пятый"}))
        self.assertEqual(earned(), {"first_words", "builder"})

    def test_reports_are_stored_for_what_the_reporter_can_see(self):
        n = self.node
        rita, troll, third = (new_user(n, name) for name in ("Rita", "Troll", "Third"))
        room = create_server(n, troll)["text_channel"]
        theirs = dm_room(troll, third)
        rude = ok(api(n, troll, "POST", f"/api/dms/{dm_room(rita, troll)}/messages", {"text": "грубость"}))["message"]
        hidden = ok(api(n, troll, "POST", f"/api/dms/{theirs}/messages", {"text": "не для Риты"}))["message"]
        own = ok(api(n, rita, "POST", f"/api/dms/{dm_room(rita, troll)}/messages", {"text": "моё"}))["message"]
        elsewhere = ok(api(n, troll, "POST", f"/api/channels/{room}/messages", {"text": "на сервере"}))["message"]

        def report(target_type, target_id, reason, user=rita):
            return api(n, user, "POST", "/api/reports",
                       {"target_type": target_type, "target_id": target_id, "reason": reason})

        refusals = [
            ("unknown reason", ("user", troll.id, "Реклама"), 400),
            ("blank reason", ("user", troll.id, "  "), 400),
            ("reason of the wrong type", ("user", troll.id, 5), 400),
            ("a separator without details", ("user", troll.id, "Спам — "), 400),
            ("details over 300 characters", ("user", troll.id, "Другое — " + "x" * 301), 400),
            ("unknown target type", ("server", troll.id, "Спам"), 400),
            ("no target", ("user", "", "Спам"), 400),
            ("oneself", ("user", rita.id, "Спам"), 400),
            ("unknown user", ("user", "404", "Спам"), 404),
            ("unknown message", ("message", "404", "Спам"), 404),
            ("a message of somebody else's DM", ("message", hidden["id"], "Спам"), 403),
            ("a message of a server not joined", ("message", elsewhere["id"], "Спам"), 403),
            ("one's own message", ("message", own["id"], "Спам"), 400),
        ]
        for name, args, status in refusals:
            with self.subTest(name):
                reply = report(*args)
                self.assertEqual(reply.status, status)
                self.assertTrue(reply.error)
        self.assertEqual(api(n, None, "POST", "/api/reports",
                             {"target_type": "user", "target_id": troll.id, "reason": "Спам"}).status, 401)

        ok(report("user", troll.id, "Спам"))
        ok(report("message", rude["id"], "Оскорбление или травля — " + "д" * 300))
        ok(report("message", rude["id"], "Оскорбление или травля — пишет гадости"))  # replaces the first
        ok(api(n, troll, "DELETE", f"/api/dms/{dm_room(rita, troll)}/messages/{rude['id']}"))

        conn = sqlite3.connect(self.db)
        self.addCleanup(conn.close)
        rows = conn.execute("SELECT target_type, target_id, target_user_id, room_id, message_text, category, reason"
                            " FROM reports WHERE reporter_id = ? ORDER BY target_type", (rita.id,)).fetchall()
        self.assertEqual(rows, [
            ("message", rude["id"], troll.id, dm_room(rita, troll), "грубость", "Оскорбление или травля",
             "Оскорбление или травля — пишет гадости"),
            ("user", troll.id, troll.id, "", "", "Спам", "Спам"),
        ], "the message's text stays with the report after the author deletes it")


if __name__ == "__main__":
    unittest.main()
