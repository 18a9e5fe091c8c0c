import asyncio
import sys

from .config import parse_args


def main(argv: list[str] | None = None) -> int:
    config = parse_args(argv)
    # Imported after the arguments are checked: a refused start stays quick.
    from .server import serve

    return asyncio.run(serve(config))


if __name__ == "__main__":
    sys.exit(main())
