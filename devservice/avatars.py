"""The avatar generator the client's generated avatars point at.

A real deployment has an outside service that draws a picture of shapes from a seed; the client's
development settings point at ``/avatars`` of this service, so a user without a picture sees one here
too. ``GET /avatars/7.x/shapes/svg?seed=NAME`` answers an SVG: a background and three shapes whose
colours and places follow from the seed alone, the same on every call.
"""

from __future__ import annotations

import hashlib

from aiohttp import web

# Each dark enough under white initials, like the client's own colours for people without a picture.
PALETTE = ("#4f46e5", "#0284c7", "#059669", "#d97706", "#dc2626", "#7c3aed", "#db2777", "#0d9488")


def render(seed: str) -> str:
    digest = hashlib.sha256(seed.encode("utf-8")).digest()

    def colour(i: int) -> str:
        return PALETTE[digest[i] % len(PALETTE)]

    back = colour(0)
    # Shapes never take the background's colour.
    shapes = [c if c != back else PALETTE[(PALETTE.index(c) + 1) % len(PALETTE)] for c in (colour(1), colour(2), colour(3))]
    cx, cy, r = 12 + digest[4] % 40, 12 + digest[5] % 40, 14 + digest[6] % 12
    rx, ry, turn = digest[7] % 36, digest[8] % 36, digest[9] % 90
    tx, ty = 8 + digest[10] % 30, 30 + digest[11] % 30
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" viewBox="0 0 64 64" '
        'width="64" height="64">'
        f'<rect width="64" height="64" fill="{back}"/>'
        f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{shapes[0]}" fill-opacity="0.85"/>'
        f'<rect x="{rx}" y="{ry}" width="28" height="28" fill="{shapes[1]}" fill-opacity="0.8" '
        f'transform="rotate({turn} {rx + 14} {ry + 14})"/>'
        f'<polygon points="{tx},{ty} {tx + 26},{ty} {tx + 13},{ty - 22}" fill="{shapes[2]}" fill-opacity="0.8"/>'
        "</svg>"
    )


async def shapes(request: web.Request) -> web.Response:
    seed = request.query.get("seed", "") or "Unknown"
    return web.Response(text=render(seed), content_type="image/svg+xml",
                        headers={"Cache-Control": "public, max-age=86400"})


def setup(app: web.Application) -> None:
    app.router.add_get("/avatars/7.x/shapes/svg", shapes)
