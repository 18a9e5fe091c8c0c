import asyncio
import sys

from .config import parse_args
from .stopping import hold as hold_stop_signals


def main(argv: list[str] | None = None) -> int:
    # First of all, so that a signal that comes while the rest is imported waits for the service to stop
    # cleanly instead of killing the process.
    hold_stop_signals()
    config = parse_args(argv)
    # Imported after the arguments are checked: a refused start stays quick.
    from .server import serve

    return asyncio.run(serve(config))


if __name__ == "__main__":
    sys.exit(main())
