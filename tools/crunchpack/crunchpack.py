#!/usr/bin/env python3
"""Writes the engine's crunch stand-in container ("TCRN") from plain DXT blocks.

    crunchpack.py --width W --height H [--format dxt1|dxt3|dxt5|<code>] [--levels L] [--faces F] blocks.bin out.tcrn
        blocks.bin holds, face after face, the DXT blocks of levels 0 to L - 1 packed one after the
        other (each level ceil(w / 4) x ceil(h / 4) blocks of 8 or 16 bytes).
    crunchpack.py --seeds FOLDER
        writes a small set of valid containers (fixtures and fuzz seeds) into FOLDER.

Layout (little-endian): "TCRN", uint16 version 1, uint16 header bytes, uint32 width, uint32 height,
uint8 levels, uint8 faces, uint8 crunch format, uint8 0, then per level and per face within it
uint32 offset and uint32 size of the level's blocks, then the CRC-32 of the header bytes before it.
The blocks follow the header in the same order.
"""
import argparse
import os
import struct
import sys
import zlib

FORMATS = {"dxt1": 0, "dxt3": 1, "dxt5": 2}
EIGHT_BYTE_FORMATS = (0, 9, 10)


def block_bytes(crunch_format):
    return 8 if crunch_format in EIGHT_BYTE_FORMATS else 16


def level_size(width, height, level, crunch_format):
    w = max(1, width >> level)
    h = max(1, height >> level)
    return ((w + 3) // 4) * ((h + 3) // 4) * block_bytes(crunch_format)


def pack(width, height, crunch_format, levels, faces, blocks):
    """blocks: bytes, faces one after the other, each with its levels in order."""
    sizes = [level_size(width, height, level, crunch_format) for level in range(levels)]
    per_face = sum(sizes)
    if len(blocks) != per_face * faces:
        raise ValueError("expected %d bytes of blocks, got %d" % (per_face * faces, len(blocks)))
    header_bytes = 20 + 8 * levels * faces + 4
    entries = b""
    data = b""
    offset = header_bytes
    for level in range(levels):
        for face in range(faces):
            start = face * per_face + sum(sizes[:level])
            chunk = blocks[start:start + sizes[level]]
            entries += struct.pack("<II", offset, len(chunk))
            data += chunk
            offset += len(chunk)
    header = b"TCRN" + struct.pack("<HHIIBBBB", 1, header_bytes, width, height, levels, faces, crunch_format, 0) + entries
    return header + struct.pack("<I", zlib.crc32(header) & 0xFFFFFFFF) + data


def pattern(count, seed):
    out = bytearray(count)
    state = seed
    for i in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out[i] = (state >> 16) & 0xFF
    return bytes(out)


def write_seeds(folder):
    os.makedirs(folder, exist_ok=True)
    cases = [
        ("dxt1-4x4", 4, 4, 0, 1, 1),
        ("dxt1-4x4-chain", 4, 4, 0, 3, 1),
        ("dxt5-5x3-chain", 5, 3, 2, 3, 1),
        ("dxt1-cube-8x8", 8, 8, 0, 4, 6),
        ("dxt5-16x8", 16, 8, 2, 2, 1),
        ("dxt3-8x8", 8, 8, 1, 1, 1),
    ]
    for index, (name, width, height, crunch_format, levels, faces) in enumerate(cases):
        total = sum(level_size(width, height, level, crunch_format) for level in range(levels)) * faces
        with open(os.path.join(folder, name + ".tcrn"), "wb") as out:
            out.write(pack(width, height, crunch_format, levels, faces, pattern(total, index + 1)))


def main():
    parser = argparse.ArgumentParser(description="Packs DXT blocks into a TCRN container.")
    parser.add_argument("--seeds", metavar="FOLDER")
    parser.add_argument("--width", type=int)
    parser.add_argument("--height", type=int)
    parser.add_argument("--format", default="dxt1")
    parser.add_argument("--levels", type=int, default=1)
    parser.add_argument("--faces", type=int, default=1)
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()
    if args.seeds:
        write_seeds(args.seeds)
        return 0
    if args.width is None or args.height is None or len(args.paths) != 2:
        parser.error("give --width, --height, the blocks file and the output file")
    crunch_format = FORMATS[args.format] if args.format in FORMATS else int(args.format)
    with open(args.paths[0], "rb") as source:
        blocks = source.read()
    try:
        packed = pack(args.width, args.height, crunch_format, args.levels, args.faces, blocks)
    except ValueError as error:
        print("crunchpack: %s" % error, file=sys.stderr)
        return 1
    with open(args.paths[1], "wb") as out:
        out.write(packed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
