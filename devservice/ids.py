"""Identifiers and clock helpers shared by every module of the service."""

import secrets
import time


def now_ms() -> int:
    """Milliseconds since the Unix epoch: the only time unit on the wire."""
    return time.time_ns() // 1_000_000


def new_id() -> str:
    """A new object id as decimal text.

    The high bits are the creation time in milliseconds, so ids sort roughly by age (handy for paging),
    and 22 random low bits keep ids made by several nodes in the same millisecond apart.
    """
    return str((now_ms() << 22) | secrets.randbits(22))
