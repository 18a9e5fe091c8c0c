"""Starting and stopping the service: what the command line accepts and refuses, the readiness line, and
the signals that end it."""

import base64
import contextlib
import json
import os
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from .realtime import api, create_server, new_user
from .support import PYTHON, ROOT, Node, call


def run_service(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run([PYTHON, "-m", "devservice", *args], cwd=ROOT, capture_output=True, text=True,
                          timeout=30)


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="devservice-cli-")
        self.addCleanup(self.tmp.cleanup)
        self.db = os.path.join(self.tmp.name, "db.sqlite3")

    def test_refused_before_listening(self):
        # None of these may bind a socket: each is refused while the arguments are read.
        cases = [
            (["--host", "0.0.0.0"], "not a loopback address"),
            (["--host", "192.0.2.10"], "not a loopback address"),
            (["--host", "0.0.0.0", "--allow-non-loopback", "--test-hooks"], "--test-hooks is only allowed"),
            (["--host", "example.invalid"], "must be an IP address"),
            (["--peer", "127.0.0.1:9000"], "not a base URL"),
            (["--peer", "http://127.0.0.1:9000/api"], "not a base URL"),
            (["--public-url", "ftp://127.0.0.1"], "not a base URL"),
            (["--port", "70000"], "port out of range"),
            (["--captcha-ttl", "0"], "greater than 0"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run_service("--port", "0", "--db", self.db, *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")
        self.assertFalse(os.path.exists(self.db), "a refused start must not create the database")

    def test_readiness_line_names_the_bound_port_and_ipv6_loopback_works(self):
        for host in ("127.0.0.1", "::1"):
            with self.subTest(host=host):
                node = Node(self.db, "--host", host, workdir=self.tmp.name)
                self.addCleanup(node.stop)
                node.start()
                self.assertNotEqual(node.port, 0)
                expected = f"http://[{host}]:{node.port}" if ":" in host else f"http://{host}:{node.port}"
                self.assertEqual(node.url, expected)
                self.assertEqual(call(node.url, "GET", "/api/health").status, 200)
                self.assertEqual(node.stop(), 0, "SIGTERM should end the service cleanly")

    def test_port_in_use_is_reported_without_a_traceback(self):
        first = Node(self.db, workdir=self.tmp.name)
        self.addCleanup(first.stop)
        first.start()
        result = run_service("--port", str(first.port), "--db", self.db)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"cannot listen on 127.0.0.1:{first.port}", result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        self.assertEqual(result.stdout, "")


def exit_code_within(node: Node, seconds: float) -> int | None:
    """The node's exit code, or None when it is still running after the given time."""
    try:
        return node.proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


@contextlib.contextmanager
def database_held(db: str):
    """Holds the database's write lock: every write of the service waits meanwhile."""
    conn = sqlite3.connect(db, isolation_level=None)
    try:
        conn.execute("BEGIN IMMEDIATE")
        yield
        conn.execute("ROLLBACK")
    finally:
        conn.close()


def masked_frame(message: dict) -> bytes:
    payload = json.dumps(message).encode()
    assert len(payload) < 126
    return bytes([0x81, 0x80 | len(payload)]) + b"\0\0\0\0" + payload  # a zero mask leaves it as it is


class StopSignalTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="devservice-stop-")
        self.addCleanup(self.tmp.cleanup)
        self.db = os.path.join(self.tmp.name, "db.sqlite3")

    def node(self) -> Node:
        node = Node(self.db, "--test-hooks", workdir=self.tmp.name)
        self.addCleanup(node.stop)
        return node

    def test_sigterm_ends_the_service_while_a_client_reads_nothing(self):
        node = self.node().start()
        ann = new_user(node, "Ann")
        room = create_server(node, ann)["text_channel"]
        client = socket.socket()
        self.addCleanup(client.close)
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        client.connect((node.host, node.port))
        client.sendall(b"GET /ws HTTP/1.1\r\nHost: test\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       b"Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " + base64.b64encode(os.urandom(16)) +
                       b"\r\n\r\n" + masked_frame({"type": "Identify", "token": ann.token}))
        self.assertTrue(client.recv(12).startswith(b"HTTP/1.1 101"))
        # From here on the client reads nothing. Messages of 8 kB each fill the service's send buffer even
        # at its largest.
        largest_buffer = int(Path("/proc/sys/net/ipv4/tcp_wmem").read_text().split()[2])
        for _ in range(largest_buffer // 8000 + 100):
            self.assertEqual(api(node, ann, "POST", f"/api/channels/{room}/messages", {"text": "щ" * 4000}).status, 200)
        # A frame whose write waits for the database keeps the socket's handler busy, so that the shutdown
        # itself has to put the close frame into the full buffer.
        with database_held(self.db):
            client.sendall(masked_frame({"type": "SetStatus", "status": "dnd"}))
            time.sleep(0.3)
            os.kill(node.proc.pid, signal.SIGTERM)
            time.sleep(0.3)
        self.assertEqual(exit_code_within(node, 8), 0)

    def test_a_signal_during_start_up_ends_the_service_cleanly(self):
        self.assertEqual(self.node().start().stop(), 0)  # a database of the current version
        node = self.node()
        with database_held(self.db):
            # Opening the database waits for the lock: the service is still starting while it is held.
            node.launch()
            fds = f"/proc/{node.proc.pid}/fd"
            deadline = time.monotonic() + 15
            while not any(os.path.realpath(os.path.join(fds, fd)) == os.path.realpath(self.db)
                          for fd in os.listdir(fds)):
                self.assertLess(time.monotonic(), deadline, "the service never opened its database")
                time.sleep(0.02)
            os.kill(node.proc.pid, signal.SIGTERM)
            time.sleep(0.3)
        self.assertEqual(exit_code_within(node, 5), 0)
        self.assertEqual(node.proc.stdout.read(), b"", "it stopped before it listened")


if __name__ == "__main__":
    unittest.main()
