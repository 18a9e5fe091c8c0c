"""The demo seeding: accounts that sign in, the shared server, two days of history, and a second run."""

import os
import subprocess

from devservice import demo

from .realtime import User, api, new_user, ok
from .support import PYTHON, ROOT, ServiceTestCase, login


def run_demo(db: str) -> str:
    done = subprocess.run([PYTHON, "-m", "devservice.demo", "--db", db], cwd=ROOT, capture_output=True, text=True,
                          timeout=60, env={**os.environ, "PYTHONDONTWRITEBYTECODE": "1"})
    assert done.returncode == 0, done.stderr
    return done.stdout


class DemoSeedTest(ServiceTestCase):
    NODE_ARGS = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A database the service already used: an account of someone else is there before the demo.
        cls.node = cls.start_node("--test-hooks")
        cls.stranger = new_user(cls.node, "Stranger")
        cls.first_output = run_demo(cls.db)
        cls.second_output = run_demo(cls.db)

    def sign_in(self, account: demo.DemoUser) -> User:
        reply = login(self.node, account.email, account.password)
        self.assertEqual(reply.status, 200, reply.body)
        return User(reply.body["user"]["id"], reply.body["token"], account.nickname)

    def test_the_printed_accounts_sign_in_and_share_the_demo_server(self):
        for account in demo.USERS:
            self.assertIn(account.email, self.first_output)
            self.assertIn(account.password, self.first_output)
        anna, boris = (self.sign_in(account) for account in demo.USERS)
        for user, role in ((anna, "owner"), (boris, "member")):
            with self.subTest(user.nickname):
                servers = ok(api(self.node, user, "GET", "/api/servers"))["servers"]
                self.assertEqual([s["name"] for s in servers], ["VEMRA Demo"])
                self.assertEqual(servers[0]["myRole"], role)
                self.assertEqual([(c["name"], c["type"]) for c in servers[0]["channels"]],
                                 [("general", "text"), ("random", "text"), ("Voice", "voice")])
        friends = ok(api(self.node, anna, "GET", "/api/friends"))["friends"]
        self.assertEqual([f["id"] for f in friends], [boris.id])

    def test_the_printed_invite_code_lets_anyone_join(self):
        self.assertIn(demo.INVITE_CODE, self.first_output)
        newcomer = new_user(self.node, "Newcomer")
        joined = ok(api(self.node, newcomer, "POST", "/api/join-link", {"code": demo.INVITE_CODE}))["server"]
        self.assertEqual(joined["name"], demo.SERVER_NAME)
        self.assertEqual(joined["myRole"], "member")

    def test_two_days_of_history_by_both_in_both_text_channels(self):
        anna, boris = (self.sign_in(account) for account in demo.USERS)
        server = ok(api(self.node, boris, "GET", "/api/servers"))["servers"][0]
        everything = []
        for channel in server["channels"][:2]:
            history = ok(api(self.node, boris, "GET", f"/api/messages?room_id={channel['id']}&limit=100"))
            messages = history["messages"]
            self.assertFalse(history["has_more"])
            self.assertEqual({m["user_id"] for m in messages}, {anna.id, boris.id}, channel["name"])
            stamps = [m["timestamp"] for m in messages]
            self.assertEqual(stamps, sorted(stamps))
            everything += messages
        self.assertEqual(len(everything), len(demo.CONVERSATION))
        stamps = sorted(m["timestamp"] for m in everything)
        self.assertGreater(stamps[-1] - stamps[0], demo.DAY_MS)
        self.assertLessEqual(stamps[-1] - stamps[0], 2 * demo.DAY_MS)
        # Paging by id walks the history in time order: ids were made for the times they carry.
        general = server["channels"][0]["id"]
        page = ok(api(self.node, boris, "GET", f"/api/messages?room_id={general}&limit=5"))["messages"]
        older = ok(api(self.node, boris, "GET", f"/api/messages?room_id={general}&limit=5&before={page[0]['id']}"))["messages"]
        self.assertTrue(older and older[-1]["timestamp"] < page[0]["timestamp"])

    def test_a_second_run_adds_nothing(self):
        self.assertIn("already in", self.second_output)
        anna = self.sign_in(demo.USERS[0])
        self.assertEqual(len(ok(api(self.node, anna, "GET", "/api/servers"))["servers"]), 1)
        self.assertEqual(ok(api(self.node, self.stranger, "GET", "/api/servers"))["servers"], [])

