import asyncio
import sys

from .config import parse_args
from .server import serve


def main(argv: list[str] | None = None) -> int:
    config = parse_args(argv)
    return asyncio.run(serve(config))


if __name__ == "__main__":
    sys.exit(main())
