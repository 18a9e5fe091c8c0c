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
    (
        4,
        "servers, channels, messages, reads and the event log",
        """
        -- The status a user chose ("online", "dnd", or "offline" for invisible); whether the user is
        -- online at all comes from gateway_sessions.
        ALTER TABLE users ADD COLUMN status TEXT NOT NULL DEFAULT 'online';
        CREATE TABLE servers (
            id TEXT PRIMARY KEY,
            name TEXT NOT NULL,
            icon TEXT NOT NULL DEFAULT '',
            banner TEXT NOT NULL DEFAULT '',
            badge TEXT NOT NULL DEFAULT '',
            owner_id TEXT NOT NULL REFERENCES users(id),
            description TEXT NOT NULL DEFAULT '',
            is_public INTEGER NOT NULL DEFAULT 0,
            wallpaper TEXT NOT NULL DEFAULT '',
            created_at INTEGER NOT NULL
        );
        CREATE TABLE server_members (
            server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            role TEXT NOT NULL DEFAULT 'member',
            joined_at INTEGER NOT NULL,
            join_method TEXT NOT NULL,
            PRIMARY KEY (server_id, user_id)
        );
        CREATE INDEX server_members_by_user ON server_members(user_id);
        CREATE TABLE channels (
            id TEXT PRIMARY KEY,
            server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
            name TEXT NOT NULL,
            type TEXT NOT NULL,
            write_role TEXT NOT NULL DEFAULT 'member',
            speak_role TEXT NOT NULL DEFAULT 'member',
            slowmode INTEGER NOT NULL DEFAULT 0,
            description TEXT NOT NULL DEFAULT '',
            create_posts_role TEXT NOT NULL DEFAULT 'member',
            allowed_roles TEXT NOT NULL DEFAULT '',
            position INTEGER NOT NULL,
            created_at INTEGER NOT NULL
        );
        CREATE INDEX channels_by_server ON channels(server_id, position);
        CREATE TABLE invite_links (
            code TEXT PRIMARY KEY,
            server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
            max_uses INTEGER NOT NULL,
            uses INTEGER NOT NULL DEFAULT 0,
            created_by TEXT NOT NULL,
            created_at INTEGER NOT NULL
        );
        CREATE INDEX invite_links_by_server ON invite_links(server_id, created_at);
        -- The participants of each direct-message room that has had a message.
        CREATE TABLE dm_members (
            room_id TEXT NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            PRIMARY KEY (room_id, user_id)
        );
        CREATE INDEX dm_members_by_user ON dm_members(user_id);
        -- room_id is a channel id or a DM room id; server_id is NULL for DMs.
        CREATE TABLE messages (
            id TEXT PRIMARY KEY,
            room_id TEXT NOT NULL,
            server_id TEXT REFERENCES servers(id) ON DELETE CASCADE,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            text TEXT NOT NULL,
            -- the case-folded text, for search
            text_key TEXT NOT NULL,
            reply_to TEXT NOT NULL DEFAULT '',
            timestamp INTEGER NOT NULL,
            edited_at INTEGER NOT NULL DEFAULT 0
        );
        CREATE INDEX messages_by_room ON messages(room_id, timestamp, id);
        CREATE INDEX messages_by_author ON messages(user_id, room_id, timestamp);
        -- One reaction per user and message: a new one replaces the old.
        CREATE TABLE reactions (
            message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            emoji TEXT NOT NULL,
            created_at INTEGER NOT NULL,
            PRIMARY KEY (message_id, user_id)
        );
        CREATE TABLE pins (
            channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
            message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
            pinned_by TEXT NOT NULL,
            pinned_at INTEGER NOT NULL,
            PRIMARY KEY (channel_id, message_id)
        );
        CREATE TABLE reads (
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            room_id TEXT NOT NULL,
            timestamp INTEGER NOT NULL,
            PRIMARY KEY (user_id, room_id)
        );
        -- Every realtime event, numbered across all nodes (the id is the ev_id on the wire), with the
        -- users it goes to fixed when it happened. Nodes deliver new rows to their own sockets and
        -- replay old ones on "Resync"; only the newest rows are kept.
        CREATE TABLE events (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            payload TEXT NOT NULL,
            -- 0 for events that mean nothing later (typing): delivered live, never replayed
            durable INTEGER NOT NULL,
            created_at INTEGER NOT NULL
        );
        CREATE TABLE event_audience (
            event_id INTEGER NOT NULL REFERENCES events(id) ON DELETE CASCADE,
            user_id TEXT NOT NULL,
            PRIMARY KEY (event_id, user_id)
        );
        CREATE INDEX event_audience_by_user ON event_audience(user_id, event_id);
        -- floor: the highest event id no longer kept; a resync from below it cannot be served.
        CREATE TABLE event_log_state (
            key TEXT PRIMARY KEY,
            value INTEGER NOT NULL
        );
        INSERT INTO event_log_state (key, value) VALUES ('floor', 0);
        -- Open gateway connections of every node, kept alive by their node's heartbeat.
        CREATE TABLE gateway_sessions (
            id TEXT PRIMARY KEY,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            node TEXT NOT NULL,
            heartbeat_at INTEGER NOT NULL
        );
        CREATE INDEX gateway_sessions_by_user ON gateway_sessions(user_id);
        """,
    ),
    (
        5,
        "friends, friend requests and reports",
        """
        -- One row per side of a friendship, so that "the friends of X" is one indexed lookup either way.
        CREATE TABLE friendships (
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            friend_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            created_at INTEGER NOT NULL,
            PRIMARY KEY (user_id, friend_id)
        );
        CREATE INDEX friendships_by_friend ON friendships(friend_id);
        -- Pending requests only: an accepted one becomes a friendship, a declined one is gone.
        CREATE TABLE friend_requests (
            from_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            to_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            created_at INTEGER NOT NULL,
            PRIMARY KEY (from_id, to_id)
        );
        CREATE INDEX friend_requests_by_recipient ON friend_requests(to_id, created_at);
        -- What users reported to the moderators. A reported message's room and text are copied, so that
        -- the report still says what was written after the author deletes it.
        CREATE TABLE reports (
            id TEXT PRIMARY KEY,
            reporter_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            target_type TEXT NOT NULL,
            target_id TEXT NOT NULL,
            target_user_id TEXT NOT NULL,
            room_id TEXT NOT NULL DEFAULT '',
            message_text TEXT NOT NULL DEFAULT '',
            -- the reason chosen from the fixed list; reason is the whole text sent, details included
            category TEXT NOT NULL,
            reason TEXT NOT NULL,
            created_at INTEGER NOT NULL,
            UNIQUE (reporter_id, target_type, target_id)
        );
        CREATE INDEX reports_by_time ON reports(created_at);
        """,
    ),
    (
        6,
        "server invitations, custom roles, bans, time-outs, member appearance and the moderation log",
        """
        -- What a member looks like on one server only, and until when the member may not write there
        -- (0: no time-out).
        ALTER TABLE server_members ADD COLUMN server_nick TEXT NOT NULL DEFAULT '';
        ALTER TABLE server_members ADD COLUMN nick_color TEXT NOT NULL DEFAULT '';
        ALTER TABLE server_members ADD COLUMN timeout_until INTEGER NOT NULL DEFAULT 0;
        -- A friend's invitation waits in the invitee's inbox; one per server and invitee, a repeat
        -- replaces it.
        CREATE TABLE server_invites (
            id TEXT PRIMARY KEY,
            server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
            from_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            to_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            created_at INTEGER NOT NULL,
            UNIQUE (server_id, to_id)
        );
        CREATE INDEX server_invites_by_recipient ON server_invites(to_id, created_at);
        -- Custom roles; a smaller position is higher in the hierarchy. permissions is a JSON array of
        -- permission keys.
        CREATE TABLE roles (
            id TEXT PRIMARY KEY,
            server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
            name TEXT NOT NULL,
            color TEXT NOT NULL DEFAULT '',
            position INTEGER NOT NULL,
            permissions TEXT NOT NULL DEFAULT '[]',
            created_at INTEGER NOT NULL
        );
        CREATE INDEX roles_by_server ON roles(server_id, position);
        -- Leaving the server or losing the role takes the assignment with it.
        CREATE TABLE member_roles (
            server_id TEXT NOT NULL,
            user_id TEXT NOT NULL,
            role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
            PRIMARY KEY (server_id, user_id, role_id),
            FOREIGN KEY (server_id, user_id) REFERENCES server_members(server_id, user_id) ON DELETE CASCADE
        );
        CREATE INDEX member_roles_by_role ON member_roles(role_id);
        -- expires_at 0: for ever. An expired ban is no ban; its row goes at the next ban or unban.
        CREATE TABLE server_bans (
            server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            reason TEXT NOT NULL DEFAULT '',
            expires_at INTEGER NOT NULL,
            banned_by TEXT NOT NULL,
            created_at INTEGER NOT NULL,
            PRIMARY KEY (server_id, user_id)
        );
        -- The names are copied so that an entry still says who did what after a rename.
        CREATE TABLE server_log (
            id TEXT PRIMARY KEY,
            server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
            action TEXT NOT NULL,
            actor_id TEXT NOT NULL,
            actor_name TEXT NOT NULL,
            target_id TEXT NOT NULL DEFAULT '',
            target_name TEXT NOT NULL DEFAULT '',
            detail TEXT NOT NULL DEFAULT '',
            created_at INTEGER NOT NULL
        );
        CREATE INDEX server_log_by_server ON server_log(server_id, created_at);
        """,
    ),
]
