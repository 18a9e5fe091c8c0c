"""SIGTERM and SIGINT, heard in every state of the process.

A handler on the event loop runs only when the loop gets to it: not before the loop exists, and not while
a shutdown step is stuck. So the signals are blocked in every thread and taken instead by a thread of
their own with sigwait(), which asks the loop to stop. Should the clean shutdown still not end within
``GRACE_SECONDS``, or a second signal come, that thread ends the process at once with exit code 1: every
write is committed by then, so nothing but the goodbyes to clients is lost.
"""

from __future__ import annotations

import contextlib
import os
import signal
import threading
from typing import Callable

SIGNALS = {signal.SIGTERM, signal.SIGINT}
GRACE_SECONDS = 15.0


def hold() -> None:
    """Blocks the signals in this thread and so in every thread it starts later; a signal that comes now
    waits for ``watch``. Call it before any other thread starts."""
    signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)


def watch(stop: Callable[[], None], grace: float = GRACE_SECONDS) -> None:
    """Calls ``stop`` (from another thread) on the first signal; see the module's docstring for the rest."""
    hold()

    def run() -> None:
        signal.sigwait(SIGNALS)
        with contextlib.suppress(RuntimeError):  # the loop is closed already: the process is on its way out
            stop()
        signal.sigtimedwait(SIGNALS, grace)
        # No logging here: a blocked stderr may be the very thing that holds the shutdown up.
        os._exit(1)

    threading.Thread(target=run, name="signals", daemon=True).start()
