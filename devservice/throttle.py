"""Counting failed attempts per key (an account, a client address) within a sliding window."""

from __future__ import annotations

import time
from collections import deque
from typing import Callable, Hashable

# Keys whose failures have all left the window are forgotten once this many keys are kept.
_SWEEP_AT = 10_000


class FailureLimit:
    """A key that has failed ``limit`` times within the last ``window`` seconds waits until the oldest of
    those failures leaves the window."""

    def __init__(self, limit: int, window: float, clock: Callable[[], float] = time.monotonic):
        self.limit = limit
        self.window = window
        self.clock = clock
        self._failures: dict[Hashable, deque[float]] = {}

    def retry_after(self, key: Hashable) -> float:
        """Seconds until the key may try again; 0 when it may now."""
        marks = self._failures.get(key)
        if marks is None:
            return 0.0
        now = self.clock()
        self._expire(marks, now)
        if len(marks) < self.limit:
            return 0.0
        return marks[0] + self.window - now

    def count(self, key: Hashable) -> float:
        """Counts a failure now; answers its mark, for ``forgive``."""
        now = self.clock()
        if len(self._failures) >= _SWEEP_AT and key not in self._failures:
            self._sweep(now)
        marks = self._failures.setdefault(key, deque())
        self._expire(marks, now)
        marks.append(now)
        # Only the newest `limit` failures can ever decide a wait.
        while len(marks) > self.limit:
            marks.popleft()
        return now

    def forgive(self, key: Hashable, mark: float) -> None:
        """Takes back one failure counted with ``count``: the attempt succeeded after all."""
        marks = self._failures.get(key)
        if marks is not None and mark in marks:
            marks.remove(mark)

    def clear(self, key: Hashable) -> None:
        self._failures.pop(key, None)

    def _expire(self, marks: deque[float], now: float) -> None:
        while marks and marks[0] <= now - self.window:
            marks.popleft()

    def _sweep(self, now: float) -> None:
        for key in [k for k, marks in self._failures.items() if not marks or marks[-1] <= now - self.window]:
            del self._failures[key]
