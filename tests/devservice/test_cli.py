"""Starting the service: what the command line accepts and refuses, and the readiness line."""

import os
import subprocess
import tempfile
import unittest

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


if __name__ == "__main__":
    unittest.main()
