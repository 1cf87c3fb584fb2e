#!/usr/bin/env python3
"""Seeds for the Texture3D side of the texture-kinds reader's fuzz target, written by the
independent serialized-file writer.

Usage: texture3d_seeds.py FOLDER

Each seed is one choice byte (bits 0-1: 3, the volume; bit 2: type-tree road; bit 3: other byte
order) followed by the object bytes of a Texture3D, encoded field by field by
tools/serialized_file_writer.py, in the current layout and in the older one whose "m_MipMap" flag
stands for the whole chain.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import serialized_file_writer as writer  # noqa: E402

SETTINGS = {"name": "m_TextureSettings", "type": "GLTextureSettings", "version": 2, "fields": [
    {"name": "m_FilterMode", "type": "int"}, {"name": "m_Aniso", "type": "int"}, {"name": "m_MipBias", "type": "float"},
    {"name": "m_WrapU", "type": "int"}, {"name": "m_WrapV", "type": "int"}, {"name": "m_WrapW", "type": "int"}]}
STREAM = {"name": "m_StreamData", "type": "StreamingInfo", "fields": [
    {"name": "offset", "type": "unsigned int"}, {"name": "size", "type": "unsigned int"}, {"name": "path", "type": "string"}]}


def fields(mip_field):
    return [{"name": "m_Name", "type": "string"}, {"name": "m_Width", "type": "int"}, {"name": "m_Height", "type": "int"},
            {"name": "m_Depth", "type": "int"}, {"name": "m_Format", "type": "int"}, mip_field,
            {"name": "m_DataSize", "type": "unsigned int"}, SETTINGS, {"name": "m_IsReadable", "type": "bool", "align": True},
            {"name": "image data", "type": "TypelessData", "align": True}, STREAM]


def chain_size(width, height, depth, bpp, mips):
    total = 0
    for level in range(mips):
        total += max(1, width >> level) * max(1, height >> level) * max(1, depth >> level) * bpp
    return total


# (name, width, height, depth, format, bytes per pixel, mip count, old layout)
SAMPLES = [("rgba32-8x4x2-4mips", 8, 4, 2, 4, 4, 4, False), ("alpha8-4x4x16", 4, 4, 16, 1, 1, 1, False),
           ("rgb24-3x2x5-old-mipmap", 3, 2, 5, 3, 3, 3, True)]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, width, height, depth, fmt, bpp, mips, old in SAMPLES:
        size = chain_size(width, height, depth, bpp, mips)
        mip_field = {"name": "m_MipMap" if old else "m_MipCount", "type": "bool" if old else "int", "align": True}
        values = {"m_Name": name, "m_Width": width, "m_Height": height, "m_Depth": depth, "m_Format": fmt,
                  mip_field["name"]: 1 if old else mips, "m_DataSize": size, "m_IsReadable": 1,
                  "m_TextureSettings": {"m_FilterMode": 1, "m_Aniso": 1},
                  "image data": [(i * 37) & 0xFF for i in range(size)]}
        for big in (False, True):
            data = writer.object_bytes({"bigEndian": big}, {"fields": fields(mip_field), "version": 1 if old else 2},
                                       {"values": values})
            for road in (0, 4):
                choice = 3 | road | (8 if big else 0)
                suffix = ("-big" if big else "") + ("-tree" if road else "")
                with open(os.path.join(folder, "python-volume-" + name + suffix), "wb") as f:
                    f.write(bytes([choice]) + data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
