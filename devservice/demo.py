"""Demo data for trying the client by hand: two accounts, a shared server and two days of chat, and an
invite code to the server for any other account.

    /usr/bin/python3 -m devservice.demo --db FILE

Run it before (or while) the service uses FILE. Running it again changes nothing. The demo accounts'
e-mail addresses and passwords are printed: they exist only to be typed into a local client.
"""

from __future__ import annotations

import argparse
import os
import secrets
import sqlite3
import sys
from dataclasses import dataclass

from . import security
from .config import DEFAULT_DB
from .db import connect, migrate, run_in_transaction
from .ids import now_ms
from .migrations import MIGRATIONS
from .users import fold

SERVER_NAME = "VEMRA Demo"
TEXT_CHANNELS = ("general", "random")
VOICE_CHANNEL = "Voice"
# Without a limit of uses, so that every account made by hand can join the demo server.
INVITE_CODE = "DEMOVEMR"

HOUR_MS = 3600 * 1000
DAY_MS = 24 * HOUR_MS


@dataclass(frozen=True)
class DemoUser:
    nickname: str
    email: str
    password: str


USERS = (
    DemoUser("Анна", "anna@demo.vemra.local", "demo-anna"),
    DemoUser("Борис", "boris@demo.vemra.local", "demo-boris"),
)

# (channel, author index, text). Spread over the two days before the seeding, oldest first.
CONVERSATION: tuple[tuple[str, int, str], ...] = (
    ("general", 0, "Привет! Это демо-сервер VEMRA."),
    ("general", 1, "Привет, Анна 👋"),
    ("general", 0, "Здесь можно попробовать каналы, реакции и ответы."),
    ("general", 1, "А голосовой канал тоже работает?"),
    ("general", 0, "Да, заходи в Voice, когда будет минутка."),
    ("general", 1, "Договорились."),
    ("general", 0, "Кстати, история хранится локально в базе devservice."),
    ("general", 1, "Удобно для разработки."),
    ("random", 1, "Кто что смотрит на выходных?"),
    ("random", 0, "Пересматриваю старые фильмы про космос 🚀"),
    ("random", 1, "Отличный выбор."),
    ("general", 0, "Проверка длинного сообщения: клиент должен переносить строки аккуратно, "
                   "не обрезая текст и не ломая разметку, даже если сообщение занимает несколько строк."),
    ("general", 1, "Выглядит нормально."),
    ("general", 0, "Ответы на сообщения тоже работают — попробуй."),
    ("general", 1, "Работает!"),
    ("random", 0, "Чай или кофе?"),
    ("random", 1, "Кофе ☕"),
    ("random", 0, "Я за чай 🍵"),
    ("general", 1, "Доброе утро!"),
    ("general", 0, "Доброе! Сегодня тестируем уведомления."),
    ("general", 1, "Отправь мне что-нибудь, пока окно свёрнуто."),
    ("general", 0, "Отправила."),
    ("general", 1, "Пришло 🎉"),
    ("general", 0, "Теперь проверим непрочитанные."),
    ("general", 1, "Счётчик на сервере показывает правильно."),
    ("random", 1, "Смешная картинка дня: представь кота за клавиатурой."),
    ("random", 0, "😂"),
    ("general", 0, "Закрепите, пожалуйста, правила канала."),
    ("general", 1, "Правила: будьте вежливы и не спамьте."),
    ("general", 0, "Спасибо!"),
    ("random", 1, "Кто-нибудь играет вечером?"),
    ("random", 0, "Я могу после восьми."),
    ("random", 1, "Тогда в восемь в Voice."),
    ("general", 1, "Нашёл опечатку в описании сервера."),
    ("general", 0, "Поправлю."),
    ("general", 1, "И ещё: эмодзи в тексте отображаются? 🙂👍"),
    ("general", 0, "Отображаются."),
    ("general", 1, "Отлично, на сегодня всё."),
    ("general", 0, "До завтра!"),
    ("random", 1, "Хорошего вечера 🌙"),
)


def _id_at(ms: int) -> str:
    # Service ids carry their creation time in the high bits; seeded rows get the time they pretend to.
    return str((ms << 22) | secrets.randbits(22))


def _ensure_user(conn: sqlite3.Connection, user: DemoUser, created_at: int) -> str:
    row = conn.execute("SELECT id FROM users WHERE email_key = ?", (fold(user.email),)).fetchone()
    if row is not None:
        return row["id"]
    nickname = user.nickname
    suffix = 1
    while conn.execute("SELECT 1 FROM users WHERE nickname_key = ?", (fold(nickname),)).fetchone():
        suffix += 1
        nickname = f"{user.nickname} {suffix}"
    user_id = _id_at(created_at)
    conn.execute(
        "INSERT INTO users (id, email, email_key, nickname, nickname_key, password_hash, created_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)",
        (user_id, user.email, fold(user.email), nickname, fold(nickname), security.hash_password(user.password),
         created_at),
    )
    return user_id


def _demo_server(conn: sqlite3.Connection, owner_id: str) -> str | None:
    row = conn.execute("SELECT id FROM servers WHERE name = ? AND owner_id = ?", (SERVER_NAME, owner_id)).fetchone()
    return row["id"] if row else None


def seed(conn: sqlite3.Connection, now: int | None = None) -> bool:
    """Adds what is missing of the demo; True when anything was added."""
    now = now_ms() if now is None else now
    start = now - 2 * DAY_MS

    def apply(c: sqlite3.Connection) -> bool:
        ids = [_ensure_user(c, user, start - HOUR_MS) for user in USERS]
        owner, member = ids
        if _demo_server(c, owner) is not None:
            return False
        server_id = _id_at(start)
        c.execute("INSERT INTO servers (id, name, owner_id, description, created_at) VALUES (?, ?, ?, ?, ?)",
                  (server_id, SERVER_NAME, owner, "Демо-сервер для знакомства с клиентом", start))
        c.execute("INSERT INTO server_members (server_id, user_id, role, joined_at, join_method)"
                  " VALUES (?, ?, 'owner', ?, 'owner')", (server_id, owner, start))
        c.execute("INSERT OR IGNORE INTO server_members (server_id, user_id, role, joined_at, join_method)"
                  " VALUES (?, ?, 'member', ?, 'link')", (server_id, member, start + 1))
        channels: dict[str, str] = {}
        for position, (name, kind) in enumerate([*((n, "text") for n in TEXT_CHANNELS), (VOICE_CHANNEL, "voice")]):
            channel_id = _id_at(start + position)
            channels[name] = channel_id
            c.execute("INSERT INTO channels (id, server_id, name, type, position, created_at)"
                      " VALUES (?, ?, ?, ?, ?, ?)", (channel_id, server_id, name, kind, position, start))
        c.execute("INSERT INTO invite_links (code, server_id, max_uses, created_by, created_at) VALUES (?, ?, 0, ?, ?)",
                  (INVITE_CODE, server_id, owner, start))
        # Friends, so that the friend list and direct messages have someone in them.
        c.executemany("INSERT OR IGNORE INTO friendships (user_id, friend_id, created_at) VALUES (?, ?, ?)",
                      [(owner, member, start), (member, owner, start)])

        step = (now - HOUR_MS - (start + HOUR_MS)) // len(CONVERSATION)
        for index, (channel, author, text) in enumerate(CONVERSATION):
            at = start + HOUR_MS + index * step
            c.execute(
                "INSERT INTO messages (id, room_id, server_id, user_id, text, text_key, timestamp)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)",
                (_id_at(at), channels[channel], server_id, ids[author], text, fold(text), at),
            )
        for author in set(a for _, a, _ in CONVERSATION):
            sent = sum(1 for _, a, _ in CONVERSATION if a == author)
            c.execute("INSERT INTO user_stats (user_id, messages_sent) VALUES (?, ?)"
                      " ON CONFLICT(user_id) DO UPDATE SET messages_sent = messages_sent + ?",
                      (ids[author], sent, sent))
        return True

    return run_in_transaction(conn, apply)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m devservice.demo",
                                     description="Adds demo accounts, a server and chat history to a service database.")
    parser.add_argument("--db", default=DEFAULT_DB, help=f"SQLite database file (default {DEFAULT_DB})")
    args = parser.parse_args(argv)
    os.makedirs(os.path.dirname(os.path.abspath(args.db)), exist_ok=True)
    conn = connect(args.db)
    try:
        migrate(conn, MIGRATIONS)
        added = seed(conn)
    finally:
        conn.close()
    print(f"demo data {'added to' if added else 'already in'} {args.db}; server «{SERVER_NAME}»", flush=True)
    for user in USERS:
        print(f"demo account: {user.nickname} — e-mail {user.email}, password {user.password}", flush=True)
    print(f"demo invite code: {INVITE_CODE} (any account joins «{SERVER_NAME}» with it)", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
