#!/usr/bin/env python3
"""Draws the window's two pictures and writes them as PNG files.

assets/images/background.png  1717 x 916, 8-bit RGB: a fen at night under a
                              moon, with will-o'-the-wisp lights over the water.
assets/images/logo_gf.png     1664 x 945, 8-bit RGBA: the emblem (a ring with a
                              wisp flame over reeds) above the name GLIMMERFEN.

Only the standard library is used; the output is the same on every run. Each
file carries one tEXt chunk that names this script, padded so that the files
have the byte sizes the program's resources are documented with.

    python3 scripts/make_artwork.py [output folder]   (default: assets/images)
"""
import math
import os
import random
import struct
import sys
import zlib

BG_SIZE = (1717, 916)
BG_BYTES = 2249997
LOGO_SIZE = (1664, 945)
LOGO_BYTES = 1752451


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(width, height, color_type, rows, total_bytes):
    """A PNG of the given rows (bytes without filter byte), padded to total_bytes."""
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
    idat = chunk(b"IDAT", zlib.compress(raw, 9))
    end = chunk(b"IEND", b"")
    text = b"Comment\x00Glimmerfen artwork drawn by scripts/make_artwork.py."
    pad = total_bytes - len(head) - len(idat) - len(end) - (len(text) + 12)
    if pad < 0:
        raise SystemExit("picture data too large for %d bytes" % total_bytes)
    return head + chunk(b"tEXt", text + b" " * pad) + idat + end


def mix(a, b, t):
    return a + (b - a) * t


def smooth(e0, e1, x):
    t = min(max((x - e0) / (e1 - e0), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def ridge(x, seed, base, amp):
    """A mountain outline: height above the bottom as a sum of sines."""
    h = base
    for k, (f, p) in enumerate(seed):
        h += amp / (k + 1) * math.sin(x * f + p)
    return h


def background():
    w, h = BG_SIZE
    rnd = random.Random(1172)
    horizon = int(h * 0.60)
    moon = (w * 0.76, h * 0.20, h * 0.075)
    far = [(rnd.uniform(0.002, 0.006), rnd.uniform(0, 6.3)) for _ in range(4)]
    near = [(rnd.uniform(0.004, 0.012), rnd.uniform(0, 6.3)) for _ in range(4)]
    far_top = [horizon - ridge(x, far, h * 0.16, h * 0.05) for x in range(w)]
    near_top = [horizon - ridge(x, near, h * 0.07, h * 0.035) for x in range(w)]
    stars = {}
    for _ in range(900):
        sx, sy = rnd.randrange(w), rnd.randrange(horizon)
        stars[(sx, sy)] = rnd.uniform(0.3, 1.0) * (1 - sy / horizon) ** 0.5
    wisps = [(rnd.uniform(0.05, 0.95) * w, rnd.uniform(horizon + 30, h - 40), rnd.uniform(10, 26),
              rnd.choice([(120, 240, 210), (250, 210, 120), (150, 200, 255)])) for _ in range(16)]
    reeds = [(rnd.randrange(w), rnd.uniform(0.05, 0.22) * h, rnd.uniform(-0.15, 0.15)) for _ in range(260)]
    reed_cols = {}
    for rx, rh, lean in reeds:
        for y in range(h - int(rh), h):
            t = (h - y) / rh
            x = int(rx + lean * (h - y))
            for dx in (0, 1):
                if 0 <= x + dx < w:
                    reed_cols[(x + dx, y)] = 1 - 0.5 * t
    rows = []
    for y in range(h):
        row = bytearray(w * 3)
        sky_t = y / horizon
        water = y >= horizon
        for x in range(w):
            if not water:
                r = mix(16, 38, sky_t ** 1.6)
                g = mix(20, 62, sky_t ** 1.6)
                b = mix(46, 86, sky_t ** 1.4)
                d = math.hypot(x - moon[0], y - moon[1])
                if d < moon[2]:
                    r, g, b = 236, 232, 210
                else:
                    glow = math.exp(-(d - moon[2]) / (h * 0.09)) * 0.55
                    r, g, b = mix(r, 200, glow), mix(g, 210, glow), mix(b, 220, glow)
                    s = stars.get((x, y))
                    if s:
                        r, g, b = mix(r, 255, s), mix(g, 250, s), mix(b, 235, s)
                if y > far_top[x]:
                    r, g, b = 24, 34, 54
                if y > near_top[x]:
                    r, g, b = 14, 22, 34
            else:
                depth = (y - horizon) / (h - horizon)
                r = mix(30, 10, depth)
                g = mix(58, 26, depth)
                b = mix(72, 34, depth)
                # the moon's path on the water
                lane = math.exp(-((x - moon[0]) / (w * 0.035 * (1 + depth * 2))) ** 2) * (1 - depth) * 0.5
                ripple = 0.5 + 0.5 * math.sin(y * 0.9 + math.sin(x * 0.05) * 2)
                r, g, b = mix(r, 190, lane * ripple), mix(g, 200, lane * ripple), mix(b, 205, lane * ripple)
            for wx, wy, wr, col in wisps:
                dx, dy = x - wx, y - wy
                if abs(dx) < wr * 6 and abs(dy) < wr * 6:
                    k = math.exp(-(dx * dx + dy * dy) / (2 * wr * wr))
                    r, g, b = mix(r, col[0], k), mix(g, col[1], k), mix(b, col[2], k)
            reed = reed_cols.get((x, y))
            if reed:
                r, g, b = mix(r, 6, reed), mix(g, 10, reed), mix(b, 12, reed)
            i = x * 3
            row[i] = int(r)
            row[i + 1] = int(g)
            row[i + 2] = int(b)
        rows.append(row)
    return png_bytes(w, h, 2, rows, BG_BYTES)


# Strokes of the letters in a 4 x 6 grid, as lists of points joined by lines.
LETTERS = {
    "G": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3.5), (2.4, 3.5)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "I": [[(2, 0), (2, 6)], [(0.8, 0), (3.2, 0)], [(0.8, 6), (3.2, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3.4), (4, 0), (4, 6)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "R": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)], [(2, 3), (4, 6)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
}


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(px - ax - t * vx, py - ay - t * vy)


def logo():
    w, h = LOGO_SIZE
    rgba = [bytearray(w * 4) for _ in range(h)]

    def blend(x, y, col, a):
        if a <= 0 or not (0 <= x < w and 0 <= y < h):
            return
        row = rgba[y]
        i = x * 4
        da = row[i + 3] / 255
        out_a = a + da * (1 - a)
        for c in range(3):
            row[i + c] = int((col[c] * a + row[i + c] * da * (1 - a)) / out_a + 0.5)
        row[i + 3] = int(out_a * 255 + 0.5)

    def stroke(segments, width, col, glow):
        xs = [p[0] for s in segments for p in (s[0], s[1])]
        ys = [p[1] for s in segments for p in (s[0], s[1])]
        pad = width + glow
        for y in range(max(0, int(min(ys) - pad)), min(h, int(max(ys) + pad) + 1)):
            for x in range(max(0, int(min(xs) - pad)), min(w, int(max(xs) + pad) + 1)):
                d = min(segment_distance(x, y, a[0], a[1], b[0], b[1]) for a, b in segments)
                if glow and d < width / 2 + glow:
                    blend(x, y, (255, 214, 120), 0.35 * math.exp(-max(d - width / 2, 0) / (glow / 3)))
                cover = min(max(width / 2 - d + 0.5, 0.0), 1.0)
                blend(x, y, col, cover)

    cx, cy, radius = w / 2, h * 0.33, h * 0.25
    ring = []
    steps = 96
    for k in range(steps):
        a0, a1 = 2 * math.pi * k / steps, 2 * math.pi * (k + 1) / steps
        ring.append(((cx + radius * math.cos(a0), cy + radius * math.sin(a0)),
                     (cx + radius * math.cos(a1), cy + radius * math.sin(a1))))
    # the disc inside the ring
    for y in range(int(cy - radius), int(cy + radius) + 1):
        for x in range(int(cx - radius), int(cx + radius) + 1):
            d = math.hypot(x - cx, y - cy)
            if d < radius:
                t = d / radius
                blend(x, y, (int(mix(30, 14, t)), int(mix(70, 28, t)), int(mix(86, 44, t))), 0.92)
    # the wisp flame
    for y in range(int(cy - radius * 0.8), int(cy + radius * 0.5)):
        for x in range(int(cx - radius * 0.5), int(cx + radius * 0.5)):
            u = (x - cx) / (radius * 0.32)
            v = (y - (cy + radius * 0.1)) / (radius * 0.55)
            body = u * u + v * v * (1.3 if v < 0 else 1.0) + (0.5 * v * v * v if v < 0 else 0)
            if body < 1.4:
                k = max(0.0, 1 - body)
                blend(x, y, (int(mix(120, 255, k)), int(mix(230, 250, k)), int(mix(200, 230, k))), min(1.0, k * 1.6))
    # reeds in front of the water line
    water = cy + radius * 0.55
    stroke([((cx - radius * 0.9, water), (cx + radius * 0.9, water))], 10, (120, 200, 190), 0)
    for dx, tall in ((-0.55, 0.5), (-0.4, 0.75), (0.42, 0.7), (0.58, 0.45)):
        x0 = cx + dx * radius
        stroke([((x0, water), (x0 + dx * 12, water - tall * radius))], 9, (40, 96, 90), 0)
    stroke(ring, 26, (232, 190, 98), 30)
    # the name
    text = "GLIMMERFEN"
    cell, gap = 28.0, 38.0
    letter_w = 4 * cell
    total = len(text) * letter_w + (len(text) - 1) * gap
    x0, y0 = (w - total) / 2, h * 0.70
    for n, ch in enumerate(text):
        ox = x0 + n * (letter_w + gap)
        segments = []
        for line in LETTERS[ch]:
            for a, b in zip(line, line[1:]):
                segments.append(((ox + a[0] * cell, y0 + a[1] * cell), (ox + b[0] * cell, y0 + b[1] * cell)))
        stroke(segments, 30, (240, 226, 190), 12)
    return png_bytes(w, h, 6, rgba, LOGO_BYTES)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "images")
    os.makedirs(out, exist_ok=True)
    for name, make in (("background.png", background), ("logo_gf.png", logo)):
        data = make()
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(name, len(data), "bytes")


if __name__ == "__main__":
    main()
