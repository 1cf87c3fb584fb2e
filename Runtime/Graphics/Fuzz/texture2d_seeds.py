#!/usr/bin/env python3
"""Seeds for the Texture2D reader's fuzz target, written by the independent serialized-file writer.

Usage: texture2d_seeds.py FOLDER

Each seed is one choice byte (bit 0: type-tree road, bit 1: other byte order) followed by the
object bytes of a Texture2D, encoded field by field by tools/serialized_file_writer.py.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import serialized_file_writer as writer  # noqa: E402

FIELDS = [
    {"name": "m_Name", "type": "string"}, {"name": "m_Width", "type": "int"}, {"name": "m_Height", "type": "int"},
    {"name": "m_CompleteImageSize", "type": "int"}, {"name": "m_TextureFormat", "type": "int"},
    {"name": "m_MipCount", "type": "int"}, {"name": "m_IsReadable", "type": "bool", "align": True},
    {"name": "m_ImageCount", "type": "int"}, {"name": "m_TextureDimension", "type": "int"},
    {"name": "m_FilterMode", "type": "int"}, {"name": "m_Aniso", "type": "int"}, {"name": "m_MipBias", "type": "float"},
    {"name": "m_WrapU", "type": "int"}, {"name": "m_WrapV", "type": "int"}, {"name": "m_WrapW", "type": "int"},
    {"name": "m_LightmapFormat", "type": "int"}, {"name": "m_ColorSpace", "type": "int"},
    {"name": "image data", "type": "vector", "element": "UInt8", "align": True},
    {"name": "offset", "type": "unsigned int"}, {"name": "size", "type": "unsigned int"}, {"name": "path", "type": "string"},
]

# (name, width, height, format, bytes per pixel, mip count)
SAMPLES = [("rgba32-4x4-3mips", 4, 4, 4, 4, 3), ("alpha8-3x2", 3, 2, 1, 1, 1), ("rgb16-2x2", 2, 2, 7, 2, 1)]


def image_size(width, height, bpp, mips):
    total = 0
    for level in range(mips):
        total += max(1, width >> level) * max(1, height >> level) * bpp
    return total


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, width, height, fmt, bpp, mips in SAMPLES:
        size = image_size(width, height, bpp, mips)
        values = {"m_Name": name, "m_Width": width, "m_Height": height, "m_CompleteImageSize": size,
                  "m_TextureFormat": fmt, "m_MipCount": mips, "m_IsReadable": 1, "m_ImageCount": 1,
                  "m_TextureDimension": 2, "m_FilterMode": 1, "m_Aniso": 1,
                  "image data": [(i * 37) & 0xFF for i in range(size)]}
        for big in (False, True):
            data = writer.object_bytes({"bigEndian": big}, {"fields": FIELDS}, {"values": values})
            for road in (0, 1):
                choice = road | (2 if big else 0)
                suffix = ("-big" if big else "") + ("-tree" if road else "")
                with open(os.path.join(folder, "python-" + name + suffix), "wb") as f:
                    f.write(bytes([choice]) + data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
