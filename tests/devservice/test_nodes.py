"""Several nodes on one database: each names itself and its peers, and any node serves any session."""

import threading
import unittest

from .support import Node, ServiceTestCase, call, free_port, register, solved_captcha


class SharedDatabaseTest(ServiceTestCase):
    NODE_ARGS = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Both start at once on a database that does not exist yet: they race to create and migrate it.
        ports = [free_port(), free_port()]
        urls = [f"http://127.0.0.1:{p}" for p in ports]
        cls.nodes = []
        for port, peer in zip(ports, reversed(urls)):
            node = Node(cls.db, "--test-hooks", "--peer", peer, workdir=cls._tmp.name)
            cls.addClassCleanup(node.stop)
            cls.nodes.append(node.launch(port))
        for node in cls.nodes:
            node.wait_ready()
        cls.a, cls.b = cls.nodes

    def test_each_node_reports_itself_and_the_other(self):
        for me, other in ((self.a, self.b), (self.b, self.a)):
            with self.subTest(node=me.url):
                body = call(me.url, "GET", "/api/nodes").body
                self.assertEqual(body, {"self": {"url": me.url}, "nodes": [{"url": other.url}]})

    def test_a_session_and_a_captcha_from_one_node_work_on_the_other(self):
        reply = register(self.a, "Roamer", "roamer@example.test", "roaming-pass")
        self.assertEqual(reply.status, 200, reply.body)
        me_on_b = call(self.b.url, "GET", "/api/me", token=reply.body["token"])
        self.assertEqual((me_on_b.status, me_on_b.body["user"]["id"]), (200, reply.body["user"]["id"]))

        # The sign-in form got its captcha from A, then A failed and the client moved to B.
        captcha_id, code = solved_captcha(self.a)
        signed_in = call(self.b.url, "POST", "/api/login", {"email": "roamer@example.test",
                                                            "password": "roaming-pass",
                                                            "captcha_id": captcha_id, "captcha": code})
        self.assertEqual(signed_in.status, 200, signed_in.body)
        # And the captcha is used up on every node.
        again = call(self.a.url, "POST", "/api/login", {"email": "roamer@example.test", "password": "roaming-pass",
                                                        "captcha_id": captcha_id, "captcha": code})
        self.assertEqual(again.error, "Неверная капча")

    def test_the_same_address_registered_on_both_nodes_at_once_makes_one_account(self):
        for attempt in range(3):
            email = f"race{attempt}@example.test"
            bodies = []
            for node, nickname in ((self.a, f"RaceA{attempt}"), (self.b, f"RaceB{attempt}")):
                captcha_id, code = solved_captcha(node)
                bodies.append((node, {"nickname": nickname, "email": email, "password": "secret1",
                                      "captcha_id": captcha_id, "captcha": code}))
            statuses = []
            start = threading.Barrier(len(bodies))

            def send(node, body):
                start.wait()
                statuses.append(call(node.url, "POST", "/api/register", body).status)

            threads = [threading.Thread(target=send, args=item) for item in bodies]
            for t in threads:
                t.start()
            for t in threads:
                t.join(timeout=15)
            with self.subTest(attempt=attempt):
                self.assertEqual(sorted(statuses), [200, 409])

    def test_a_node_that_stops_leaves_the_other_serving(self):
        third = self.start_node("--test-hooks", db=self.db)
        token = register(third, "Survivor", "survivor@example.test").body["token"]
        self.assertEqual(third.stop(), 0)
        self.assertEqual(call(self.a.url, "GET", "/api/me", token=token).status, 200)


if __name__ == "__main__":
    unittest.main()
