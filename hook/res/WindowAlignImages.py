#!/usr/bin/env python3
"""Draws the align-window menu pictures: nine 18x18 pictures side by side (positions 0-8, row by
row: top left ... bottom right), each a screen frame with a small window at that position, on
white (the mask colour). Writes a 24-bit bottom-up BMP.

Usage: WindowAlignImages.py OUTPUT.bmp
"""
import struct
import sys

SIZE, COUNT = 18, 9
WHITE, FRAME, SCREEN, WINDOW, TITLE = (255, 255, 255), (64, 64, 64), (216, 228, 240), (40, 96, 176), (20, 50, 110)


def picture(code):
    px = [[WHITE] * SIZE for _ in range(SIZE)]
    # Screen: 16x12 at (1,3), frame and face.
    left, top, width, height = 1, 3, 16, 12
    for y in range(top, top + height):
        for x in range(left, left + width):
            edge = y in (top, top + height - 1) or x in (left, left + width - 1)
            px[y][x] = FRAME if edge else SCREEN
    # The window: 6x4 inside the face, placed by column and row of the code.
    col, row = code % 3, code // 3
    face_left, face_top, face_w, face_h = left + 1, top + 1, width - 2, height - 2
    ww, wh = 6, 4
    wx = face_left + [0, (face_w - ww) // 2, face_w - ww][col]
    wy = face_top + [0, (face_h - wh) // 2, face_h - wh][row]
    for y in range(wy, wy + wh):
        for x in range(wx, wx + ww):
            px[y][x] = TITLE if y == wy else WINDOW
    return px


def main(out):
    width, height = SIZE * COUNT, SIZE
    pics = [picture(c) for c in range(COUNT)]
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pics[x // SIZE][y][x % SIZE]
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(header)
    with open(out, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + pixels)


if __name__ == "__main__":
    main(sys.argv[1])
