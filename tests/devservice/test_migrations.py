"""The schema: migrations applied in order, once, all or nothing; a restarted node keeps its data."""

import os
import sqlite3
import tempfile
import unittest

from devservice.db import SchemaTooNew, connect, migrate, schema_version
from devservice.migrations import MIGRATIONS

from .support import ServiceTestCase, call, register


def tables(conn):
    return {r[0] for r in conn.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}


class MigrateTest(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="devservice-migrate-")
        self.addCleanup(tmp.cleanup)
        self.conn = connect(os.path.join(tmp.name, "db.sqlite3"))
        self.addCleanup(self.conn.close)

    def test_fresh_database_gets_every_migration_in_order_then_none(self):
        self.assertEqual(migrate(self.conn, MIGRATIONS), [m[0] for m in MIGRATIONS])
        rows = self.conn.execute("SELECT version, name FROM schema_version ORDER BY version").fetchall()
        self.assertEqual([tuple(r) for r in rows], [(m[0], m[1]) for m in MIGRATIONS])
        self.assertEqual(migrate(self.conn, MIGRATIONS), [])
        self.assertEqual(self.conn.execute("SELECT COUNT(*) FROM schema_version").fetchone()[0], len(MIGRATIONS))

    def test_only_the_new_migrations_run_on_an_older_database(self):
        calls = []
        first = [(1, "a", "CREATE TABLE a (x INTEGER);")]
        both = first + [(2, "b", lambda c: calls.append(schema_version(c)) or c.execute("CREATE TABLE b (y)"))]
        migrate(self.conn, first)
        self.conn.execute("INSERT INTO a VALUES (42)")
        self.assertEqual(migrate(self.conn, both), [2])
        self.assertEqual(calls, [1], "a step runs once, after the earlier ones")
        self.assertEqual(self.conn.execute("SELECT x FROM a").fetchone()[0], 42)
        self.assertIn("b", tables(self.conn))

    def test_a_failing_step_rolls_back_every_pending_migration(self):
        def broken(conn):
            conn.execute("CREATE TABLE half_done (z)")
            raise RuntimeError("step failed")

        steps = [(1, "ok", "CREATE TABLE first_one (x); CREATE TABLE second_one (y);"), (2, "broken", broken)]
        with self.assertRaises(RuntimeError):
            migrate(self.conn, steps)
        self.assertFalse({"first_one", "second_one", "half_done"} & tables(self.conn))
        self.assertEqual(schema_version(self.conn), 0)
        self.assertFalse(self.conn.in_transaction)

    def test_a_database_from_a_newer_service_is_refused_untouched(self):
        migrate(self.conn, [(1, "a", "CREATE TABLE a (x);"), (2, "b", "CREATE TABLE b (x);")])
        with self.assertRaises(SchemaTooNew):
            migrate(self.conn, [(1, "a", "CREATE TABLE a (x);")])
        self.assertEqual(schema_version(self.conn), 2)

    def test_members_of_a_database_from_before_roles_keep_their_place_with_nothing_added(self):
        before_roles = [m for m in MIGRATIONS if "custom roles" not in m[1]]
        self.assertEqual(len(before_roles), len(MIGRATIONS) - 1)
        migrate(self.conn, before_roles)
        self.conn.execute("INSERT INTO users (id, email, email_key, nickname, nickname_key, password_hash,"
                          " created_at) VALUES ('u1', 'a@x', 'a@x', 'A', 'a', 'h', 1)")
        self.conn.execute("INSERT INTO servers (id, name, owner_id, created_at) VALUES ('s1', 'S', 'u1', 1)")
        self.conn.execute("INSERT INTO server_members (server_id, user_id, role, joined_at, join_method)"
                          " VALUES ('s1', 'u1', 'owner', 5, 'owner')")
        self.assertEqual(migrate(self.conn, MIGRATIONS), [MIGRATIONS[-1][0]])
        row = self.conn.execute("SELECT role, joined_at, server_nick, nick_color, timeout_until FROM server_members"
                                " WHERE server_id = 's1'").fetchone()
        self.assertEqual(tuple(row), ("owner", 5, "", "", 0))
        self.assertEqual(self.conn.execute("SELECT COUNT(*) FROM member_roles").fetchone()[0], 0)
        # Leaving takes the member's roles along.
        self.conn.execute("INSERT INTO roles (id, server_id, name, position, created_at) VALUES ('r1', 's1', 'R', 1, 1)")
        self.conn.execute("INSERT INTO member_roles (server_id, user_id, role_id) VALUES ('s1', 'u1', 'r1')")
        self.conn.execute("DELETE FROM server_members WHERE server_id = 's1' AND user_id = 'u1'")
        self.assertEqual(self.conn.execute("SELECT COUNT(*) FROM member_roles").fetchone()[0], 0)

    def test_versions_must_be_consecutive_from_one(self):
        for versions in ([2], [1, 3], [1, 1]):
            with self.subTest(versions=versions), self.assertRaises(ValueError):
                migrate(self.conn, [(v, "x", "SELECT 1;") for v in versions])


class RestartTest(ServiceTestCase):
    def test_a_restarted_node_keeps_its_data_and_migrates_nothing_again(self):
        self.assertEqual(register(self.node, "Persistent", "persist@example.test").status, 200)
        self.assertEqual(self.node.stop(), 0)

        again = self.start_node("--test-hooks")
        login_captcha = call(again.url, "GET", "/api/captcha").body["id"]
        code = call(again.url, "GET", f"/__test__/captcha/{login_captcha}").body["code"]
        reply = call(again.url, "POST", "/api/login", {"email": "persist@example.test", "password": "correct horse",
                                                        "captcha_id": login_captcha, "captcha": code})
        self.assertEqual(reply.status, 200, reply)

        conn = sqlite3.connect(self.db)
        self.addCleanup(conn.close)
        versions = [r[0] for r in conn.execute("SELECT version FROM schema_version ORDER BY version")]
        self.assertEqual(versions, [m[0] for m in MIGRATIONS])
        self.assertEqual(conn.execute("PRAGMA journal_mode").fetchone()[0], "wal")
        migrated = [e for e in again.log_entries() if "migrated" in e.get("msg", "")]
        self.assertEqual(migrated, [], "the second start must not migrate")


if __name__ == "__main__":
    unittest.main()
