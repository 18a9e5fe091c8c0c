"""Registration, sign-in, the session check and the token rules."""

import os
import sqlite3
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

from devservice.throttle import FailureLimit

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


class FailureLimitTest(unittest.TestCase):
    """The sliding window itself, on a clock the test moves."""

    def test_failures_hold_a_key_off_until_the_oldest_leaves_the_window(self):
        now = [0.0]
        limit = FailureLimit(3, 10.0, clock=lambda: now[0])
        cases = [
            # (time, action, the wait answered after it)
            (0.0, "fail", 0.0),
            (4.0, "fail", 0.0),
            (9.0, "fail", 1.0),   # three within 10 s: until the first is 10 s old
            (9.5, None, 0.5),
            (10.0, None, 0.0),    # the first has left the window; two remain
            (11.0, "fail", 3.0),  # 4.0, 9.0 and 11.0 count now
            (12.0, "clear", 0.0),
            (12.0, "fail", 0.0),
        ]
        for at, action, wait in cases:
            with self.subTest(at=at, action=action):
                now[0] = at
                if action == "fail":
                    limit.count("key")
                elif action == "clear":
                    limit.clear("key")
                self.assertAlmostEqual(limit.retry_after("key"), wait)
                self.assertEqual(limit.retry_after("other key"), 0.0, "keys are counted apart")

    def test_a_forgiven_failure_no_longer_counts(self):
        limit = FailureLimit(2, 60.0, clock=lambda: 5.0)
        limit.count("key")
        mark = limit.count("key")
        self.assertGreater(limit.retry_after("key"), 0)
        limit.forgive("key", mark)
        self.assertEqual(limit.retry_after("key"), 0.0)


class SignInLimitTest(ServiceTestCase):
    """Failed sign-ins per account and per client address; each client here connects from an address of
    its own in 127.0.0.0/8."""

    LIMIT = 10  # the service's default

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for name in ("Target", "Other"):
            assert register(cls.node, name, f"{name.lower()}@example.test", "right-password").status == 200

    def attempts(self, email, password, source, n):
        return [login(self.node, email, password, source).status for _ in range(n)]

    def assert_held_off(self, reply):
        self.assertEqual(reply.status, 429, reply.body)
        self.assertRegex(reply.error, r"^Слишком много неудачных попыток входа\. Попробуйте снова через \d+ мин\.$")
        self.assertGreater(int(reply.headers["Retry-After"]), 0)
        self.assertNotIn("token", reply.body)

    def test_an_account_is_held_off_after_the_limit_and_a_success_starts_it_again(self):
        self.assertEqual(self.attempts("target@example.test", "wrong", "127.0.0.2", self.LIMIT - 1),
                         [401] * (self.LIMIT - 1))
        self.assertEqual(login(self.node, "target@example.test", "right-password", "127.0.0.2").status, 200)
        # From other addresses, so that only the account's count can be what stops them.
        self.assertEqual(self.attempts("TARGET@example.test", "wrong", "127.0.0.3", self.LIMIT // 2) +
                         self.attempts("target@example.test", "wrong", "127.0.0.4", self.LIMIT - self.LIMIT // 2),
                         [401] * self.LIMIT, "the success started the count again")
        self.assert_held_off(login(self.node, "target@example.test", "right-password", "127.0.0.5"))
        self.assertEqual(login(self.node, "other@example.test", "right-password", "127.0.0.5").status, 200,
                         "other accounts are not affected")

    def test_an_address_is_held_off_after_the_limit_of_failures_but_successes_do_not_count(self):
        address = "127.0.0.6"
        emails = [f"nobody{i}@example.test" for i in range(self.LIMIT - 1)]
        self.assertEqual([login(self.node, e, "whatever", address).status for e in emails], [401] * len(emails))
        self.assertEqual(self.attempts("other@example.test", "right-password", address, 3), [200] * 3)
        self.assertEqual(login(self.node, "someone@example.test", "whatever", address).status, 401,
                         "the successes did not count")
        self.assert_held_off(login(self.node, "other@example.test", "right-password", address))
        self.assertEqual(login(self.node, "other@example.test", "right-password", "127.0.0.7").status, 200,
                         "another address is not affected")

    def test_attempts_sent_side_by_side_do_not_pass_the_limit(self):
        address = "127.0.0.8"
        captchas = [solved_captcha(self.node) for _ in range(self.LIMIT + 5)]

        def attempt(captcha):
            return call(self.node.url, "POST", "/api/login", {
                "email": "parallel@example.test", "password": "wrong", "captcha_id": captcha[0],
                "captcha": captcha[1]}, source=address).status

        with ThreadPoolExecutor(len(captchas)) as pool:
            statuses = sorted(pool.map(attempt, captchas))
        self.assertEqual(statuses, [401] * self.LIMIT + [429] * 5)

    def test_the_limit_and_the_window_can_be_set(self):
        node = self.start_node("--test-hooks", "--sign-in-failures", "2", "--sign-in-window", "1",
                               db=os.path.join(self._tmp.name, "window.sqlite3"))
        self.assertEqual(register(node, "Quick", "quick@example.test", "right-password").status, 200)
        self.assertEqual([login(node, "quick@example.test", "wrong").status for _ in range(2)], [401, 401])
        self.assert_held_off(login(node, "quick@example.test", "right-password"))
        time.sleep(1.1)
        self.assertEqual(login(node, "quick@example.test", "right-password").status, 200)


if __name__ == "__main__":
    unittest.main()
