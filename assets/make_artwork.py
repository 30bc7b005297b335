#!/usr/bin/env python3
"""Draws the shipped pictures: Lens.bmp (a bright star with a small glow), Body.bmp (a small
spiral galaxy) and pointlens.png (the 32 x 32, 16-colour application icon).

The program draws a sprite pixel only when its blue component is above 0xA0, so every visible
part of the artwork is bluish or white and everything else is black.

Run it from anywhere: python3 assets/make_artwork.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_bmp(path, width, height, pixels):
    """Writes a 24-bit uncompressed Windows bitmap; pixels[y][x] = (r, g, b), row 0 at the top."""
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for y in reversed(range(height)):  # bitmap rows are stored bottom-up
        row = bytearray()
        for r, g, b in pixels[y]:
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        data += row
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)


def write_png_16(path, width, height, palette, indices):
    """Writes a 4-bit indexed PNG; indices[y][x] picks one of the 16 palette colours."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        row = indices[y]
        for x in range(0, width, 2):
            raw.append((row[x] << 4) | (row[x + 1] if x + 1 < width else 0))

    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 4, 3, 0, 0, 0))
    png += chunk(b'PLTE', b''.join(bytes(c) for c in palette))
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 9))
    png += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def blend(ramp, t):
    """Colour at t in [0, 1] along a list of (r, g, b) stops."""
    t = min(max(t, 0.0), 1.0) * (len(ramp) - 1)
    i = min(int(t), len(ramp) - 2)
    f = t - i
    return tuple(round(a + (b - a) * f) for a, b in zip(ramp[i], ramp[i + 1]))


BLACK = (0, 0, 0)
# From the faintest colour that is still drawn (blue just above 0xA0) to white.
STAR_RAMP = [(40, 70, 176), (90, 140, 230), (170, 205, 255), (230, 240, 255), (255, 255, 255)]


def lens_star(size=41):
    """A compact white star: a round core, a soft bluish glow and four thin spikes."""
    c = size // 2
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - c, y - c
            r = math.hypot(dx, dy)
            glow = math.exp(-(r / 3.2) ** 2) + 0.55 * math.exp(-(r / 6.5) ** 2)
            # Spikes along both axes fade with distance and are one pixel wide.
            spike = 0.0
            if dx == 0 or dy == 0:
                spike = 0.9 * math.exp(-r / 7.5)
            elif abs(dx) == abs(dy):
                spike = 0.45 * math.exp(-r / 4.0)
            level = min(1.0, glow + spike)
            row.append(blend(STAR_RAMP, (level - 0.18) / 0.82) if level > 0.18 else BLACK)
        pixels.append(row)
    return pixels


def spiral_galaxy(size=100):
    """A small two-armed spiral seen a little from the side: a warm white bulge, blue-white arms
    with bright knots, on black."""
    c = (size - 1) / 2.0
    tilt = math.radians(25.0)  # orientation of the disc's long axis
    squash = 0.72  # the disc is inclined, so it looks elliptical
    seed = 12345

    def noise():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed / 0x7FFFFFFF

    arm_ramp = [(40, 80, 178), (80, 130, 220), (150, 190, 255), (215, 230, 255), (250, 250, 255)]
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - c, y - c
            # Into the disc's own frame.
            u = dx * math.cos(tilt) + dy * math.sin(tilt)
            v = (-dx * math.sin(tilt) + dy * math.cos(tilt)) / squash
            r = math.hypot(u, v)
            theta = math.atan2(v, u)
            bulge = math.exp(-(r / 7.0) ** 2)
            arms = 0.0
            if 4.0 < r < 49.0:
                # Two logarithmic arms: theta = 2.6 ln(r) + k pi.
                phase = theta - 2.6 * math.log(r)
                d = math.remainder(phase, math.pi)  # angular distance to the nearest arm
                width = 0.36 + r / 160.0
                arms = math.exp(-(d / width) ** 2) * math.exp(-((r - 18.0) / 26.0) ** 2)
            disc = 0.22 * math.exp(-r / 16.0)
            level = bulge + 0.95 * arms + disc
            if arms > 0.35 and noise() < 0.05:
                level += 0.5  # star-forming knots along the arms
            level *= 0.85 + 0.3 * noise()
            if level < 0.30 or r > 49.5:
                row.append(BLACK)
            elif bulge > 0.45:
                # The bulge is older and warmer: white with a touch of yellow.
                t = min(1.0, bulge)
                row.append(blend([(200, 205, 230), (255, 245, 215)], t))
            else:
                row.append(blend(arm_ramp, (level - 0.30) / 0.9))
        pixels.append(row)
    return pixels


# The classic 16-colour palette.
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def icon(size=32):
    """A white star inside a faint ring, with the two lensed arcs of a blue body on either
    side."""
    black, navy, grey, silver, blue, cyan, white = 0, 4, 8, 7, 12, 14, 15
    c = (size - 1) / 2.0
    k = size / 32.0  # the shapes are drawn for 32 pixels and scaled
    out = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = (x - c) / k, (y - c) / k
            r = math.hypot(dx, dy)
            angle = math.degrees(math.atan2(dy, dx))
            index = black
            if 10.5 <= r <= 11.5:
                index = navy  # the ring
            # The outer arc, upper right, and the smaller inner arc, lower left.
            if 11.0 <= r <= 14.5 and -80 <= angle <= -10:
                index = cyan if 12.0 <= r <= 13.5 else blue
            if 6.5 <= r <= 8.5 and 100 <= angle <= 170:
                index = blue
            if r <= 1.6 or (r <= 4.6 and (abs(dx) < 0.6 or abs(dy) < 0.6)):
                index = white
            elif r <= 2.8:
                index = silver
            elif r <= 3.6 and index == black:
                index = grey
            row.append(index)
        out.append(row)
    return out


def main():
    write_bmp(os.path.join(HERE, 'Lens.bmp'), 41, 41, lens_star())
    write_bmp(os.path.join(HERE, 'Body.bmp'), 100, 100, spiral_galaxy())
    write_png_16(os.path.join(HERE, 'pointlens.png'), 32, 32, VGA16, icon())
    # The same drawing at the size desktop menus and software centres show.
    write_png_16(os.path.join(HERE, 'pointlens-128.png'), 128, 128, VGA16, icon(128))


if __name__ == '__main__':
    main()
