"""Health, the node directory, the JSON error convention, the request log and the gateway socket."""

import asyncio
import json
import os
import signal
import socket
import unittest

import aiohttp
from aiohttp import web
from aiohttp.test_utils import TestClient, TestServer

from devservice import api

from .support import ServiceTestCase, call, register


class NodeDirectoryTest(ServiceTestCase):
    NODE_ARGS = (
        "--peer", "http://127.0.0.1:9101/",
        "--peer", "http://127.0.0.1:9102",
        "--peer", "http://127.0.0.1:9101",  # the same node again, without the slash
    )

    def test_health_answers_200_json(self):
        reply = call(self.node.url, "GET", "/api/health")
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.body, {"ok": True})

    def test_nodes_lists_self_and_each_peer_once_normalised(self):
        reply = call(self.node.url, "GET", "/api/nodes")
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.body, {
            "self": {"url": self.node.url},
            "nodes": [{"url": "http://127.0.0.1:9101"}, {"url": "http://127.0.0.1:9102"}],
        })

    def test_public_url_replaces_self_and_is_left_out_of_the_peers(self):
        node = self.start_node("--public-url", "http://127.0.0.1:9101/", "--peer", "http://127.0.0.1:9101",
                               "--peer", "http://127.0.0.1:9103")
        reply = call(node.url, "GET", "/api/nodes")
        self.assertEqual(reply.body, {"self": {"url": "http://127.0.0.1:9101"},
                                      "nodes": [{"url": "http://127.0.0.1:9103"}]})


class ErrorConventionTest(ServiceTestCase):
    def test_client_errors_answer_json_with_4xx(self):
        cases = [
            ("unknown route", "GET", "/api/no-such-thing", None, 404, "Не найдено"),
            ("unknown root path", "GET", "/", None, 404, "Не найдено"),
            ("wrong method", "DELETE", "/api/health", None, 405, "Метод не поддерживается"),
            ("broken JSON", "POST", "/api/login", b'{"email": ', 400, "Некорректный JSON в теле запроса"),
            ("not UTF-8", "POST", "/api/login", b'{"email": "\xff"}', 400, "Некорректный JSON в теле запроса"),
            ("JSON array", "POST", "/api/login", b"[1, 2]", 400, "Тело запроса должно быть JSON-объектом"),
            ("JSON text", "POST", "/api/register", b'"hello"', 400, "Тело запроса должно быть JSON-объектом"),
            ("wrong field type", "POST", "/api/login", b'{"email": 5, "password": "x"}', 400,
             "Поле email должно быть строкой"),
        ]
        for name, method, path, raw, status, message in cases:
            with self.subTest(name):
                reply = call(self.node.url, method, path, raw=raw)
                self.assertEqual(reply.status, status)
                self.assertEqual(reply.headers.get("Content-Type", "").split(";")[0], "application/json")
                self.assertEqual(reply.body, {"error": message})

    def test_bodies_json_takes_but_the_service_cannot_are_400_and_change_nothing(self):
        reg = register(self.node, "Hostile", "hostile@example.test")
        self.assertEqual(reg.status, 200, reg.body)
        path, token = f"/api/users/{reg.body['user']['id']}", reg.body["token"]
        cases = [
            ("arrays nested 100000 deep", b"[" * 100_000 + b"]" * 100_000),
            ("objects nested 100000 deep, unfinished", b'{"a":' * 100_000),
            ("integer of 5000 digits", b'{"nickname": "Hostile", "x": ' + b"7" * 5000 + b"}"),
            ("integer beyond 64 bits", b'{"avatar_frame": 18446744073709551616}'),
            ("NaN", b'{"avatar_frame": NaN}'),
            ("infinity written as 1e400", b'{"avatar_frame": 1e400}'),
            ("lone surrogate escape in a stored text", b'{"nickname": "Bad\\ud800"}'),
            ("lone low surrogate escape", b'{"nickname": "\\udfff"}'),
            ("lone surrogate escape in a key", b'{"\\ud800": 1}'),
            ("surrogate encoded as UTF-8 bytes", b'{"nickname": "\xed\xa0\x80"}'),
        ]
        for name, raw in cases:
            with self.subTest(name):
                reply = call(self.node.url, "PATCH", path, raw=raw, token=token)
                self.assertEqual((reply.status, reply.body), (400, {"error": "Некорректный JSON в теле запроса"}))
        self.assertEqual(call(self.node.url, "GET", "/api/me", token=token).body["user"]["nickname"], "Hostile")
        self.assertEqual([e for e in self.node.log_entries() if e["level"] == "error"], [])

    def test_request_lines_and_headers_that_are_not_utf8_are_4xx(self):
        token = register(self.node, "Bytes", "bytes@example.test").body["token"].encode()
        cases = [
            ("path", b"/api/users/\xff", token, 400, "Некорректный запрос"),
            ("query", b"/api/users/search?nickname=\xed\xa0\x80", token, 400, "Некорректный запрос"),
            ("hook path", b"/__test__/captcha/\xff", token, 400, "Некорректный запрос"),
            ("bearer token", b"/api/me", b"\xff\xfe", 401, "Сессия недействительна, войдите снова"),
        ]
        for name, target, bearer, status, message in cases:
            with self.subTest(name):
                with socket.create_connection((self.node.host, self.node.port), timeout=10) as sock:
                    sock.sendall(b"GET " + target + b" HTTP/1.1\r\nHost: test\r\nConnection: close\r\n"
                                 b"Authorization: Bearer " + bearer + b"\r\n\r\n")
                    answer = b""
                    while chunk := sock.recv(65536):
                        answer += chunk
                head, _, body = answer.partition(b"\r\n\r\n")
                self.assertEqual(int(head.split()[1]), status, answer)
                self.assertEqual(json.loads(body), {"error": message})
        self.assertEqual([e for e in self.node.log_entries() if e["level"] == "error"], [])

    def test_wrong_method_keeps_the_allow_header(self):
        reply = call(self.node.url, "POST", "/api/health")
        self.assertEqual(reply.status, 405)
        self.assertIn("GET", reply.headers.get("Allow", ""))

    def test_oversized_body_is_413_json(self):
        reply = call(self.node.url, "POST", "/api/login", raw=b"{" + b" " * (9 * 1024 * 1024) + b"}")
        self.assertEqual(reply.status, 413)
        self.assertEqual(reply.error, "Слишком большой запрос")

    def test_every_request_is_logged_once_with_method_path_status_and_duration(self):
        call(self.node.url, "GET", "/api/nodes?secret-query=1")
        call(self.node.url, "GET", "/api/missing")
        entries = [e for e in self.node.log_entries() if "method" in e]
        nodes = [e for e in entries if e["path"] == "/api/nodes"]
        missing = [e for e in entries if e["path"] == "/api/missing"]
        self.assertEqual(len(nodes), 1)
        self.assertEqual(len(missing), 1)
        self.assertEqual((nodes[0]["method"], nodes[0]["status"]), ("GET", 200))
        self.assertEqual(missing[0]["status"], 404)
        self.assertIsInstance(nodes[0]["ms"], (int, float))
        self.assertEqual(nodes[0]["node"], self.node.url)
        self.assertNotIn("secret-query", self.node.log_text())


class UnexpectedFailureTest(unittest.TestCase):
    def test_an_exception_in_a_handler_is_500_json_without_details(self):
        async def broken(request):
            raise RuntimeError("secret detail of the failure")

        async def run():
            app = web.Application(middlewares=[api.errors_middleware])
            app.router.add_get("/broken", broken)
            async with TestClient(TestServer(app, host="127.0.0.1")) as client:
                response = await client.get("/broken")
                return response.status, await response.text()

        with self.assertLogs("devservice", "ERROR") as logs:
            status, text = asyncio.run(run())
        self.assertEqual(status, 500)
        self.assertEqual(json.loads(text), {"error": "Внутренняя ошибка сервера"})
        self.assertNotIn("secret detail", text)
        self.assertIn("secret detail", "\n".join(logs.output), "the traceback goes to the log instead")


class GatewaySocketTest(ServiceTestCase):
    def exchange(self, frames):
        """Sends the frames and a final Ping; collects what arrives until one Pong per Ping has come."""
        pings = 1 + sum(1 for f in frames if f == json.dumps({"type": "Ping"}))

        async def run():
            async with aiohttp.ClientSession() as session:
                async with session.ws_connect(self.node.url + "/ws", timeout=5) as ws:
                    for frame in frames:
                        if isinstance(frame, bytes):
                            await ws.send_bytes(frame)
                        else:
                            await ws.send_str(frame)
                    await ws.send_str(json.dumps({"type": "Ping"}))
                    received = []
                    while True:
                        message = await asyncio.wait_for(ws.receive(), 5)
                        self.assertEqual(message.type, aiohttp.WSMsgType.TEXT, message)
                        received.append(json.loads(message.data))
                        if received.count({"type": "Pong"}) == pings:
                            return received

        return asyncio.run(run())

    def test_ping_is_answered_with_pong(self):
        self.assertEqual(self.exchange([]), [{"type": "Pong"}])

    def test_bad_and_unknown_frames_are_dropped_and_the_socket_stays_open(self):
        frames = ["not json", "[1,2]", '{"no_type": 1}', '{"type": 7}', '{"type": "NoSuchType"}',
                  b"\x00\x01", json.dumps({"type": "Ping"})]
        # Only the two Pings get an answer; everything else is silently ignored.
        self.assertEqual(self.exchange(frames), [{"type": "Pong"}, {"type": "Pong"}])


    def test_a_stop_signal_closes_open_sockets_as_going_away_and_ends_the_node(self):
        async def run(node, signum):
            async with aiohttp.ClientSession() as session:
                async with session.ws_connect(node.url + "/ws", timeout=5) as ws:
                    await ws.send_str(json.dumps({"type": "Ping"}))
                    self.assertEqual((await asyncio.wait_for(ws.receive(), 5)).json(), {"type": "Pong"})
                    os.kill(node.proc.pid, signum)
                    message = await asyncio.wait_for(ws.receive(), 5)
                    exit_code = await asyncio.to_thread(node.proc.wait, 5)
                    return exit_code, message.type, message.data  # a close frame carries its code

        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum.name):
                self.assertEqual(asyncio.run(run(self.start_node(), signum)), (0, aiohttp.WSMsgType.CLOSE, 1001))


if __name__ == "__main__":
    unittest.main()
