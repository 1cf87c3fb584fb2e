#!/usr/bin/env python3
"""Writes the PNG and JPG files the image-file tests and the decoder fuzz target read.

PNGs are written here with the standard library only (zlib for IDAT, crc32 for the chunks), so
that the decoder is checked against an independent writer. JPGs are encoded by cjpeg from PPMs
written here. Usage: make_image_fixtures.py [--seeds] <folder>. With --seeds the large files are
left out (a fuzzing corpus wants small inputs).
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 5, 3


def rgba_pixel(x, y):
    return (x * 50 % 256, y * 80 % 256, (x * 30 + y * 40) % 256, 255 - x * 20 - y * 10)


def chunk(kind, data, corrupt_crc=False):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    if corrupt_crc:
        crc ^= 0x1
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def pack_row(samples, bit_depth):
    if bit_depth == 8:
        return bytes(samples)
    if bit_depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    per_byte = 8 // bit_depth
    out = bytearray()
    for i in range(0, len(samples), per_byte):
        value = 0
        group = samples[i:i + per_byte]
        for j in range(per_byte):
            value <<= bit_depth
            if j < len(group):
                value |= group[j]
        out.append(value)
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, bit_depth, color_type, rows, extra=b"", interlace=False, level=6):
    """rows: a list of per-row sample lists (channels interleaved)."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    raw = bytearray()
    if interlace:
        for x0, y0, dx, dy in ADAM7:
            for y in range(y0, height, dy):
                xs = list(range(x0, width, dx))
                if not xs:
                    continue
                samples = []
                for x in xs:
                    samples += rows[y][x * channels:(x + 1) * channels]
                raw += b"\0" + pack_row(samples, bit_depth)
    else:
        for row in rows:
            raw += b"\0" + pack_row(row, bit_depth)
    header = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 1 if interlace else 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(bytes(raw), level)) + chunk(b"IEND", b""))


def rgb_rows():
    return [[c for x in range(WIDTH) for c in rgba_pixel(x, y)[:3]] for y in range(HEIGHT)]


def rgba_rows():
    return [[c for x in range(WIDTH) for c in rgba_pixel(x, y)] for y in range(HEIGHT)]


def grey_rows(bit_depth):
    top = (1 << bit_depth) - 1
    return [[(x + y * WIDTH) * top // (WIDTH * HEIGHT - 1) for x in range(WIDTH)] for y in range(HEIGHT)]


def bomb():
    # 16384 x 16384 of 1-bit zero pixels: a few tens of KB that decode to a gigabyte.
    side = 16384
    row = b"\0" * (1 + side // 8)
    compressor = zlib.compressobj(9)
    data = b"".join(compressor.compress(row) for _ in range(side)) + compressor.flush()
    header = struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def ppm(width, height, pixel, grey=False):
    kind = b"P5" if grey else b"P6"
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, _ = pixel(x, y)
            body += bytes([r]) if grey else bytes([r, g, b])
    return kind + b"\n%d %d\n255\n" % (width, height) + bytes(body)


def flat_pixel(x, y):
    # Two flat colours split at the middle row: JPG keeps them close.
    return (200, 40, 30, 255) if y < 8 else (20, 60, 220, 255)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    args = sys.argv[1:]
    seeds = "--seeds" in args
    folder = [a for a in args if a != "--seeds"][0]
    os.makedirs(folder, exist_ok=True)

    write(folder, "rgb.png", png(WIDTH, HEIGHT, 8, 2, rgb_rows()))
    write(folder, "rgba.png", png(WIDTH, HEIGHT, 8, 6, rgba_rows()))
    for depth in (1, 2, 4, 8, 16):
        write(folder, "grey%d.png" % depth, png(WIDTH, HEIGHT, depth, 0, grey_rows(depth)))
    grey_alpha = [[v for x in range(WIDTH) for v in (x * 60, 255 - y * 100)] for y in range(HEIGHT)]
    write(folder, "greyalpha.png", png(WIDTH, HEIGHT, 8, 4, grey_alpha))
    palette = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])) + chunk(b"tRNS", bytes([0, 128]))
    indices = [[(x + y) % 3 for x in range(WIDTH)] for y in range(HEIGHT)]
    write(folder, "palette_trns.png", png(WIDTH, HEIGHT, 8, 3, indices, extra=palette))
    write(folder, "adam7.png", png(WIDTH, HEIGHT, 8, 2, rgb_rows(), interlace=True))
    gama = chunk(b"gAMA", struct.pack(">I", 45455))
    srgb = chunk(b"sRGB", bytes([0]))
    write(folder, "gama.png", png(WIDTH, HEIGHT, 8, 2, rgb_rows(), extra=gama))
    write(folder, "srgb.png", png(WIDTH, HEIGHT, 8, 2, rgb_rows(), extra=srgb))
    write(folder, "srgb_gama.png", png(WIDTH, HEIGHT, 8, 2, rgb_rows(), extra=srgb + gama))
    good = png(WIDTH, HEIGHT, 8, 2, rgb_rows())
    bad = bytearray(good)
    idat = bad.find(b"IDAT")
    length = struct.unpack(">I", bytes(bad[idat - 4:idat]))[0]
    bad[idat + 4 + length] ^= 0x55
    write(folder, "bad_crc.png", bytes(bad))
    write(folder, "cut_idat.png", good[:idat + 4 + length // 2])
    write(folder, "wide.png", png(16385, 1, 1, 0, [[0] * 16385]))
    if not seeds:
        write(folder, "bomb.png", bomb())

    cjpeg = shutil.which("cjpeg")
    if cjpeg is None:
        sys.exit("cjpeg is missing (tools/install-deps.sh installs libjpeg-turbo-progs)")
    colour = os.path.join(folder, "colour.ppm")
    grey = os.path.join(folder, "grey.pgm")
    write(folder, "colour.ppm", ppm(16, 16, flat_pixel))
    write(folder, "grey.pgm", ppm(16, 16, flat_pixel, grey=True))
    runs = [("baseline.jpg", ["-quality", "95"], colour), ("progressive.jpg", ["-progressive"], colour),
            ("grey.jpg", ["-grayscale"], grey), ("restart.jpg", ["-restart", "1B"], colour)]
    for name, options, source in runs:
        subprocess.run([cjpeg] + options + ["-outfile", os.path.join(folder, name), source], check=True)
    with open(os.path.join(folder, "baseline.jpg"), "rb") as f:
        baseline = f.read()
    # Cut inside the entropy-coded data, after every table.
    scan = baseline.find(b"\xff\xda")
    write(folder, "truncated.jpg", baseline[:scan + (len(baseline) - scan) // 2])
    os.remove(colour)
    os.remove(grey)


if __name__ == "__main__":
    main()
