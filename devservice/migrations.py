"""The database schema, as the ordered list of migrations that builds it.

Append new migrations at the end with the next version number; never edit one that has shipped.
"""

from .db import Migration

MIGRATIONS: list[Migration] = [
    (
        1,
        "users and sessions",
        """
        CREATE TABLE users (
            id TEXT PRIMARY KEY,
            email TEXT NOT NULL,
            -- case-folded forms keep e-mail addresses and nicknames unique regardless of letter case
            email_key TEXT NOT NULL UNIQUE,
            nickname TEXT NOT NULL,
            nickname_key TEXT NOT NULL UNIQUE,
            password_hash TEXT NOT NULL,
            avatar TEXT NOT NULL DEFAULT '',
            avatar_frame TEXT NOT NULL DEFAULT '',
            banner TEXT NOT NULL DEFAULT '',
            badge TEXT NOT NULL DEFAULT '',
            calls_disabled INTEGER NOT NULL DEFAULT 0,
            friend_requests_policy TEXT NOT NULL DEFAULT 'everyone',
            call_policy TEXT NOT NULL DEFAULT 'everyone',
            activity TEXT NOT NULL DEFAULT '',
            custom_status TEXT NOT NULL DEFAULT '',
            last_seen INTEGER NOT NULL DEFAULT 0,
            created_at INTEGER NOT NULL
        );
        -- Only a SHA-256 of each session token is kept: a copy of the database opens no sessions.
        CREATE TABLE sessions (
            token_hash TEXT PRIMARY KEY,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            created_at INTEGER NOT NULL
        );
        CREATE INDEX sessions_by_user ON sessions(user_id);
        """,
    ),
    (
        2,
        "captchas",
        """
        -- In the database rather than in memory so that a captcha fetched from one node can be
        -- answered on another after a failover.
        CREATE TABLE captchas (
            id TEXT PRIMARY KEY,
            code TEXT NOT NULL,
            expires_at INTEGER NOT NULL
        );
        CREATE INDEX captchas_by_expiry ON captchas(expires_at);
        """,
    ),
    (
        3,
        "user activity counters",
        """
        -- Counters the achievements are computed from; the features that count them keep them current.
        CREATE TABLE user_stats (
            user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
            messages_sent INTEGER NOT NULL DEFAULT 0,
            servers_created INTEGER NOT NULL DEFAULT 0,
            voice_seconds INTEGER NOT NULL DEFAULT 0,
            reactions_received INTEGER NOT NULL DEFAULT 0
        );
        """,
    ),
]
