#!/usr/bin/env python3
"""Draws the bundled game's pattern sheet and synthesises its sound effects.

    python3 tools/make_game_assets.py           # Usr/ and examples/
    python3 tools/make_game_assets.py OUTDIR    # the game's assets into OUTDIR only

Writes Usr/images/sprites.png, Usr/sound/{get,hit,start,clear,over}.wav, and the
examples' copies of the sheet and of two effects.
Only the standard library is used; the output is the same on every run, so the
files are committed and this script is the recipe for them.

A pattern sheet is framed: the pixel at (0, 0) is the background, every pattern
sits inside a one-pixel frame of another colour, and inside the frame the
frame's own colour is transparent. Pattern numbers follow the order frames are
met scanning rows from the top, left to right; all frames here share one top row.
"""
import math
import os
import random
import struct
import sys
import wave
import zlib

BG = (255, 255, 255)      # the sheet's background: the pixel at (0, 0)
KEY = (255, 0, 255)       # frame colour, transparent inside the frame


class Sheet:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[BG] * w for _ in range(h)]
        self.x = 2          # where the next frame starts

    def add(self, w, h, paint):
        """Frames a w x h pattern and lets paint(put) draw it (put(x, y, rgb))."""
        x0, y0 = self.x, 2
        for x in range(x0, x0 + w + 2):
            for y in range(y0, y0 + h + 2):
                self.px[y][x] = KEY

        def put(x, y, c):
            if 0 <= x < w and 0 <= y < h:
                self.px[y0 + 1 + y][x0 + 1 + x] = c
        paint(put)
        self.x += w + 4     # two background columns between frames

    def png(self, path):
        raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        data = (b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(data)


def shade(c, k):
    return tuple(max(0, min(255, int(v * k))) for v in c)


def ship(put):
    # 32 x 24, nose to the right: mirroring shows.
    for y in range(24):
        for x in range(32):
            dy = abs(y - 11.5)
            if x < 26 and dy < 3 + x * 0.35 * (1 - x / 40) and dy < 11 - x * 0.35:
                put(x, y, shade((90, 170, 255), 1.1 - dy / 14))
    for y in range(9, 15):
        for x in range(14, 22):
            if (x - 18) ** 2 / 16 + (y - 11.5) ** 2 / 6 < 1:
                put(x, y, (230, 250, 255))
    for y in range(8, 16):
        for x in range(0, 4):
            put(x, y, (255, 160 + 10 * (y % 3), 40))


def star(put):
    # 20 x 20 five-pointed star.
    pts = []
    for i in range(10):
        r = 9.5 if i % 2 == 0 else 4.0
        a = math.radians(-90 + i * 36)
        pts.append((9.5 + r * math.cos(a), 9.5 + r * math.sin(a)))
    for y in range(20):
        for x in range(20):
            if inside(pts, x + 0.5, y + 0.5):
                d = math.hypot(x - 9.5, y - 9.5)
                put(x, y, shade((255, 220, 60), 1.15 - d / 25))


def inside(poly, x, y):
    c = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[i - 1]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            c = not c
    return c


def rock(put):
    # 26 x 26 lumpy rock with craters.
    rnd = random.Random(7)
    radii = [11 + rnd.uniform(-2, 1.5) for _ in range(12)]
    for y in range(26):
        for x in range(26):
            a = math.degrees(math.atan2(y - 12.5, x - 12.5)) % 360
            i = int(a // 30)
            t = (a % 30) / 30
            r = radii[i] * (1 - t) + radii[(i + 1) % 12] * t
            d = math.hypot(x - 12.5, y - 12.5)
            if d < r:
                k = 1.1 - (x + y) / 70
                c = (150, 120, 100)
                for cx, cy, cr in ((8, 9, 3), (16, 15, 4), (15, 6, 2)):
                    if math.hypot(x - cx, y - cy) < cr:
                        c = (110, 85, 70)
                put(x, y, shade(c, k))


def heart(put):
    for y in range(12):
        for x in range(12):
            u, v = (x - 5.5) / 4.6, (6.8 - y) / 4.6
            if (u * u + v * v - 1) ** 3 - u * u * v ** 3 < 0:
                put(x, y, (240, 50, 80))


def spark(put):
    for y in range(8):
        for x in range(8):
            d = abs(x - 3.5) + abs(y - 3.5)
            if d < 4:
                put(x, y, shade((255, 255, 200), 1.2 - d / 5))


def tile(base, seed, deco):
    def paint(put):
        rnd = random.Random(seed)
        # flat 8 x 8 blocks in two shades: a little texture, and pictures
        # of the map stay small when compressed
        for by in range(0, 32, 8):
            for bx in range(0, 32, 8):
                c = shade(base, 0.95 + 0.1 * rnd.randrange(2))
                for y in range(by, by + 8):
                    for x in range(bx, bx + 8):
                        put(x, y, c)
        deco(put, rnd)
    return paint


def no_deco(put, rnd):
    pass


def flowers(put, rnd):
    for _ in range(4):
        x, y = rnd.randrange(2, 30), rnd.randrange(2, 30)
        for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
            put(x + dx, y + dy, (255, 240, 120) if dx or dy else (230, 120, 40))


def tree(put, rnd):
    for y in range(32):
        for x in range(32):
            if (x - 16) ** 2 + (y - 13) ** 2 < 110:
                put(x, y, shade((40, 120, 50), 1.1 - ((x - 10) ** 2 + (y - 8) ** 2) / 500))
    for y in range(23, 31):
        for x in range(14, 19):
            put(x, y, (110, 70, 40))


def waves(put, rnd):
    for y in range(4, 32, 8):
        for x in range(32):
            if int(2 * math.sin((x + y) / 5)) == 1:
                put(x, (y + int(2 * math.sin(x / 4))) % 32, (200, 230, 255))


def stars_deco(put, rnd):
    for _ in range(6):
        put(rnd.randrange(32), rnd.randrange(32), (220, 220, 255))


def write_sheet(path):
    s = Sheet(360, 40)
    s.add(32, 24, ship)                                   # 0 ship
    s.add(20, 20, star)                                   # 1 star
    s.add(26, 26, rock)                                   # 2 rock
    s.add(12, 12, heart)                                  # 3 heart
    s.add(8, 8, spark)                                    # 4 spark
    s.add(32, 32, tile((70, 160, 70), 1, flowers))        # 5 meadow
    s.add(32, 32, tile((60, 110, 200), 2, waves))         # 6 water
    s.add(32, 32, tile((70, 160, 70), 3, tree))           # 7 tree
    s.add(32, 32, tile((20, 20, 50), 4, stars_deco))      # 8 space
    s.png(path)


RATE = 22050


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(RATE)
        w.writeframes(bytes(max(0, min(255, int(128 + 127 * v))) for v in samples))


def tone(f0, f1, secs, kind="square", vol=0.6, seed=1):
    rnd = random.Random(seed)
    n = int(RATE * secs)
    out, ph = [], 0.0
    for i in range(n):
        t = i / n
        ph += (f0 + (f1 - f0) * t) / RATE
        if kind == "square":
            v = 1.0 if (ph % 1) < 0.5 else -1.0
        elif kind == "noise":
            v = rnd.uniform(-1, 1)
        else:
            v = math.sin(2 * math.pi * ph)
        out.append(v * vol * (1 - t) ** 1.5)
    return out


def write_sounds(d):
    write_wav(os.path.join(d, "get.wav"), tone(880, 1760, 0.12) + tone(1320, 2640, 0.1))
    write_wav(os.path.join(d, "hit.wav"), tone(0, 0, 0.35, "noise", 0.8))
    write_wav(os.path.join(d, "start.wav"), tone(440, 440, 0.08) + tone(660, 660, 0.08) +
              tone(880, 880, 0.16))
    write_wav(os.path.join(d, "clear.wav"), sum((tone(f, f, 0.12, "sine", 0.7)
                                                 for f in (523, 659, 784, 1047)), []))
    write_wav(os.path.join(d, "over.wav"), tone(440, 110, 0.8, "square", 0.5))


def write_game(out):
    os.makedirs(os.path.join(out, "images"), exist_ok=True)
    os.makedirs(os.path.join(out, "sound"), exist_ok=True)
    write_sheet(os.path.join(out, "images", "sprites.png"))
    write_sounds(os.path.join(out, "sound"))


def write_examples(root):
    """The examples use the game's sheet and two of its effects, kept beside each page
    so that every example is a project of its own."""
    for name in ("keys", "drag", "tilemap", "sound", "messages"):
        write_sheet(os.path.join(root, name, "sprites.png"))
    write_wav(os.path.join(root, "sound", "get.wav"), tone(880, 1760, 0.12) + tone(1320, 2640, 0.1))
    write_wav(os.path.join(root, "sound", "hit.wav"), tone(0, 0, 0.35, "noise", 0.8))


def main():
    if len(sys.argv) > 1:
        write_game(sys.argv[1])
        return
    here = os.path.dirname(os.path.abspath(__file__))
    write_game(os.path.join(here, "..", "Usr"))
    write_examples(os.path.join(here, "..", "examples"))


if __name__ == "__main__":
    main()
