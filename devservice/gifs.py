"""The GIF collection behind the picker's search.

A real service asks a GIF provider; this one searches a local list given with ``--gifs FILE`` (a JSON
array of {"id", "title", "preview", "url"}). Without the file it answers no GIFs and
``configured: false``, which the client shows as "no GIFs yet". A GIF matches when every word of the
query occurs in its title, ignoring case; an empty query matches all. "funny", the client's query for
an empty field, is an ordinary query here.
"""

from __future__ import annotations

import json
from typing import Any

from aiohttp import web

from . import api
from .sessions import require_user

DEFAULT_LIMIT = 16
MAX_LIMIT = 50
FIELDS = ("id", "title", "preview", "url")


class GifFileError(ValueError):
    pass


def load_gifs(path: str) -> list[dict[str, str]]:
    """The collection in the file, in its order; GifFileError says what is wrong with it."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except OSError as exc:
        raise GifFileError(f"cannot read {path}: {exc.strerror}") from None
    except ValueError as exc:
        raise GifFileError(f"{path} is not JSON: {exc}") from None
    if not isinstance(data, list):
        raise GifFileError(f"{path}: expected a JSON array of GIFs")
    gifs = []
    for i, item in enumerate(data):
        if not isinstance(item, dict):
            raise GifFileError(f"{path}: item {i} is not an object")
        gif = {}
        for name in FIELDS:
            value = item.get(name, "")
            if not isinstance(value, (str, int)) or isinstance(value, bool):
                raise GifFileError(f"{path}: item {i}: {name} must be text")
            gif[name] = str(value)
        if not gif["id"] or not gif["url"]:
            raise GifFileError(f"{path}: item {i} needs an id and a url")
        gifs.append(gif)
    return gifs


def search(gifs: list[dict[str, str]], query: str, limit: int) -> list[dict[str, str]]:
    words = query.casefold().split()
    found = [g for g in gifs if all(w in g["title"].casefold() for w in words)]
    return found[:limit]


def parse_limit(text: str | None) -> int:
    try:
        value = int(text) if text is not None else DEFAULT_LIMIT
    except ValueError:
        raise api.ApiError(400, "limit: целое число") from None
    return max(1, min(value, MAX_LIMIT))


async def search_gifs(request: web.Request) -> web.Response:
    await require_user(request)
    limit = parse_limit(request.query.get("limit"))
    collection = request.app.get("gifs")
    if collection is None:
        return api.ok({"gifs": [], "configured": False})
    return api.ok({"gifs": search(collection, request.query.get("q", ""), limit), "configured": True})


def setup(app: web.Application, gifs: list[dict[str, str]] | None) -> None:
    if gifs is not None:
        app["gifs"] = gifs
    app.router.add_get("/api/gifs/search", search_gifs)
