#!/usr/bin/env python3
"""Draws the pictures the sample picture cameras play, with Python's standard library only.

usage: make_pictures.py OUT_DIR

Writes OUT_DIR/pictures/label/label_00.png .. label_07.png (320 x 240, 8-bit RGB: a printed
label passing under the camera) and OUT_DIR/pictures/slide/slide_00.png .. slide_05.png
(320 x 240, 16-bit grey: cells on a microscope slide drifting through the field), then touches
OUT_DIR/pictures/.made. The same run always writes the same bytes.
"""
import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 320, 240
LABEL_FRAMES, SLIDE_FRAMES = 8, 6


def png(path, width, height, colour, depth, rows):
    """rows: one bytes object per line, samples big-endian as PNG stores them."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# Bar widths of the label's barcode, in pixels: black, white, black, ...
BARCODE = [3, 1, 1, 2, 2, 1, 1, 3, 1, 1, 2, 2, 3, 1, 1, 1, 2, 3, 1, 2, 1, 1, 3, 2, 1, 1, 2, 1, 1, 3]


def label_pixel(x, y, left):
    """A white label 150 x 170 on a dark belt, its left edge at `left`."""
    top, w, h = 35, 150, 170
    belt = 40 + (12 if (x // 16 + y // 16) % 2 else 0)
    lx, ly = x - left, y - top
    if not (0 <= lx < w and 0 <= ly < h):
        return (belt, belt, belt + 6)
    if ly < 28:  # red header band with a blue logo square: colour order shows at a glance
        if 8 <= lx < 28 and 4 <= ly < 24:
            return (20, 60, 220)
        return (210, 30, 30)
    if 40 <= ly < 100:  # barcode
        pos, black, bx = 10, True, lx
        for width in BARCODE:
            span = width * 2
            if pos <= bx < pos + span:
                return (15, 15, 15) if black else (245, 245, 240)
            pos += span
            black = not black
        return (245, 245, 240)
    if 112 <= ly < 160 and 10 <= lx < 140 and (ly - 112) % 12 < 6:  # lines of print
        end = 140 - ((ly - 112) // 12) * 23
        return (70, 70, 70) if lx < end else (245, 245, 240)
    return (245, 245, 240)


def make_label(folder):
    for n in range(LABEL_FRAMES):
        left = -40 + n * 32
        rows = []
        for y in range(HEIGHT):
            row = bytearray()
            for x in range(WIDTH):
                row += bytes(label_pixel(x, y, left))
            rows.append(bytes(row))
        png(os.path.join(folder, "label_%02d.png" % n), WIDTH, HEIGHT, 2, 8, rows)


# Cells: centre x, centre y, radius, drift per frame in x and y.
CELLS = [(60, 70, 26, 6, 2), (170, 60, 20, 4, 3), (250, 150, 30, -3, 2), (110, 170, 22, 5, -2),
         (220, 210, 16, -4, -3), (300, 40, 18, -5, 4), (30, 200, 24, 3, -1)]


def slide_level(x, y, n):
    """Light through the slide: a bright field with a soft vignette, cells darker, nuclei darkest."""
    dx, dy = (x - WIDTH / 2) / WIDTH, (y - HEIGHT / 2) / HEIGHT
    level = 60000 - 22000 * (dx * dx + dy * dy)
    for cx, cy, r, vx, vy in CELLS:
        d = math.hypot(x - (cx + vx * n), y - (cy + vy * n))
        if d < r:
            level -= 14000 * (1 - (d / r) ** 4)
            if d < r * 0.35:
                level -= 16000 * (1 - d / (r * 0.35))
    return max(0, min(65535, int(level)))


def make_slide(folder):
    for n in range(SLIDE_FRAMES):
        rows = [b"".join(struct.pack(">H", slide_level(x, y, n)) for x in range(WIDTH)) for y in range(HEIGHT)]
        png(os.path.join(folder, "slide_%02d.png" % n), WIDTH, HEIGHT, 0, 16, rows)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = os.path.join(sys.argv[1], "pictures")
    for name, make in (("label", make_label), ("slide", make_slide)):
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        make(folder)
    with open(os.path.join(out, ".made"), "w") as f:
        f.write("made by make_pictures.py\n")


if __name__ == "__main__":
    main()
