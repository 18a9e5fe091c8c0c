"""Fault injection: absent without --test-hooks, and each fault doing what a failover test needs."""

import asyncio
import http.client
import socket
import time
import unittest

import aiohttp

from .support import ServiceTestCase, call

HOOKS = [
    ("POST", "/__test__/health", {"status": 503}),
    ("POST", "/__test__/delay", {"ms": 100}),
    ("POST", "/__test__/drop", {"on": True}),
    ("POST", "/__test__/refuse", {"ms": 1000}),
    ("POST", "/__test__/respond", {"path": "/api/health", "status": 500, "body": None}),
    ("POST", "/__test__/gateway/refuse", {"status": 503}),
    ("POST", "/__test__/reset", {}),
    ("GET", "/__test__/faults", None),
    ("GET", "/__test__/captcha/anything", None),
]


class WithoutHooksTest(ServiceTestCase):
    NODE_ARGS = ()

    def test_hook_endpoints_do_not_exist(self):
        for method, path, body in HOOKS:
            with self.subTest(path=path):
                reply = call(self.node.url, method, path, body)
                self.assertEqual((reply.status, reply.error), (404, "Не найдено"))
        self.assertEqual(call(self.node.url, "GET", "/api/health").status, 200, "and nothing was injected")


class HooksTest(ServiceTestCase):
    def setUp(self):
        self.addCleanup(call, self.node.url, "POST", "/__test__/reset", {})

    def hook(self, path, body):
        reply = call(self.node.url, "POST", "/__test__/" + path, body)
        self.assertEqual(reply.status, 200, reply.body)
        return reply.body

    def test_health_answers_the_status_set_until_reset(self):
        self.hook("health", {"status": 503})
        reply = call(self.node.url, "GET", "/api/health")
        self.assertEqual(reply.status, 503)
        self.assertIn("error", reply.body)
        self.assertEqual(call(self.node.url, "GET", "/api/nodes").status, 200, "only the health probe is affected")
        self.hook("reset", {})
        self.assertEqual(call(self.node.url, "GET", "/api/health").status, 200)

    def test_delay_holds_matching_requests_past_a_client_timeout(self):
        self.hook("delay", {"ms": 4000, "prefix": "/api/health"})
        with self.assertRaises(TimeoutError):
            call(self.node.url, "GET", "/api/health", timeout=1)
        self.assertEqual(call(self.node.url, "GET", "/api/nodes", timeout=3).status, 200,
                         "paths outside the prefix are not delayed")

        self.hook("delay", {"ms": 500, "prefix": "/api/health"})
        started = time.monotonic()
        self.assertEqual(call(self.node.url, "GET", "/api/health", timeout=10).status, 200,
                         "a patient client gets the answer")
        self.assertGreaterEqual(time.monotonic() - started, 0.5)

    def test_drop_closes_the_connection_without_an_answer(self):
        self.hook("drop", {"on": True, "prefix": "/api/"})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
            call(self.node.url, "GET", "/api/health")
        self.assertEqual(call(self.node.url, "GET", "/__test__/faults").body["drop"], True,
                         "the hooks stay reachable to undo it")
        self.hook("drop", {"on": False})
        self.assertEqual(call(self.node.url, "GET", "/api/health").status, 200)
        dropped = [e for e in self.node.log_entries() if e.get("dropped")]
        self.assertEqual([(e["path"]) for e in dropped], ["/api/health"])

    def test_refuse_stops_listening_for_a_while_then_listens_again(self):
        # Connections opened before are cut too: a keep-alive HTTP connection and a gateway socket.
        kept = http.client.HTTPConnection(self.node.host, self.node.port, timeout=5)
        self.addCleanup(kept.close)
        kept.request("GET", "/api/health")
        self.assertEqual(kept.getresponse().read(), b'{"ok":true}')

        async def gateway_cut_by(action):
            async with aiohttp.ClientSession() as session:
                async with session.ws_connect(self.node.url + "/ws", timeout=5) as ws:
                    await ws.send_str('{"type": "Ping"}')
                    self.assertEqual((await asyncio.wait_for(ws.receive(), 5)).json(), {"type": "Pong"})
                    result = await asyncio.get_running_loop().run_in_executor(None, action)
                    message = await asyncio.wait_for(ws.receive(), 5)
                    return result, message.type

        state, ending = asyncio.run(gateway_cut_by(lambda: self.hook("refuse", {"ms": 2000})))
        self.assertTrue(state["refusing"])
        self.assertIn(ending, (aiohttp.WSMsgType.CLOSED, aiohttp.WSMsgType.ERROR), "no close frame, just gone")

        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection((self.node.host, self.node.port), timeout=2).close()
        kept.request("GET", "/api/health")
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
            kept.getresponse()

        deadline = time.monotonic() + 10
        while True:
            try:
                self.assertEqual(call(self.node.url, "GET", "/api/health").status, 200)
                break
            except ConnectionRefusedError:
                self.assertLess(time.monotonic(), deadline, "the node never listened again")
                time.sleep(0.1)
        self.assertFalse(call(self.node.url, "GET", "/__test__/faults").body["refusing"])

    def test_gateway_refuse_answers_upgrades_with_the_status_then_lets_them_through(self):
        async def connect():
            """The status of an upgrade: 101 when a socket opened (and answered a Ping), else the refusal's."""
            async with aiohttp.ClientSession() as session:
                try:
                    async with session.ws_connect(self.node.url + "/ws", timeout=5) as ws:
                        await ws.send_str('{"type": "Ping"}')
                        self.assertEqual((await asyncio.wait_for(ws.receive(), 5)).json(), {"type": "Pong"})
                        return 101
                except aiohttp.WSServerHandshakeError as exc:
                    return exc.status

        async def run():
            async with aiohttp.ClientSession() as session:
                async with session.ws_connect(self.node.url + "/ws", timeout=5) as kept:
                    clock = asyncio.get_running_loop().time
                    ends = clock() + 2.5
                    await asyncio.to_thread(self.hook, "gateway/refuse", {"status": 503, "ms": 2500})
                    during = await connect()
                    answer = await asyncio.to_thread(call, self.node.url, "GET", "/ws")
                    health = await asyncio.to_thread(call, self.node.url, "GET", "/api/health")
                    await kept.send_str('{"type": "Ping"}')
                    kept_pong = (await asyncio.wait_for(kept.receive(), 5)).json()
                    await asyncio.sleep(ends + 0.2 - clock())
                    after = await connect()
                    await asyncio.to_thread(self.hook, "gateway/refuse", {"status": 502})
                    await asyncio.sleep(1.0)
                    until_reset = await connect()
                    await asyncio.to_thread(self.hook, "reset", {})
                    return during, answer, health.status, kept_pong, after, until_reset, await connect()

        during, answer, health, kept_pong, after, until_reset, reset = asyncio.run(run())
        self.assertEqual(during, 503)
        self.assertEqual(answer.status, 503)
        self.assertIsInstance(answer.error, str, "a JSON error like the service's others")
        self.assertEqual(health, 200, "only the gateway's upgrades are refused")
        self.assertEqual(kept_pong, {"type": "Pong"}, "a socket opened before stays up")
        self.assertEqual(after, 101, "the refusal ended after its ms")
        self.assertEqual(until_reset, 502, "without ms it lasts")
        self.assertEqual(reset, 101)

    def test_scripted_answers_replace_the_real_one_for_the_given_count(self):
        cases = [
            ("empty 500", {"status": 500, "body": None}, 500, None),
            ("empty success", {"status": 200, "body": None}, 200, None),
            ("error text", {"status": 502, "body": {"error": "Шлюз недоступен"}}, 502, {"error": "Шлюз недоступен"}),
            ("not JSON", {"status": 200, "body": "<html>"}, 200, "<html>"),
        ]
        for name, answer, status, body in cases:
            with self.subTest(name):
                self.hook("respond", {"path": "/api/nodes", **answer})
                reply = call(self.node.url, "GET", "/api/nodes")
                self.assertEqual((reply.status, reply.body), (status, body))
                self.assertIn("self", call(self.node.url, "GET", "/api/nodes").body, "used once, then real again")

        self.hook("respond", {"path": "/api/nodes", "method": "POST", "status": 503, "body": None, "times": 0})
        self.assertEqual(call(self.node.url, "GET", "/api/nodes").status, 200, "another method is not matched")
        for _ in range(3):
            self.assertEqual(call(self.node.url, "POST", "/api/nodes").status, 503, "times 0 lasts until reset")
        self.hook("reset", {})
        self.assertEqual(call(self.node.url, "POST", "/api/nodes").status, 405)

    def test_reveal_gives_the_code_of_an_unused_captcha_only(self):
        captcha_id = call(self.node.url, "GET", "/api/captcha").body["id"]
        revealed = call(self.node.url, "GET", f"/__test__/captcha/{captcha_id}")
        self.assertEqual(revealed.status, 200)
        self.assertEqual(set(revealed.body), {"id", "code"})
        self.assertEqual(revealed.body["id"], captcha_id)
        self.assertEqual(call(self.node.url, "GET", "/__test__/captcha/no-such-captcha").status, 404)

    def test_bad_hook_arguments_are_400(self):
        cases = [("health", {"status": 99}), ("health", {"status": "503"}), ("health", {}),
                 ("delay", {"ms": -1}), ("delay", {"ms": 10, "prefix": "api"}), ("drop", {"on": "yes"}),
                 ("refuse", {"ms": 0}), ("refuse", {"ms": True}),
                 ("respond", {"path": "/api/me", "status": 500}), ("respond", {"path": "api/me", "body": None}),
                 ("respond", {"path": "/__test__/faults", "status": 500, "body": None}),
                 ("gateway/refuse", {"status": 200}), ("gateway/refuse", {"status": 503, "ms": -1})]
        for path, body in cases:
            with self.subTest(path=path, body=body):
                reply = call(self.node.url, "POST", "/__test__/" + path, body)
                self.assertEqual(reply.status, 400)
                self.assertIn("error", reply.body)
        self.assertEqual(call(self.node.url, "GET", "/api/health").status, 200, "nothing was changed")


if __name__ == "__main__":
    unittest.main()
