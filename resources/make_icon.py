#!/usr/bin/env python3
"""Draws the stub's icon, a brick kiln with a flame in its mouth, and writes
it as a .ico file with 48, 32 and 16 pixel images of 32 bits per pixel.

    make_icon.py OUTPUT.ico

Each pixel averages 2 x 2 samples, so the edges are smooth and the alpha
channel carries the coverage: at these sizes 4 x 4 samples look the same
and their finer coverage steps cost half as many bytes again. The images
are PNG (RGBA, 8 bits a channel), which Windows reads in icons since
Vista: a fifth of the bytes of the uncompressed form, and the stub ships
with every installer. The file layout:

    ICONDIR       reserved 0, type 1, count            (6 bytes)
    ICONDIRENTRY  per image: width, height, 0, 0, planes 1, 32 bits,
                  size of the image data, its offset   (16 bytes each)
    image data    a PNG file
"""

import struct
import sys
import zlib

SIZES = (48, 32, 16)
SAMPLES = 2

BRICK = (178, 74, 40)
BRICK_DARK = (112, 44, 24)
MOUTH = (48, 20, 14)
FLAME_OUTER = (255, 138, 0)
FLAME_INNER = (255, 224, 72)


def in_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_rect(x, y, left, top, right, bottom):
    return left <= x <= right and top <= y <= bottom


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def in_flame(x, y, cx, cy, r, tip):
    """A teardrop: a circle with a triangle up to its tip."""
    if in_circle(x, y, cx, cy, r):
        return True
    return in_triangle(x, y, (cx, tip), (cx - r * 0.96, cy - r * 0.25), (cx + r * 0.96, cy - r * 0.25))


def colour_at(x, y):
    """The colour of the point (x, y) of the unit square, or None outside."""
    colour = None
    if in_circle(x, y, 0.5, 0.47, 0.38) or in_rect(x, y, 0.12, 0.47, 0.88, 0.9):
        colour = BRICK
    if in_rect(x, y, 0.62, 0.04, 0.76, 0.24):
        colour = BRICK_DARK  # chimney
    if in_rect(x, y, 0.06, 0.84, 0.94, 0.96):
        colour = BRICK_DARK  # plinth
    if in_circle(x, y, 0.5, 0.6, 0.19) or in_rect(x, y, 0.31, 0.6, 0.69, 0.84):
        colour = MOUTH
    if in_flame(x, y, 0.5, 0.74, 0.13, 0.44):
        colour = FLAME_OUTER
    if in_flame(x, y, 0.5, 0.77, 0.065, 0.58):
        colour = FLAME_INNER
    return colour


def render(size):
    """Rows top-down of (b, g, r, a) tuples."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    c = colour_at(x, y)
                    if c is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += c[i]
            if covered:
                r, g, b = (round(t / covered) for t in total)
                a = round(255 * covered / (SAMPLES * SAMPLES))
                row.append((b, g, r, a))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def filtered_row(row, previous, kind):
    """The row with PNG filter `kind` (none, sub or up), prefixed by the
    type byte."""
    raw = row
    if kind == 1:
        raw = bytes((raw[i] - (raw[i - 4] if i >= 4 else 0)) & 0xFF for i in range(len(raw)))
    elif kind == 2:
        raw = bytes((raw[i] - previous[i]) & 0xFF for i in range(len(raw)))
    return bytes((kind,)) + raw


def compressed(rows, kind):
    """The image's zlib stream with every row filtered by `kind`."""
    scanlines = bytearray()
    previous = bytes(4 * len(rows))
    for rgba in rows:
        scanlines += filtered_row(rgba, previous, kind)
        previous = rgba
    return zlib.compress(bytes(scanlines), 9)


def image_data(size):
    rows = [b"".join(bytes((r, g, b, a)) for b, g, r, a in row) for row in render(size)]
    # Flat areas and few colours: one filter for the whole image, whichever
    # compresses best (measured, no filter wins on this picture).
    idat = min((compressed(rows, kind) for kind in (0, 1, 2)), key=len)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", idat) +
            png_chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    images = [image_data(size) for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
