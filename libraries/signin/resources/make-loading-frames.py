#!/usr/bin/python3
"""Draws the twelve 32 x 32 frames of the sign-in window's loading animation
(Images/s01.png to s12.png): twelve dots on a ring, a bright head that walks
clockwise one place per frame and a fading tail. Standard library only.

    make-loading-frames.py [FOLDER]     (default: Images beside this script)
"""
import math
import os
import struct
import sys
import zlib

SIZE = 32
SAMPLES = 4                 # supersampling per axis, for smooth edges
RING = 10.5                 # distance of the dot centres from the middle
DOT = 2.6                   # dot radius
HEAD = (47, 111, 223)       # the window's accent blue
TAIL = (176, 190, 214)      # the faint dots


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def frame(step):
    dots = []
    for i in range(12):
        angle = 2 * math.pi * i / 12 - math.pi / 2
        cx = SIZE / 2 + RING * math.cos(angle)
        cy = SIZE / 2 + RING * math.sin(angle)
        age = (step - i) % 12                  # 0 is the head
        weight = max(0.0, 1.0 - age / 7.0)
        colour = tuple(round(TAIL[c] + (HEAD[c] - TAIL[c]) * weight) for c in range(3))
        alpha = 0.35 + 0.65 * weight
        radius = DOT * (0.8 + 0.2 * weight)
        dots.append((cx, cy, radius, colour, alpha))
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px = x + (sx + 0.5) / SAMPLES
                    py = y + (sy + 0.5) / SAMPLES
                    for cx, cy, radius, colour, alpha in dots:
                        if (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius:
                            r += colour[0] * alpha
                            g += colour[1] * alpha
                            b += colour[2] * alpha
                            a += alpha
                            break
            n = SAMPLES * SAMPLES
            if a > 0:
                row += [round(r / a), round(g / a), round(b / a), round(255 * a / n)]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return png(SIZE, SIZE, rows)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "Images")
    os.makedirs(folder, exist_ok=True)
    for step in range(12):
        with open(os.path.join(folder, "s%02d.png" % (step + 1)), "wb") as f:
            f.write(frame(step))


if __name__ == "__main__":
    main()
