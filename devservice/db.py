"""SQLite access: one connection per process, used from one worker thread, plus versioned migrations.

Several service processes may share one database file (one per node). WAL mode lets readers run beside a
writer, the busy timeout makes a writer wait for another process's write instead of failing, and every
write runs in a ``BEGIN IMMEDIATE`` transaction, so two processes never both read, decide and then write on
the same state.

All database work runs on a single worker thread so the event loop never blocks on a lock held by another
node; handlers ``await db.read(fn)`` or ``await db.write(fn)`` where ``fn`` takes the connection.
"""

from __future__ import annotations

import asyncio
import sqlite3
import time
from concurrent.futures import ThreadPoolExecutor
from typing import Callable, Sequence, TypeVar, Union

T = TypeVar("T")

BUSY_TIMEOUT_MS = 5000

# A migration is (version, name, step). The step is either SQL text (one or more statements) or a
# function that receives the connection. Versions start at 1 and grow by one; a published migration is
# never edited, a change goes into a new one.
MigrationStep = Union[str, Callable[[sqlite3.Connection], None]]
Migration = tuple[int, str, MigrationStep]


class SchemaTooNew(RuntimeError):
    """The database was migrated by a newer service than this one."""


def connect(path: str) -> sqlite3.Connection:
    # isolation_level=None: no implicit transactions; every transaction below is explicit.
    conn = sqlite3.connect(path, timeout=BUSY_TIMEOUT_MS / 1000, isolation_level=None, check_same_thread=False)
    conn.row_factory = sqlite3.Row
    conn.execute(f"PRAGMA busy_timeout = {BUSY_TIMEOUT_MS}")
    _retry_busy(lambda: conn.execute("PRAGMA journal_mode = WAL"))
    conn.execute("PRAGMA synchronous = NORMAL")
    conn.execute("PRAGMA foreign_keys = ON")
    return conn


def _retry_busy(fn: Callable[[], T], attempts: int = 50) -> T:
    # Switching a fresh file to WAL takes an exclusive lock and does not go through the busy handler,
    # so two nodes started at once on a new database may see "database is locked" here.
    for attempt in range(attempts):
        try:
            return fn()
        except sqlite3.OperationalError as exc:
            if "locked" not in str(exc) or attempt == attempts - 1:
                raise
            time.sleep(0.05)
    raise AssertionError("unreachable")


def run_in_transaction(conn: sqlite3.Connection, fn: Callable[[sqlite3.Connection], T]) -> T:
    conn.execute("BEGIN IMMEDIATE")
    try:
        result = fn(conn)
    except BaseException:
        conn.execute("ROLLBACK")
        raise
    conn.execute("COMMIT")
    return result


def schema_version(conn: sqlite3.Connection) -> int:
    row = conn.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'"
    ).fetchone()
    if row is None:
        return 0
    return conn.execute("SELECT COALESCE(MAX(version), 0) FROM schema_version").fetchone()[0]


def migrate(conn: sqlite3.Connection, migrations: Sequence[Migration]) -> list[int]:
    """Applies the migrations the database has not seen yet, in order, in one transaction.

    Returns the versions applied (empty when the database was current). Either all pending migrations
    are applied or none: a failing step rolls everything back and the error propagates.
    """
    versions = [m[0] for m in migrations]
    if versions != list(range(1, len(migrations) + 1)):
        raise ValueError("migration versions must be 1, 2, 3, ... in order")

    def apply(c: sqlite3.Connection) -> list[int]:
        c.execute(
            "CREATE TABLE IF NOT EXISTS schema_version ("
            " version INTEGER PRIMARY KEY,"
            " name TEXT NOT NULL,"
            " applied_at INTEGER NOT NULL)"
        )
        current = schema_version(c)
        if current > len(migrations):
            raise SchemaTooNew(
                f"database schema version {current} is newer than this service knows ({len(migrations)})"
            )
        applied = []
        for version, name, step in migrations[current:]:
            if callable(step):
                step(c)
            else:
                # executescript() would commit the open transaction; run the statements one by one.
                for statement in _split_sql(step):
                    c.execute(statement)
            c.execute(
                "INSERT INTO schema_version (version, name, applied_at) VALUES (?, ?, ?)",
                (version, name, int(time.time() * 1000)),
            )
            applied.append(version)
        return applied

    return run_in_transaction(conn, apply)


def _split_sql(script: str) -> list[str]:
    """Splits a script at the semicolons that end statements (not those inside strings or triggers)."""
    statements, start = [], 0
    for pos, ch in enumerate(script):
        if ch == ";" and sqlite3.complete_statement(script[start:pos + 1]):
            statements.append(script[start:pos + 1].strip())
            start = pos + 1
    rest = "\n".join(line for line in script[start:].splitlines() if not line.strip().startswith("--"))
    if rest.strip():
        raise ValueError("incomplete SQL statement in migration: " + rest.strip()[:60])
    return statements


class Database:
    """The process's database connection behind a one-thread executor."""

    def __init__(self, path: str):
        self.path = path
        self._executor = ThreadPoolExecutor(max_workers=1, thread_name_prefix="db")
        self._conn: sqlite3.Connection | None = None

    async def open(self, migrations: Sequence[Migration]) -> list[int]:
        def opener() -> list[int]:
            self._conn = connect(self.path)
            return migrate(self._conn, migrations)

        return await self._submit(opener)

    async def read(self, fn: Callable[[sqlite3.Connection], T]) -> T:
        return await self._submit(lambda: fn(self._require()))

    async def write(self, fn: Callable[[sqlite3.Connection], T]) -> T:
        return await self._submit(lambda: run_in_transaction(self._require(), fn))

    async def close(self) -> None:
        def closer() -> None:
            if self._conn is not None:
                self._conn.close()
                self._conn = None

        await self._submit(closer)
        self._executor.shutdown(wait=True)

    def _require(self) -> sqlite3.Connection:
        if self._conn is None:
            raise RuntimeError("database is not open")
        return self._conn

    async def _submit(self, fn: Callable[[], T]) -> T:
        return await asyncio.get_running_loop().run_in_executor(self._executor, fn)
