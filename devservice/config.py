"""Command line of the service."""

from __future__ import annotations

import argparse
import ipaddress
import os
from dataclasses import dataclass, field
from urllib.parse import urlsplit

DEFAULT_PORT = 3001
DEFAULT_DB = os.path.join(".vemra-data", "devservice.sqlite3")
DEFAULT_CAPTCHA_TTL = 300.0
DEFAULT_SIGN_IN_FAILURES = 10
DEFAULT_SIGN_IN_WINDOW = 600.0
DEFAULT_IDENTIFY_TIMEOUT = 10.0
DEFAULT_MEDIA_TOKEN_TTL = 6 * 3600
# The media server's API key and secret come from these unless given on the command line.
MEDIA_KEY_ENV = "VEMRA_MEDIA_API_KEY"
MEDIA_SECRET_ENV = "VEMRA_MEDIA_API_SECRET"


@dataclass(frozen=True)
class Config:
    host: str = "127.0.0.1"
    port: int = DEFAULT_PORT
    db: str = DEFAULT_DB
    peers: tuple[str, ...] = field(default_factory=tuple)
    public_url: str | None = None
    test_hooks: bool = False
    captcha_ttl: float = DEFAULT_CAPTCHA_TTL
    gifs: str | None = None
    sign_in_failures: int = DEFAULT_SIGN_IN_FAILURES
    sign_in_window: float = DEFAULT_SIGN_IN_WINDOW
    identify_timeout: float = DEFAULT_IDENTIFY_TIMEOUT
    media_url: str | None = None
    media_api_key: str = ""
    media_api_secret: str = field(default="", repr=False)
    media_token_ttl: int = DEFAULT_MEDIA_TOKEN_TTL


def normalise_base_url(url: str) -> str:
    """The node-list form of a base URL: no surrounding blanks, no trailing slashes."""
    return url.strip().rstrip("/")


def is_loopback_host(host: str) -> bool:
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def base_url_for(host: str, port: int) -> str:
    if ":" in host:  # an IPv6 literal
        return f"http://[{host}]:{port}"
    return f"http://{host}:{port}"


def _base_url(text: str) -> str:
    url = normalise_base_url(text)
    parts = urlsplit(url)
    if parts.scheme not in ("http", "https") or not parts.hostname or parts.path or parts.query or parts.fragment:
        raise argparse.ArgumentTypeError(f"not a base URL (scheme://host[:port], no path): {text!r}")
    return url


def _media_url(text: str) -> str:
    url = text.strip().rstrip("/")
    parts = urlsplit(url)
    if parts.scheme not in ("ws", "wss", "http", "https") or not parts.hostname or parts.query or parts.fragment:
        raise argparse.ArgumentTypeError(f"not a media server URL (ws://host:port): {text!r}")
    return url


def _port(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a port number: {text!r}") from None
    if not 0 <= value <= 65535:
        raise argparse.ArgumentTypeError(f"port out of range: {value}")
    return value


def _positive_count(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if value < 1:
        raise argparse.ArgumentTypeError("must be at least 1")
    return value


def _positive_seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not value > 0:
        raise argparse.ArgumentTypeError("must be greater than 0")
    return value


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m devservice",
        description="The local VEMRA service for development and tests (REST, realtime gateway, SQLite).",
    )
    parser.add_argument("--host", default="127.0.0.1",
                        help="address to listen on (default 127.0.0.1; only loopback addresses are accepted "
                             "unless --allow-non-loopback is given)")
    parser.add_argument("--port", type=_port, default=DEFAULT_PORT,
                        help=f"port to listen on (default {DEFAULT_PORT}; 0 picks a free one, "
                             "shown on the readiness line)")
    parser.add_argument("--db", default=DEFAULT_DB,
                        help=f"SQLite database file, created when missing (default {DEFAULT_DB}); "
                             "several nodes may share one")
    parser.add_argument("--peer", dest="peers", action="append", type=_base_url, default=[], metavar="URL",
                        help="base URL of another node, reported by /api/nodes (repeatable)")
    parser.add_argument("--public-url", type=_base_url, metavar="URL",
                        help="this node's own base URL as reported by /api/nodes "
                             "(default: http://HOST:PORT as bound)")
    parser.add_argument("--test-hooks", action="store_true",
                        help="enable the fault-injection endpoints under /__test__/ (loopback only)")
    parser.add_argument("--allow-non-loopback", action="store_true",
                        help="allow --host to be an address other machines can reach")
    parser.add_argument("--captcha-ttl", type=_positive_seconds, default=DEFAULT_CAPTCHA_TTL, metavar="SECONDS",
                        help=f"how long a captcha can be answered (default {DEFAULT_CAPTCHA_TTL:g})")
    parser.add_argument("--gifs", metavar="FILE",
                        help="JSON array of GIFs ({id, title, preview, url}) that /api/gifs/search searches "
                             "(default: none, the search answers configured: false)")
    parser.add_argument("--sign-in-failures", type=_positive_count, default=DEFAULT_SIGN_IN_FAILURES, metavar="N",
                        help="failed sign-ins after which an account, and apart from it a client address, "
                             f"is answered 429 for the rest of the window (default {DEFAULT_SIGN_IN_FAILURES})")
    parser.add_argument("--sign-in-window", type=_positive_seconds, default=DEFAULT_SIGN_IN_WINDOW,
                        metavar="SECONDS",
                        help=f"how long a failed sign-in counts (default {DEFAULT_SIGN_IN_WINDOW:g})")
    parser.add_argument("--identify-timeout", type=_positive_seconds, default=DEFAULT_IDENTIFY_TIMEOUT,
                        metavar="SECONDS",
                        help="how long a gateway socket may stay open without a valid Identify "
                             f"(default {DEFAULT_IDENTIFY_TIMEOUT:g})")
    parser.add_argument("--media-url", type=_media_url, metavar="URL",
                        help="the media server's address handed to voice clients with their access token "
                             "(e.g. ws://127.0.0.1:7880; default: none, voice rooms fall back to peer-to-peer)")
    parser.add_argument("--media-api-key", metavar="KEY",
                        help=f"the media server's API key, the tokens' issuer (default ${MEDIA_KEY_ENV})")
    parser.add_argument("--media-api-secret", metavar="SECRET",
                        help=f"the secret the tokens are signed with (default ${MEDIA_SECRET_ENV}; prefer the "
                             "variable, a command line is visible to every user)")
    parser.add_argument("--media-token-ttl", type=_positive_count, default=DEFAULT_MEDIA_TOKEN_TTL,
                        metavar="SECONDS", help=f"how long an access token is good (default {DEFAULT_MEDIA_TOKEN_TTL})")
    return parser


def parse_args(argv: list[str] | None = None, env: dict[str, str] | None = None) -> Config:
    env = os.environ if env is None else env
    parser = build_parser()
    args = parser.parse_args(argv)
    media_key = args.media_api_key if args.media_api_key is not None else env.get(MEDIA_KEY_ENV, "")
    media_secret = args.media_api_secret if args.media_api_secret is not None else env.get(MEDIA_SECRET_ENV, "")
    if args.media_url is not None and not (media_key and media_secret):
        parser.error(f"--media-url needs the media server's API key and secret (--media-api-key, ${MEDIA_SECRET_ENV})")
    host = "127.0.0.1" if args.host == "localhost" else args.host
    try:
        ipaddress.ip_address(host)
    except ValueError:
        parser.error(f"--host must be an IP address, not {args.host!r}")
    if not is_loopback_host(host):
        if args.test_hooks:
            parser.error("--test-hooks is only allowed on a loopback address")
        if not args.allow_non_loopback:
            parser.error(f"refusing to listen on {host}, which is not a loopback address "
                         "(pass --allow-non-loopback to do it anyway)")
    peers: list[str] = []
    for peer in args.peers:
        if peer not in peers:
            peers.append(peer)
    return Config(
        host=host,
        port=args.port,
        db=args.db,
        peers=tuple(peers),
        public_url=args.public_url,
        test_hooks=args.test_hooks,
        captcha_ttl=args.captcha_ttl,
        gifs=args.gifs,
        sign_in_failures=args.sign_in_failures,
        sign_in_window=args.sign_in_window,
        identify_timeout=args.identify_timeout,
        media_url=args.media_url,
        media_api_key=media_key,
        media_api_secret=media_secret,
        media_token_ttl=args.media_token_ttl,
    )
