#!/usr/bin/env python3
"""Draws the components tree's state images, a strip of six 16 x 16 images
on magenta (the transparent colour), and writes it as a 4-bit .bmp (seven
colours: a tenth of the size of the 24-bit form).

    make_state_images.py OUTPUT.bmp

The images, by index: 0 unused (all transparent), 1 unticked box, 2 ticked
box, 3 partly chosen box (a filled square), 4 and 5 the read-only forms of
1 and 2, greyed. The file layout: BITMAPFILEHEADER (14 bytes),
BITMAPINFOHEADER (40 bytes), the palette (4 bytes a colour), then the rows
bottom-up, two pixels a byte, high nibble first (each 48 bytes, already a
multiple of 4).
"""

import struct
import sys

SIZE = 16
COUNT = 6
MAGENTA = (255, 0, 255)
BORDER = (28, 28, 28)
FILL = (255, 255, 255)
TICK = (20, 20, 20)
GREY_BORDER = (140, 140, 140)
GREY_FILL = (222, 222, 222)
GREY_TICK = (120, 120, 120)

# The tick as pixel runs inside the box: (x, y) of its thick stroke.
TICK_POINTS = [(4, 7), (5, 8), (6, 9), (7, 8), (8, 7), (9, 6), (10, 5), (11, 4)]


def draw(index):
    """One image as rows (top first) of RGB tuples."""
    rows = [[MAGENTA] * SIZE for _ in range(SIZE)]
    if index == 0:
        return rows
    read_only = index >= 4
    border = GREY_BORDER if read_only else BORDER
    fill = GREY_FILL if read_only else FILL
    tick = GREY_TICK if read_only else TICK
    # The box covers 2..13 in both directions.
    for y in range(2, 14):
        for x in range(2, 14):
            edge = x in (2, 13) or y in (2, 13)
            rows[y][x] = border if edge else fill
    if index in (2, 5):
        for x, y in TICK_POINTS:
            for dy in range(3):
                rows[y + dy][x] = tick
    if index == 3:
        for y in range(5, 11):
            for x in range(5, 11):
                rows[y][x] = TICK
    return rows


PALETTE = [MAGENTA, BORDER, FILL, TICK, GREY_BORDER, GREY_FILL, GREY_TICK]


def main():
    images = [draw(i) for i in range(COUNT)]
    width = SIZE * COUNT
    indices = []
    for y in reversed(range(SIZE)):
        for image in images:
            indices += [PALETTE.index(colour) for colour in image[y]]
    pixels = bytes(indices[i] << 4 | indices[i + 1] for i in range(0, len(indices), 2))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, width, SIZE, 1, 4, 0, len(pixels), 2835, 2835,
                       len(PALETTE), 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(sys.argv[1], "wb") as out:
        out.write(header + info + palette + pixels)


if __name__ == "__main__":
    main()
