"""The friend graph and the privacy policies decided on it.

A user's ``friend_requests_policy`` says who may send them a friend request and ``call_policy`` who may
call them. Both take the same values: "everyone"; "friends_of_friends" (their friends and anyone who
shares a friend with them); "friends"; "nobody".
"""

from __future__ import annotations

import sqlite3

POLICIES = ("everyone", "friends_of_friends", "friends", "nobody")

# The friends of a user, as a query of user ids; its one parameter is the user id.
FRIENDS_OF = "SELECT friend_id AS user_id FROM friendships WHERE user_id = ?"


def are_friends(conn: sqlite3.Connection, a: str, b: str) -> bool:
    return conn.execute("SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ?", (a, b)).fetchone() is not None


def share_a_friend(conn: sqlite3.Connection, a: str, b: str) -> bool:
    return conn.execute(
        "SELECT 1 FROM friendships AS mine JOIN friendships AS theirs ON theirs.friend_id = mine.friend_id"
        " WHERE mine.user_id = ? AND theirs.user_id = ? LIMIT 1", (a, b)).fetchone() is not None


def admits(conn: sqlite3.Connection, policy: str, owner_id: str, other_id: str) -> bool:
    """Whether the owner's policy lets the other user in (one rule for requests and calls)."""
    if owner_id == other_id or policy == "everyone":
        return True
    if policy == "nobody":
        return False
    if are_friends(conn, owner_id, other_id):
        return True
    # An unknown value (none is stored: the profile route checks them) closes rather than opens.
    return policy == "friends_of_friends" and share_a_friend(conn, owner_id, other_id)


def pending_request(conn: sqlite3.Connection, from_id: str, to_id: str) -> bool:
    return conn.execute("SELECT 1 FROM friend_requests WHERE from_id = ? AND to_id = ?",
                        (from_id, to_id)).fetchone() is not None
