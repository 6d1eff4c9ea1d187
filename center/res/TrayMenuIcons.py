#!/usr/bin/env python3
"""Draws the tray menu's command icons as .ico files with a 16x16 and a 32x32 picture each
(32-bit, straight alpha, edges smoothed by 4x4 supersampling):
  ActionsStop     suspend: two vertical bars on an amber disc
  ActionsStart    resume: a play triangle on a green disc
  ActionsUnload   close: a cross on a red disc
  ActionsOptions  configure: a cog wheel
Writes OUTDIR/<name>.ico.

Usage: TrayMenuIcons.py OUTDIR
"""
import math
import os
import struct
import sys

AMBER, GREEN, RED, GREY, WHITE = (224, 150, 20), (40, 160, 60), (200, 40, 40), (90, 100, 115), (255, 255, 255)


def disc(x, y):
    return math.hypot(x - 0.5, y - 0.5) <= 0.46


def bars(x, y):
    return 0.30 <= y <= 0.70 and (0.32 <= x <= 0.44 or 0.56 <= x <= 0.68)


def triangle(x, y):
    # Pointing right, centred a little right of the middle.
    return x >= 0.36 and abs(y - 0.5) <= (0.74 - x) * 0.72


def cross(x, y):
    u, v = x - 0.5, y - 0.5
    return abs(u) <= 0.22 and abs(v) <= 0.22 and (abs(u - v) <= 0.09 or abs(u + v) <= 0.09)


def cog(x, y):
    u, v = x - 0.5, y - 0.5
    r = math.hypot(u, v)
    if r <= 0.14:
        return False  # the hole
    teeth = 0.47 if math.cos(8 * math.atan2(v, u)) > 0.2 else 0.36
    return r <= teeth


def icon_layers(name):
    """(colour, inside test) pairs painted in order; later layers cover earlier ones."""
    return {
        "ActionsStop": [(AMBER, disc), (WHITE, bars)],
        "ActionsStart": [(GREEN, disc), (WHITE, triangle)],
        "ActionsUnload": [(RED, disc), (WHITE, cross)],
        "ActionsOptions": [(GREY, cog)],
    }[name]


def picture(name, size):
    """Rows top-down of (b, g, r, a)."""
    samples = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            alpha = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    colour = None
                    for c, inside in icon_layers(name):
                        if inside(x, y):
                            colour = c
                    if colour:
                        alpha += 1
                        for i in range(3):
                            acc[i] += colour[i]
            n = samples * samples
            if alpha:
                r, g, b = (int(round(acc[i] / alpha)) for i in range(3))
                row.append((b, g, r, int(round(255 * alpha / n))))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def icon_image(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes(p) for row in reversed(rows) for p in row)
    mask_row = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        line = bytearray(mask_row)
        for x, p in enumerate(row):
            if p[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(line)
    return header + colour + mask


def write_ico(path, name):
    images = [icon_image(picture(name, s)) for s in (16, 32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name in ("ActionsStop", "ActionsStart", "ActionsUnload", "ActionsOptions"):
        write_ico(os.path.join(out, name + ".ico"), name)


if __name__ == "__main__":
    main()
