"""Captchas: a random code drawn as distorted strokes in an SVG, answerable once, for a limited time.

The picture holds no text: every character is a set of polylines from the stroke font in ``glyphs``,
scaled, sheared, rotated, bent by a wave and jittered point by point, mixed with decoy strokes, noise
lines and dots, and written in shuffled order. Only SVG Tiny features are used (paths, circles, a rect),
so any SVG renderer, QtSvg included, draws it.
"""

from __future__ import annotations

import math
import random
import secrets
import sqlite3
from enum import Enum

from aiohttp import web

from . import api, glyphs
from .ids import now_ms

CODE_LENGTH = 5
WIDTH, HEIGHT = 180, 64

WRONG = "Неверная капча"
EXPIRED = "Капча устарела, обновите картинку"

_INK = ["#1f3b73", "#7a1f3d", "#1d5c3a", "#5a3d8a", "#8a4b12", "#24545e", "#3a3a3a"]
_PAPER = ["#f4f1ea", "#eef3f7", "#f3eef6", "#eef5ee", "#f7f2e8"]


def new_code() -> str:
    return "".join(secrets.choice(glyphs.ALPHABET) for _ in range(CODE_LENGTH))


def _fmt(v: float) -> str:
    return f"{v:.1f}".rstrip("0").rstrip(".")


def _subdivide(points: list[tuple[float, float]], step: float) -> list[tuple[float, float]]:
    """Adds points along long segments so the wave below bends straight lines too."""
    out = [points[0]]
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        n = max(1, int(math.hypot(x1 - x0, y1 - y0) / step))
        out.extend((x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n) for i in range(1, n + 1))
    return out


class _Canvas:
    def __init__(self, rng: random.Random):
        self.rng = rng
        self.amp_y, self.len_y, self.phase_y = rng.uniform(2.0, 4.0), rng.uniform(60, 110), rng.uniform(0, 6.3)
        self.amp_x, self.len_x, self.phase_x = rng.uniform(1.0, 2.5), rng.uniform(30, 60), rng.uniform(0, 6.3)

    def warp(self, x: float, y: float, jitter: float) -> tuple[float, float]:
        rng = self.rng
        wx = x + self.amp_x * math.sin(2 * math.pi * y / self.len_x + self.phase_x) + rng.uniform(-jitter, jitter)
        wy = y + self.amp_y * math.sin(2 * math.pi * x / self.len_y + self.phase_y) + rng.uniform(-jitter, jitter)
        return wx, wy

    def glyph_paths(self, ch: str, cx: float, cy: float, sx: float, sy: float, *, width: float,
                    color: str, opacity: float, rotation: float, shear: float,
                    strokes: list[list[tuple[float, float]]] | None = None) -> list[str]:
        cos_r, sin_r = math.cos(rotation), math.sin(rotation)
        paths = []
        for stroke in strokes if strokes is not None else glyphs.GLYPHS[ch]:
            placed = []
            for x, y in stroke:
                u = (x - glyphs.WIDTH / 2) * sx
                v = (y - glyphs.HEIGHT / 2) * sy
                u += shear * v
                placed.append((cx + u * cos_r - v * sin_r, cy + u * sin_r + v * cos_r))
            pts = [self.warp(x, y, 0.45) for x, y in _subdivide(placed, 3.0)]
            d = "M" + " L".join(f"{_fmt(x)} {_fmt(y)}" for x, y in pts)
            paths.append(
                f'<path d="{d}" fill="none" stroke="{color}" stroke-width="{_fmt(width)}" '
                f'stroke-linecap="round" stroke-linejoin="round" opacity="{_fmt(opacity)}"/>'
            )
        return paths

    def noise_line(self, width: float, color: str, opacity: float) -> str:
        rng = self.rng
        x0, y0 = rng.uniform(-5, 20), rng.uniform(5, HEIGHT - 5)
        x3, y3 = rng.uniform(WIDTH - 20, WIDTH + 5), rng.uniform(5, HEIGHT - 5)
        c1 = (rng.uniform(30, 90), rng.uniform(-10, HEIGHT + 10))
        c2 = (rng.uniform(90, 150), rng.uniform(-10, HEIGHT + 10))
        d = (f"M{_fmt(x0)} {_fmt(y0)} C{_fmt(c1[0])} {_fmt(c1[1])} {_fmt(c2[0])} {_fmt(c2[1])} "
             f"{_fmt(x3)} {_fmt(y3)}")
        return (f'<path d="{d}" fill="none" stroke="{color}" stroke-width="{_fmt(width)}" '
                f'stroke-linecap="round" opacity="{_fmt(opacity)}"/>')


def render_svg(code: str, rng: random.Random | None = None) -> str:
    rng = rng or random.Random(secrets.randbits(64))
    canvas = _Canvas(rng)
    back: list[str] = []
    front: list[str] = []

    for _ in range(45):
        back.append(
            f'<circle cx="{_fmt(rng.uniform(0, WIDTH))}" cy="{_fmt(rng.uniform(0, HEIGHT))}" '
            f'r="{_fmt(rng.uniform(0.6, 1.7))}" fill="{rng.choice(_INK)}" opacity="{_fmt(rng.uniform(0.3, 0.7))}"/>'
        )
    for _ in range(3):
        back.append(canvas.noise_line(rng.uniform(1.0, 2.0), rng.choice(_INK), rng.uniform(0.4, 0.7)))

    slot = (WIDTH - 20) / len(code)
    for i, ch in enumerate(code):
        front += canvas.glyph_paths(
            ch,
            cx=10 + slot * (i + 0.5) + rng.uniform(-3, 3),
            cy=HEIGHT / 2 + rng.uniform(-4, 4),
            sx=rng.uniform(2.4, 3.0), sy=rng.uniform(2.9, 3.4),
            width=rng.uniform(2.2, 3.0), color=rng.choice(_INK), opacity=rng.uniform(0.85, 1.0),
            rotation=rng.uniform(-0.35, 0.35), shear=rng.uniform(-0.3, 0.3),
        )
    # Decoys: single thin strokes of random characters, too small and faint for a person to read as one.
    for _ in range(5):
        decoy = rng.choice(glyphs.ALPHABET)
        front += canvas.glyph_paths(
            decoy, cx=rng.uniform(0, WIDTH), cy=rng.uniform(0, HEIGHT), sx=rng.uniform(1.0, 1.6),
            sy=rng.uniform(1.2, 2.0), width=rng.uniform(0.8, 1.2), color=rng.choice(_INK),
            opacity=rng.uniform(0.35, 0.55), rotation=rng.uniform(-1.0, 1.0), shear=0.0,
            strokes=[rng.choice(glyphs.GLYPHS[decoy])],
        )
    front.append(canvas.noise_line(rng.uniform(1.0, 1.6), rng.choice(_INK), rng.uniform(0.5, 0.8)))
    rng.shuffle(front)

    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
        f'width="{WIDTH}" height="{HEIGHT}" viewBox="0 0 {WIDTH} {HEIGHT}">'
        f'<rect width="{WIDTH}" height="{HEIGHT}" fill="{rng.choice(_PAPER)}"/>'
        + "".join(back) + "".join(front) + "</svg>"
    )


class Verdict(Enum):
    PASSED = "passed"
    WRONG = "wrong"
    EXPIRED = "expired"


def store(conn: sqlite3.Connection, captcha_id: str, code: str, ttl_ms: int) -> None:
    now = now_ms()
    conn.execute("DELETE FROM captchas WHERE expires_at <= ?", (now,))
    conn.execute("INSERT INTO captchas (id, code, expires_at) VALUES (?, ?, ?)", (captcha_id, code, now + ttl_ms))


def consume(conn: sqlite3.Connection, captcha_id: str, answer: str) -> Verdict:
    """Uses up the captcha whatever the answer: a wrong guess cannot be followed by another one.

    Returns the verdict instead of raising so the caller's transaction commits the deletion.
    """
    if not captcha_id:
        return Verdict.WRONG
    row = conn.execute("DELETE FROM captchas WHERE id = ? RETURNING code, expires_at", (captcha_id,)).fetchone()
    if row is None:
        return Verdict.WRONG
    if row["expires_at"] <= now_ms():
        return Verdict.EXPIRED
    # The form shows the answer in capitals but sends it as typed.
    if not secrets.compare_digest(answer.strip().upper().encode(), row["code"].encode()):
        return Verdict.WRONG
    return Verdict.PASSED


async def check(request: web.Request, captcha_id: str, answer: str) -> None:
    verdict = await request.app["db"].write(lambda c: consume(c, captcha_id, answer))
    if verdict is Verdict.EXPIRED:
        raise api.ApiError(400, EXPIRED)
    if verdict is not Verdict.PASSED:
        raise api.ApiError(400, WRONG)


async def get_captcha(request: web.Request) -> web.Response:
    code = new_code()
    captcha_id = secrets.token_urlsafe(16)
    ttl_ms = int(request.app["config"].captcha_ttl * 1000)
    await request.app["db"].write(lambda c: store(c, captcha_id, code, ttl_ms))
    response = api.ok({"id": captcha_id, "svg": render_svg(code)})
    response.headers["Cache-Control"] = "no-store"
    return response


def setup(app: web.Application) -> None:
    app.router.add_get("/api/captcha", get_captcha)
