#!/usr/bin/env python3
"""Seeds for the Mesh reader's fuzz target, written by the independent serialized-file writer.

Usage: mesh_seeds.py FOLDER

Each seed is one choice byte (bit 0: type-tree road, bit 1: other byte order, bit 2: plain data)
followed by the object bytes of an uncompressed Mesh, encoded field by field by
tools/serialized_file_writer.py. Nested records are written flattened (their stored form is
their fields in order) and arrays of records as a count field followed by the elements' fields.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import serialized_file_writer as writer  # noqa: E402


class Fields:
    def __init__(self):
        self.fields, self.values = [], {}

    def add(self, kind, value, align=False, element=None):
        name = "f%d" % len(self.fields)
        field = {"name": name, "type": kind}
        if element:
            field["element"] = element
        if align:
            field["align"] = True
        self.fields.append(field)
        self.values[name] = value

    def floats(self, values):
        for v in values:
            self.add("float", v)

    def blob(self, data):
        self.add("vector", list(data), True, "UInt8")


def empty_packed(f, is_float):
    f.add("unsigned int", 0)
    if is_float:
        f.floats([0.0, 0.0])
    f.blob(b"")
    f.add("UInt8", 0, True)


def mesh_fields(vertices, indices, skin, poses):
    f = Fields()
    f.add("string", "python")
    f.add("int", 1)                                  # one sub-mesh
    for v in (0, len(indices), 0, 0, len(vertices)):
        f.add("unsigned int", v)
    f.floats([0.5, 0.5, 0.0, 0.5, 0.5, 0.0])         # its bounds
    for _ in range(4):                               # empty blend shapes
        f.add("int", 0)
    f.add("int", len(poses))
    for pose in poses:
        f.floats(pose)
    f.add("int", 0)                                  # bone name hashes
    f.add("unsigned int", 0)                         # root bone hash
    f.add("UInt8", 0)                                # uncompressed
    f.add("bool", 1)
    f.add("bool", 0)
    f.add("bool", 0, True)
    f.blob(struct.pack("<%dH" % len(indices), *indices))
    f.add("int", len(skin))
    for weights, bones in skin:
        f.floats(weights)
        for b in bones:
            f.add("int", b)
    # Vertex data: positions as three floats in stream 0.
    f.add("int", 1)
    f.add("unsigned int", len(vertices))
    f.add("int", 8)
    for c in range(8):
        for b in ((0, 0, 0, 3) if c == 0 else (0, 0, 0, 0)):
            f.add("UInt8", b)
    f.blob(b"".join(struct.pack("<3f", *v) for v in vertices))
    for kind in (True, True, True, True, False, False, False, True, False, False):
        empty_packed(f, kind)
    f.add("unsigned int", 0)                         # m_UVInfo
    f.floats([0.5, 0.5, 0.0, 0.5, 0.5, 0.0])
    f.add("int", 0)                                  # usage flags
    f.blob(b"")
    f.blob(b"")
    return f


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    square = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    samples = {
        "square": (square, [0, 1, 2, 0, 2, 3], [], []),
        "square-skinned": (square, [0, 1, 2, 0, 2, 3], [((1, 0, 0, 0), (0, 0, 0, 0))] * 4, [identity]),
        "index-past-vertices": (square, [0, 1, 9], [], []),
    }
    for name, (vertices, indices, skin, poses) in samples.items():
        f = mesh_fields(vertices, indices, skin, poses)
        for big in (False, True):
            data = writer.object_bytes({"bigEndian": big}, {"fields": f.fields}, {"values": f.values})
            for road in (0, 1):
                choice = road | (2 if big else 0) | 4
                suffix = ("-big" if big else "") + ("-tree" if road else "")
                with open(os.path.join(folder, "python-" + name + suffix), "wb") as out:
                    out.write(bytes([choice]) + data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
