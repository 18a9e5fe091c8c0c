"""A small stroke font for the captcha: every character is a few polylines in an 8 × 12 box.

The captcha draws characters as distorted strokes instead of text, so a bot has no text node to read
and no font outline to match. Coordinates grow rightwards and downwards; curves are sampled arcs.
"""

from __future__ import annotations

import math

Point = tuple[float, float]
Stroke = list[Point]

WIDTH = 8.0
HEIGHT = 12.0


def arc(cx: float, cy: float, rx: float, ry: float, start: float, end: float, steps: int = 0) -> Stroke:
    """Points of an elliptic arc from angle ``start`` to ``end`` (degrees, 0 = right, 90 = down)."""
    if not steps:
        steps = max(4, int(abs(end - start) / 15))
    return [
        (cx + rx * math.cos(math.radians(start + (end - start) * i / steps)),
         cy + ry * math.sin(math.radians(start + (end - start) * i / steps)))
        for i in range(steps + 1)
    ]


def _p_bowl() -> Stroke:
    return [(0, 12), (0, 0), (4.5, 0)] + arc(4.5, 3.25, 3.5, 3.25, -90, 90) + [(0, 6.5)]


GLYPHS: dict[str, list[Stroke]] = {
    "A": [[(0, 12), (4, 0), (8, 12)], [(1.5, 7.5), (6.5, 7.5)]],
    "B": [[(0, 0), (0, 12)],
          [(0, 0), (4.5, 0)] + arc(4.5, 3, 3, 3, -90, 90) + [(0, 6)],
          [(0, 6), (4.5, 6)] + arc(4.5, 9, 3.5, 3, -90, 90) + [(0, 12)]],
    "C": [arc(4, 6, 4, 6, -45, -315)],
    "D": [[(0, 0), (0, 12)], [(0, 0), (2.5, 0)] + arc(2.5, 6, 5.5, 6, -90, 90) + [(0, 12)]],
    "E": [[(8, 0), (0, 0), (0, 12), (8, 12)], [(0, 6), (6, 6)]],
    "F": [[(8, 0), (0, 0), (0, 12)], [(0, 6), (6, 6)]],
    "G": [arc(4, 6, 4, 6, -45, -360) + [(4.5, 6)]],
    "H": [[(0, 0), (0, 12)], [(8, 0), (8, 12)], [(0, 6), (8, 6)]],
    "J": [[(8, 0), (8, 8)] + arc(4, 8, 4, 4, 0, 180)],
    "K": [[(0, 0), (0, 12)], [(8, 0), (0, 7.5)], [(2.5, 5.2), (8, 12)]],
    "M": [[(0, 12), (0, 0), (4, 7), (8, 0), (8, 12)]],
    "N": [[(0, 12), (0, 0), (8, 12), (8, 0)]],
    "P": [_p_bowl()],
    "Q": [arc(4, 6, 4, 6, 0, 360), [(4.8, 8.5), (8.5, 12.5)]],
    "R": [_p_bowl(), [(3.5, 6.5), (8, 12)]],
    "S": [arc(4, 3, 4, 3, -20, -270) + arc(4, 9, 4, 3, -90, 160)],
    "T": [[(0, 0), (8, 0)], [(4, 0), (4, 12)]],
    "U": [[(0, 0), (0, 8)] + arc(4, 8, 4, 4, 180, 0) + [(8, 0)]],
    "V": [[(0, 0), (4, 12), (8, 0)]],
    "W": [[(0, 0), (2, 12), (4, 5), (6, 12), (8, 0)]],
    "X": [[(0, 0), (8, 12)], [(8, 0), (0, 12)]],
    "Y": [[(0, 0), (4, 6), (8, 0)], [(4, 6), (4, 12)]],
    "Z": [[(0, 0), (8, 0), (0, 12), (8, 12)]],
    "2": [arc(4, 3.5, 4, 3.5, -160, 20) + [(0, 12), (8, 12)]],
    "3": [arc(4, 3, 3.7, 3, -150, 90) + arc(4, 9, 4, 3, -90, 150)],
    "4": [[(6, 12), (6, 0), (0, 8.5), (8, 8.5)]],
    "5": [[(7.5, 0), (1, 0), (0.5, 5.2)] + arc(4, 8, 4, 4, -130, 150)],
    "6": [[(6.5, 0), (3, 2.5), (0.5, 6.5)] + arc(4, 8.5, 3.5, 3.5, 180, 540)],
    "7": [[(0, 0), (8, 0), (3, 12)]],
    "8": [arc(4, 3, 3.5, 3, 0, 360), arc(4, 9, 4, 3, 0, 360)],
    "9": [arc(4, 3.5, 3.5, 3.5, 0, 360), [(7.5, 3.5), (6.5, 8), (3, 12)]],
}

# Letters and digits that are easy to tell apart once distorted: no I/1/L, no O/0.
ALPHABET = "".join(sorted(GLYPHS))
