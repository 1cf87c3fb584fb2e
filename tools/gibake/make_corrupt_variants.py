#!/usr/bin/env python3
"""Writes corrupt variants of a GI folder that gibake wrote, one folder per variant.

Usage: make_corrupt_variants.py <GI folder> <output folder>

Each variant is a copy of the whole GI folder in which every file of one kind is damaged:
  wrong-tag        every "iws.sse" starts with another format tag
  truncated        every "iws.sse" lacks its last 3 bytes
  negative-block   the first block of every "iws.sse" claims a length of -1
  huge-chart       every "ecm" claims 100000 x 100000 values
  short-positions  every "pos" lacks its last probe record
The layouts follow the kit's stream forms: an object is a uint32 tag, an int32 version, its fixed
header (16 bytes for an input workspace), then blocks of (uint16 type, uint16 flavour, int32
length, bytes); a chart map is int32 width, int32 height, then the values; probe positions are a
uint32 count, then 16 bytes per probe.
"""
import os
import shutil
import struct
import sys

INPUT_WORKSPACE_HEADER = 8 + 16


def damage(path, kind, variant):
    with open(path, "rb") as handle:
        data = bytearray(handle.read())
    if variant == "wrong-tag" and kind == "iws.sse":
        data[0:4] = struct.pack("<I", 0x12345678)
    elif variant == "truncated" and kind == "iws.sse":
        data = data[:-3]
    elif variant == "negative-block" and kind == "iws.sse":
        data[INPUT_WORKSPACE_HEADER + 4:INPUT_WORKSPACE_HEADER + 8] = struct.pack("<i", -1)
    elif variant == "huge-chart" and kind == "ecm":
        data[0:8] = struct.pack("<ii", 100000, 100000)
    elif variant == "short-positions" and kind == "pos":
        data = data[:-16]
    else:
        return
    with open(path, "wb") as handle:
        handle.write(data)


def main():
    source, out = sys.argv[1], sys.argv[2]
    for variant in ("wrong-tag", "truncated", "negative-block", "huge-chart", "short-positions"):
        target = os.path.join(out, variant)
        if os.path.exists(target):
            shutil.rmtree(target)
        shutil.copytree(source, target)
        for folder, _, files in os.walk(target):
            for name in files:
                kind = name.split(".", 1)[1] if "." in name else ""
                damage(os.path.join(folder, name), kind, variant)


if __name__ == "__main__":
    main()
