#!/usr/bin/env python3
"""Draws the nine stretch-button pictures of the quick settings dialog: 13x13 each, on magenta
(the mask colour), a small window in the middle of a frame with bars on the edges that the button
stretches (index 0-8 row by row: top-left, top, top-right, left, all, right, bottom-left, bottom,
bottom-right). Writes one 24-bit bottom-up BMP per picture: OUTDIR/STRETCH_<n>.bmp.

Usage: StretchImages.py OUTDIR
"""
import os
import struct
import sys

SIZE = 13
MAGENTA, FRAME, WINDOW, BAR = (255, 0, 255), (128, 128, 128), (40, 96, 176), (20, 50, 110)
# Edges per picture: l, r, t, b.
EDGES = ["tl", "t", "tr", "l", "lrtb", "r", "bl", "b", "br"]


def picture(edges):
    px = [[MAGENTA] * SIZE for _ in range(SIZE)]
    for i in range(SIZE):
        for y, x in ((0, i), (SIZE - 1, i), (i, 0), (i, SIZE - 1)):
            px[y][x] = FRAME
    left, top, right, bottom = 4, 4, 8, 8
    if "l" in edges:
        left = 1
    if "r" in edges:
        right = SIZE - 2
    if "t" in edges:
        top = 1
    if "b" in edges:
        bottom = SIZE - 2
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = (x == left and "l" in edges) or (x == right and "r" in edges) or \
                   (y == top and "t" in edges) or (y == bottom and "b" in edges)
            px[y][x] = BAR if edge else WINDOW
    return px


def write(path, px):
    stride = (SIZE * 3 + 3) & ~3
    rows = []
    for y in reversed(range(SIZE)):
        row = bytearray()
        for x in range(SIZE):
            r, g, b = px[y][x]
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(header)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + pixels)


def main(out):
    os.makedirs(out, exist_ok=True)
    for i, edges in enumerate(EDGES):
        write(os.path.join(out, "STRETCH_%d.bmp" % i), picture(edges))


if __name__ == "__main__":
    main(sys.argv[1])
