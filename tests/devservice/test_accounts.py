"""Registration, sign-in, the session check and the token rules."""

import sqlite3
import unittest

from .support import ServiceTestCase, call, login, register, solved_captcha

USER_FIELDS = {"id", "nickname", "avatar", "avatarFrame", "banner", "badge", "callsDisabled",
               "friendRequestsPolicy", "callPolicy", "customStatus"}
PROFILE_FIELDS = {"createdAt", "status", "activity", "lastSeen"}


class AccountsTest(ServiceTestCase):
    def test_register_then_me_then_login_give_the_same_user(self):
        password = "Pa55-word-секрет"
        reg = register(self.node, "  Маргарита  ", "Rita@Example.test", password)
        self.assertEqual(reg.status, 200, reg.body)
        user = reg.body["user"]
        self.assertLessEqual(USER_FIELDS | PROFILE_FIELDS, set(user))
        self.assertEqual(user["nickname"], "Маргарита", "the nickname is stored trimmed")
        self.assertEqual((user["avatar"], user["avatarFrame"], user["banner"], user["badge"]), ("", "", "", ""))
        self.assertEqual((user["friendRequestsPolicy"], user["callPolicy"]), ("everyone", "everyone"))
        self.assertIs(user["callsDisabled"], False)
        self.assertIsInstance(user["id"], str)

        me = call(self.node.url, "GET", "/api/me", token=reg.body["token"])
        self.assertEqual(me.status, 200)
        self.assertEqual(me.body["user"], user)

        # The e-mail address is matched without regard to case; each sign-in is a new session.
        signed_in = login(self.node, "rita@example.TEST", password)
        self.assertEqual(signed_in.status, 200, signed_in.body)
        self.assertEqual(signed_in.body["user"]["id"], user["id"])
        self.assertNotEqual(signed_in.body["token"], reg.body["token"])
        for token in (reg.body["token"], signed_in.body["token"]):
            self.assertEqual(call(self.node.url, "GET", "/api/me", token=token).body["user"]["id"], user["id"])

    def test_registration_errors(self):
        self.assertEqual(register(self.node, "Taken", "taken@example.test").status, 200)
        cases = [
            ("blank nickname", "   ", "a1@example.test", "secret1", 400, "Ник обязателен"),
            ("nickname of 21 characters", "Щ" * 21, "a2@example.test", "secret1", 400, "Ник не длиннее 20 символов"),
            ("nickname with a control character", "bad\tnick", "a3@example.test", "secret1", 400,
             "Ник содержит недопустимые символы"),
            ("no e-mail", "Someone", "", "secret1", 400, "Введите email"),
            ("e-mail without domain", "Someone", "someone@", "secret1", 400, "Некорректный email"),
            ("e-mail with blank", "Someone", "some one@example.test", "secret1", 400, "Некорректный email"),
            ("no password", "Someone", "a4@example.test", "", 400, "Введите пароль"),
            ("short password", "Someone", "a5@example.test", "12345", 400, "Пароль должен быть не короче 6 символов"),
            ("long password", "Someone", "a6@example.test", "x" * 129, 400, "Пароль не длиннее 128 символов"),
            ("e-mail taken, other case", "Someone", " TAKEN@example.test", "secret1", 409,
             "Этот email уже зарегистрирован"),
            ("nickname taken, other case", "tAKEN", "a7@example.test", "secret1", 409, "Этот ник уже занят"),
        ]
        for name, nickname, email, password, status, message in cases:
            with self.subTest(name):
                reply = register(self.node, nickname, email, password)
                self.assertEqual((reply.status, reply.error), (status, message))
        self.assertEqual(register(self.node, "Щ" * 20, "a8@example.test", "secret").status, 200,
                         "20 characters and a 6-character password are allowed")

        conn = sqlite3.connect(self.db)
        self.addCleanup(conn.close)
        created = [r[0] for r in conn.execute("SELECT email_key FROM users WHERE email_key LIKE 'a_@example.test'")]
        self.assertEqual(created, ["a8@example.test"], "no refused registration left an account")

    def test_registration_without_the_captcha_creates_nothing(self):
        captcha_id, code = solved_captcha(self.node)
        wrong = ("2" if code[0] != "2" else "3") + code[1:]
        reply = call(self.node.url, "POST", "/api/register", {
            "nickname": "Bot", "email": "bot@example.test", "password": "secret1",
            "captcha_id": captcha_id, "captcha": wrong})
        self.assertEqual((reply.status, reply.error), (400, "Неверная капча"))
        self.assertEqual(register(self.node, "Bot", "bot@example.test", "secret1").status, 200,
                         "the refused attempt left nothing behind")

    def test_sign_in_errors_do_not_tell_which_part_was_wrong(self):
        self.assertEqual(register(self.node, "Signer", "signer@example.test", "right-password").status, 200)
        cases = [
            ("wrong password", "signer@example.test", "wrong-password", 401, "Неверный email или пароль"),
            ("unknown e-mail", "ghost@example.test", "right-password", 401, "Неверный email или пароль"),
            ("no password", "signer@example.test", "", 400, "Введите email и пароль"),
            ("no e-mail", "  ", "right-password", 400, "Введите email и пароль"),
        ]
        for name, email, password, status, message in cases:
            with self.subTest(name):
                reply = login(self.node, email, password)
                self.assertEqual((reply.status, reply.error), (status, message))
                self.assertNotIn("token", reply.body)

    def test_protected_routes_need_a_valid_bearer_token(self):
        token = register(self.node, "Holder", "holder@example.test").body["token"]
        headers = [
            ("no header", None, "Требуется авторизация"),
            ("other scheme", f"Basic {token}", "Требуется авторизация"),
            ("bearer without token", "Bearer ", "Требуется авторизация"),
            ("unknown token", "Bearer not-a-real-token", "Сессия недействительна, войдите снова"),
            ("token with a changed letter", "Bearer " + token[:-1] + ("A" if token[-1] != "A" else "B"),
             "Сессия недействительна, войдите снова"),
        ]
        for path in ("/api/me", "/api/users/search?nickname=Holder", "/api/users/1", "/api/users/1/achievements"):
            for name, header, message in headers:
                with self.subTest(path=path, case=name):
                    reply = call(self.node.url, "GET", path, authorization=header)
                    self.assertEqual((reply.status, reply.error), (401, message))
        self.assertEqual(call(self.node.url, "GET", "/api/me", authorization=f"bearer {token}").status, 200,
                         "the scheme is case-insensitive")

    def test_secrets_never_reach_the_log_or_the_database_in_clear(self):
        password = "very-secret-password-1"
        token = register(self.node, "Quiet", "quiet@example.test", password).body["token"]
        call(self.node.url, "GET", "/api/me", token=token)
        log = self.node.log_text()
        self.assertIn('"path":"/api/register"', log)
        for secret in (password, token, "quiet@example.test"):
            self.assertNotIn(secret, log)

        conn = sqlite3.connect(self.db)
        self.addCleanup(conn.close)
        dump = "\n".join(conn.iterdump())
        self.assertNotIn(password, dump)
        self.assertNotIn(token, dump)
        stored = conn.execute("SELECT password_hash FROM users WHERE email_key = 'quiet@example.test'").fetchone()[0]
        self.assertTrue(stored.startswith("scrypt$"))


if __name__ == "__main__":
    unittest.main()
