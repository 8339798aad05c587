#!/usr/bin/env python3
"""Draws the program's own pictures into assets/: the crop picture 花生.JPG (a peanut plant with
its pods in the soil), the window icon tb.ico (a pod on green, several sizes) and sendrilo.png
for the desktop menu. Everything is computed here as SVG and rendered with ImageMagick, so the
pictures can be made again from this script alone:

    python3 scripts/make-pictures.py
"""

import math
import pathlib
import random
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
ASSETS = ROOT / "assets"


def fmt(points):
    return " ".join(f"{x:.1f},{y:.1f}" for x, y in points)


def rotate(points, angle, cx, cy):
    c, s = math.cos(angle), math.sin(angle)
    return [(cx + x * c - y * s, cy + x * s + y * c) for x, y in points]


def pod_half_width(t, width):
    # Two lobes with a waist between them, rounded at both ends.
    body = math.sqrt(max(math.sin(math.pi * t), 0.0))
    waist = 1 - 0.25 * math.exp(-(((t - 0.5) / 0.1) ** 2))
    return width * body * waist


def pod(cx, cy, length, width, angle, fill="#d9b77e", line="#8a6a3a"):
    """A peanut pod: outline, lengthwise ridges and the cross veins of its net."""
    steps = 48
    top, bottom = [], []
    for i in range(steps + 1):
        t = i / steps
        x = length * (t - 0.5)
        h = pod_half_width(t, width)
        top.append((x, -h))
        bottom.append((x, h))
    outline = rotate(top + bottom[::-1], angle, cx, cy)
    parts = [f'<polygon points="{fmt(outline)}" fill="{fill}" stroke="{line}" stroke-width="2"/>']
    for k in (-0.55, 0.0, 0.55):
        ridge = [(length * (i / steps - 0.5), k * pod_half_width(i / steps, width))
                 for i in range(3, steps - 2)]
        parts.append(f'<polyline points="{fmt(rotate(ridge, angle, cx, cy))}" fill="none" '
                     f'stroke="{line}" stroke-width="1.2" stroke-opacity="0.7"/>')
    for i in range(4, steps - 3, 4):
        t = i / steps
        x = length * (t - 0.5)
        h = pod_half_width(t, width) * 0.85
        vein = rotate([(x - 3, -h), (x + 3, 0), (x - 3, h)], angle, cx, cy)
        parts.append(f'<polyline points="{fmt(vein)}" fill="none" stroke="{line}" '
                     f'stroke-width="1" stroke-opacity="0.6"/>')
    # A light side where the sun falls.
    shine = [(length * (i / steps - 0.5), -0.45 * pod_half_width(i / steps, width))
             for i in range(6, steps - 5)]
    parts.append(f'<polyline points="{fmt(rotate(shine, angle, cx, cy))}" fill="none" '
                 f'stroke="#f3e2bd" stroke-width="3" stroke-opacity="0.8"/>')
    return "\n".join(parts)


def leaflet(cx, cy, length, width, angle, fill):
    points = []
    for i in range(40):
        a = 2 * math.pi * i / 40
        # Slightly egg-shaped: wider towards the tip.
        r = width * (1 + 0.15 * math.cos(a))
        points.append((length * math.cos(a), r * math.sin(a)))
    outline = rotate(points, angle, cx, cy)
    midrib = rotate([(-length * 0.9, 0), (length * 0.9, 0)], angle, cx, cy)
    return (f'<polygon points="{fmt(outline)}" fill="{fill}" stroke="#2f6b22" stroke-width="1.5"/>'
            f'<polyline points="{fmt(midrib)}" fill="none" stroke="#3f8a2e" stroke-width="1.5"/>')


def leaf(x, y, angle, size, rnd):
    """A peanut leaf: a stalk with two pairs of leaflets."""
    parts = []
    end = (x + math.cos(angle) * size * 1.6, y + math.sin(angle) * size * 1.6)
    parts.append(f'<line x1="{x:.1f}" y1="{y:.1f}" x2="{end[0]:.1f}" y2="{end[1]:.1f}" '
                 f'stroke="#3d7a2a" stroke-width="3"/>')
    for along in (0.9, 1.55):
        px = x + math.cos(angle) * size * along
        py = y + math.sin(angle) * size * along
        for side in (-1, 1):
            a = angle + side * 0.75
            lx = px + math.cos(a) * size * 0.55
            ly = py + math.sin(a) * size * 0.55
            green = rnd.choice(["#4e9a36", "#5aa83f", "#468f31", "#62b046"])
            parts.append(leaflet(lx, ly, size * 0.55, size * 0.3, a, green))
    return "\n".join(parts)


def flower(x, y, size):
    petals = []
    for i in range(5):
        a = 2 * math.pi * i / 5 - math.pi / 2
        px, py = x + math.cos(a) * size * 0.6, y + math.sin(a) * size * 0.6
        petals.append(f'<circle cx="{px:.1f}" cy="{py:.1f}" r="{size * 0.55:.1f}" fill="#f5c518" '
                      f'stroke="#d49a0a" stroke-width="1"/>')
    petals.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{size * 0.35:.1f}" fill="#e07b12" stroke="none"/>')
    return "\n".join(petals)


def crop_picture_svg(width=1200, height=960):
    rnd = random.Random(7)
    ground = int(height * 0.52)
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}">']
    # Sky and soil in bands, lighter near the horizon.
    bands = 24
    for i in range(bands):
        t = i / (bands - 1)
        r, g, b = (int(150 + 90 * t), int(205 + 40 * t), int(240 + 12 * t))
        y0 = ground * i / bands
        parts.append(f'<rect x="0" y="{y0:.1f}" width="{width}" height="{ground / bands + 1:.1f}" '
                     f'fill="rgb({r},{g},{min(b, 255)})" stroke="none"/>')
    parts.append(f'<ellipse cx="{width * 0.85:.0f}" cy="{height * 0.1:.0f}" rx="55" ry="55" '
                 f'fill="#fff4b0" stroke="none"/>')
    for i in range(bands):
        t = i / (bands - 1)
        r, g, b = (int(150 - 60 * t), int(105 - 45 * t), int(60 - 30 * t))
        y0 = ground + (height - ground) * i / bands
        parts.append(f'<rect x="0" y="{y0:.1f}" width="{width}" '
                     f'height="{(height - ground) / bands + 1:.1f}" fill="rgb({r},{g},{b})" stroke="none"/>')
    for _ in range(500):
        x, y = rnd.uniform(0, width), rnd.uniform(ground + 4, height)
        shade = rnd.choice(["#6b4423", "#b07a45", "#5a3a1c", "#c08a55"])
        parts.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{rnd.uniform(1, 3.5):.1f}" '
                     f'fill="{shade}" fill-opacity="0.7" stroke="none"/>')
    # A ridge of soil under the plant.
    parts.append(f'<ellipse cx="{width / 2:.0f}" cy="{ground + 8}" rx="{width * 0.42:.0f}" '
                 f'ry="26" fill="#9a6a3c" stroke="none"/>')

    base_x = width / 2
    # Pegs and pods below the surface.
    pod_places = [(-330, 200, 0.5), (-230, 300, 1.2), (-120, 180, 1.9), (-40, 330, 1.4),
                  (60, 220, 2.3), (150, 320, 0.3), (250, 200, 2.7), (340, 300, 1.0),
                  (-400, 330, 2.1), (420, 190, 0.8)]
    for dx, dy, angle in pod_places:
        px, py = base_x + dx, ground + dy
        stem_x = base_x + dx * 0.35
        parts.append(f'<path d="M {stem_x:.1f} {ground - 20} Q {(stem_x + px) / 2:.1f} '
                     f'{ground + dy * 0.2:.1f} {px:.1f} {py - 20:.1f}" fill="none" '
                     f'stroke="#e8d8b0" stroke-width="3"/>')
    for dx, dy, angle in pod_places:
        parts.append(pod(base_x + dx, ground + dy, 150, 34, angle))
    # Roots.
    for k in range(9):
        a = math.pi / 2 + (k - 4) * 0.22
        x2 = base_x + math.cos(a) * 260
        y2 = ground + math.sin(a) * 260
        parts.append(f'<path d="M {base_x:.1f} {ground} Q {base_x + (k - 4) * 12:.1f} '
                     f'{ground + 120} {x2:.1f} {y2:.1f}" fill="none" stroke="#d8c8a0" '
                     f'stroke-width="2" stroke-opacity="0.8"/>')

    # Stems fanning out from the base, leaves along them, a few yellow flowers.
    stems = []
    for k in range(9):
        a = -math.pi / 2 + (k - 4) * 0.3
        length = 330 - abs(k - 4) * 25
        ex = base_x + math.cos(a) * length
        ey = ground - 10 + math.sin(a) * length * 0.95
        cx = base_x + math.cos(a) * length * 0.3
        cy = ground - 10 + math.sin(a) * length * 0.6
        stems.append((a, ex, ey, length))
        parts.append(f'<path d="M {base_x:.1f} {ground - 10} Q {cx:.1f} {cy:.1f} {ex:.1f} '
                     f'{ey:.1f}" fill="none" stroke="#4a8a2c" stroke-width="6"/>')
    for a, ex, ey, length in stems:
        for along in (0.45, 0.7, 0.95):
            lx = base_x + (ex - base_x) * along
            ly = ground - 10 + (ey - ground + 10) * along
            side = rnd.choice([-1, 1])
            parts.append(leaf(lx, ly, a + side * rnd.uniform(0.5, 0.9), rnd.uniform(38, 52), rnd))
    for a, ex, ey, length in stems[1:-1:2]:
        parts.append(flower(base_x + (ex - base_x) * 0.5, ground - 10 + (ey - ground + 10) * 0.5,
                            11))
    parts.append("</svg>")
    return "\n".join(parts)


def icon_svg(size=256):
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}">',
             f'<rect x="8" y="8" width="{size - 16}" height="{size - 16}" rx="44" ry="44" '
             f'fill="#3f8f2f" stroke="#2a6520" stroke-width="6"/>',
             leaflet(size * 0.7, size * 0.27, 44, 22, -0.6, "#8fd16a"),
             pod(size / 2, size * 0.56, size * 0.78, size * 0.2, -0.62, fill="#f0c46a",
                 line="#6b4a1a"),
             "</svg>"]
    return "\n".join(parts)


def render(svg_text, target, *options):
    with tempfile.TemporaryDirectory() as tmp:
        source = pathlib.Path(tmp) / "picture.svg"
        source.write_text(svg_text, encoding="utf-8")
        subprocess.run(["convert", "-background", "none", f"msvg:{source}", *options, str(target)],
                       check=True)


def main():
    ASSETS.mkdir(exist_ok=True)
    render(crop_picture_svg(), ASSETS / "花生.JPG", "-background", "white", "-flatten",
           "-quality", "88")
    with tempfile.TemporaryDirectory() as tmp:
        png = pathlib.Path(tmp) / "icon.png"
        render(icon_svg(), png)
        subprocess.run(["convert", str(png), "-define", "icon:auto-resize=256,128,64,48,32,16",
                        str(ASSETS / "tb.ico")], check=True)
        subprocess.run(["convert", str(png), str(ASSETS / "sendrilo.png")], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
