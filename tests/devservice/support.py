"""Starting real service processes on loopback and talking HTTP to them."""

from __future__ import annotations

import http.client
import json
import os
import select
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time
import unittest
from dataclasses import dataclass
from pathlib import Path
from typing import Any
from urllib.parse import urlsplit

ROOT = Path(__file__).resolve().parents[2]
PYTHON = "/usr/bin/python3"
READY_PREFIX = "devservice listening on "


class Node:
    """One service process on a free loopback port, ended by its PID."""

    def __init__(self, db: str, *args: str, workdir: str):
        self.db = db
        self.args = list(args)
        self.log_path = os.path.join(workdir, f"node-{os.urandom(4).hex()}.log")
        self.proc: subprocess.Popen | None = None
        self.url = ""

    def start(self, timeout: float = 15.0) -> "Node":
        return self.launch().wait_ready(timeout)

    def launch(self, port: int = 0) -> "Node":
        """Starts the process without waiting for it; see wait_ready."""
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(
                [PYTHON, "-m", "devservice", "--port", str(port), "--db", self.db, *self.args],
                cwd=ROOT, stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL,
            )
        return self

    def wait_ready(self, timeout: float = 15.0) -> "Node":
        line = self._read_line(timeout)
        if not line.startswith(READY_PREFIX):
            self.stop()
            raise AssertionError(f"no readiness line, got {line!r}; log:\n{self.log_text()}")
        self.url = line[len(READY_PREFIX):].strip()
        return self

    def _read_line(self, timeout: float) -> str:
        assert self.proc is not None and self.proc.stdout is not None
        deadline = time.monotonic() + timeout
        data = b""
        while not data.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.proc.stdout], [], [], remaining)[0]:
                break
            chunk = os.read(self.proc.stdout.fileno(), 1)
            if not chunk:
                break
            data += chunk
        return data.decode()

    @property
    def host(self) -> str:
        return urlsplit(self.url).hostname or ""

    @property
    def port(self) -> int:
        return urlsplit(self.url).port or 0

    def stop(self) -> int | None:
        proc, self.proc = self.proc, None
        if proc is None:
            return None
        if proc.poll() is None:
            os.kill(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(proc.pid, signal.SIGKILL)
                proc.wait()
        if proc.stdout is not None:
            proc.stdout.close()
        return proc.returncode

    def log_text(self) -> str:
        with open(self.log_path, encoding="utf-8") as f:
            return f.read()

    def log_entries(self) -> list[dict[str, Any]]:
        return [json.loads(line) for line in self.log_text().splitlines() if line.strip()]


@dataclass
class Reply:
    status: int
    body: Any
    headers: dict[str, str]

    @property
    def error(self) -> str | None:
        return self.body.get("error") if isinstance(self.body, dict) else None


def call(url: str, method: str, path: str, body: Any = None, *, token: str | None = None,
         authorization: str | None = None, raw: bytes | None = None, timeout: float = 10.0,
         source: str | None = None) -> Reply:
    """One request on a new connection; ``authorization`` sets the header verbatim, ``token`` as Bearer;
    ``source`` is the local address to connect from (any of 127.0.0.0/8 makes another client address)."""
    parts = urlsplit(url)
    conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=timeout,
                                      source_address=(source, 0) if source else None)
    headers = {"Content-Type": "application/json"}
    if token is not None:
        headers["Authorization"] = "Bearer " + token
    if authorization is not None:
        headers["Authorization"] = authorization
    payload = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
    try:
        conn.request(method, path, body=payload, headers=headers)
        response = conn.getresponse()
        data = response.read()
        text = data.decode("utf-8")
        try:
            parsed = json.loads(text) if text else None
        except ValueError:
            parsed = text
        return Reply(response.status, parsed, {k: v for k, v in response.getheaders()})
    finally:
        conn.close()


def free_port() -> int:
    """A loopback port free at the moment of asking (for nodes that must know each other's address)."""
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def captcha_code_from_db(db: str, captcha_id: str) -> str:
    conn = sqlite3.connect(db)
    try:
        return conn.execute("SELECT code FROM captchas WHERE id = ?", (captcha_id,)).fetchone()[0]
    finally:
        conn.close()


def solved_captcha(node: Node) -> tuple[str, str]:
    """A fresh captcha of the node and its code, read through the test hook when the node has them."""
    reply = call(node.url, "GET", "/api/captcha")
    assert reply.status == 200, reply
    captcha_id = reply.body["id"]
    if "--test-hooks" in node.args:
        revealed = call(node.url, "GET", f"/__test__/captcha/{captcha_id}")
        assert revealed.status == 200, revealed
        return captcha_id, revealed.body["code"]
    return captcha_id, captcha_code_from_db(node.db, captcha_id)


def register(node: Node, nickname: str, email: str, password: str = "correct horse") -> Reply:
    captcha_id, code = solved_captcha(node)
    return call(node.url, "POST", "/api/register", {
        "nickname": nickname, "email": email, "password": password, "captcha_id": captcha_id, "captcha": code,
    })


def login(node: Node, email: str, password: str, source: str | None = None) -> Reply:
    captcha_id, code = solved_captcha(node)
    return call(node.url, "POST", "/api/login", {
        "email": email, "password": password, "captcha_id": captcha_id, "captcha": code,
    }, source=source)


class ServiceTestCase(unittest.TestCase):
    """Gives each test class a scratch folder and starts nodes that are ended when the class is done."""

    # Arguments of the class's own node; None: the class starts its nodes itself.
    NODE_ARGS: tuple[str, ...] | None = ("--test-hooks",)
    node: Node

    @classmethod
    def setUpClass(cls) -> None:
        cls._tmp = tempfile.TemporaryDirectory(prefix="devservice-test-")
        cls.addClassCleanup(cls._tmp.cleanup)
        cls.db = os.path.join(cls._tmp.name, "service.sqlite3")
        if cls.NODE_ARGS is not None:
            cls.node = cls.start_node(*cls.NODE_ARGS)

    @classmethod
    def start_node(cls, *args: str, db: str | None = None) -> Node:
        node = Node(db or cls.db, *args, workdir=cls._tmp.name)
        cls.addClassCleanup(node.stop)
        return node.start()
