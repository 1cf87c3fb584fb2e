#!/usr/bin/env python3
"""An independent writer of navigation-mesh tile blobs, and of malformed ones.

Usage: tile.py VARIANT OUTPUT      write one blob
       tile.py --seeds FOLDER      write every variant into FOLDER (a fuzz seed corpus)
       tile.py --list              print the variants

The valid tile (also written in the other byte order) is the unit square [0, 1] x [0, 1] at height 0, split along its diagonal into two
triangles that are each other's neighbour, with the square's x-max edge a portal towards x+1,
fan detail triangles and a bounding-volume tree of four nodes. The other variants break one rule
each. Little-endian, as the player runs, except valid-big-endian.
"""
import os
import struct
import sys

MAGIC = 0x444E4156
VERSION = 16
EXT_LINK = 0x8000


# The byte order of the blob being written: "<" little-endian (the player's), ">" the other.
ORDER = "<"


def pack(fmt, *values):
    return struct.pack(ORDER + fmt, *values)


def header(counts, bmin=(0.0, 0.0, 0.0), bmax=(1.0, 0.0, 1.0), magic=MAGIC, version=VERSION, x=0, y=0, quant=1.0):
    return pack("11i7f", magic, version, x, y, 0,
                       counts["polys"], counts["verts"], counts["details"], counts["detail_verts"],
                       counts["detail_tris"], counts["nodes"], *bmin, *bmax, quant)


def poly(verts, neis, count, area=0):
    """One polygon record; count is the stored vertex-count byte (which may lie)."""
    verts = list(verts) + [0] * (6 - len(verts))
    neis = list(neis) + [0] * (6 - len(neis))
    return pack("6H6HIBBxx", *verts, *neis, 1 << area, count, area)


def valid_parts():
    verts = [(0.0, 0.0, 0.0), (0.0, 0.0, 1.0), (1.0, 0.0, 1.0), (1.0, 0.0, 0.0)]
    # Triangle 0: (0, 1, 2); triangle 1: (0, 2, 3). Edge 2 of triangle 0 (vertex 2 to 0) and edge
    # 0 of triangle 1 (vertex 0 to 2) are shared; triangle 1's edge 1 (vertex 2 to 3) is the
    # square's x-max side, a portal towards x+1 (side 0).
    polys = [poly([0, 1, 2], [0, 0, 2], count=3), poly([0, 2, 3], [1, EXT_LINK | 0, 0], count=3)]
    details = [pack("IIHH", 0, 0, 0, 1), pack("IIHH", 0, 1, 0, 1)]
    tris = [pack("4H", 0, 1, 2, 21), pack("4H", 0, 1, 2, 21)]
    nodes = [pack("6Hi", 0, 0, 0, 1, 1, 1, -3),
             pack("6Hi", 0, 0, 0, 1, 1, 1, 0),
             pack("6Hi", 0, 0, 0, 1, 1, 1, 1),
             pack("6Hi", 0, 0, 0, 0, 0, 0, 0)]
    return {"verts": verts, "polys": polys, "details": details, "tris": tris, "nodes": nodes}


def counts_of(parts):
    return {"verts": len(parts["verts"]), "polys": len(parts["polys"]), "details": len(parts["details"]),
            "detail_verts": 0, "detail_tris": len(parts["tris"]), "nodes": len(parts["nodes"])}


def assemble(parts, counts=None, **header_args):
    counts = counts or counts_of(parts)
    body = b"".join(pack("3f", *v) for v in parts["verts"])
    body += b"".join(parts["polys"]) + b"".join(parts["details"]) + b"".join(parts["tris"]) + b"".join(parts["nodes"])
    return header(counts, **header_args) + body


def with_poly(index, data):
    parts = valid_parts()
    parts["polys"][index] = data
    return assemble(parts)


def big_endian_valid():
    global ORDER
    ORDER = ">"
    try:
        return assemble(valid_parts())
    finally:
        ORDER = "<"


def variants():
    parts = valid_parts()
    valid = assemble(parts)
    empty = {"verts": 0, "polys": 0, "details": 0, "detail_verts": 0, "detail_tris": 0, "nodes": 0}
    wrapped = counts_of(parts)
    # 16 x 2^28 is 2^32: in 32 bits the node array adds nothing and the size matches the blob.
    wrapped["nodes"] += 1 << 28
    past_base = valid_parts()
    past_base["details"][1] = pack("IIHH", 5, 1, 0, 1)
    return {
        "valid": valid,
        "valid-big-endian": big_endian_valid(),
        "header-only": header(empty),
        "reversed-magic": assemble(parts, magic=struct.unpack("<i", struct.pack(">i", MAGIC))[0]),
        "version-15": assemble(parts, version=15),
        "one-byte-longer": valid + b"\0",
        "one-byte-shorter": valid[:-1],
        "vertex-count-7": with_poly(1, poly([0, 2, 3], [1, EXT_LINK, 0], count=7)),
        "vertex-index-equal-count": with_poly(1, poly([0, 2, 4], [1, EXT_LINK, 0], count=3)),
        "detail-base-past-array": assemble(past_base),
        "wrapping-counts": assemble(parts, counts=wrapped),
    }


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(variants()))
        return 0
    if len(argv) == 3 and argv[1] == "--seeds":
        os.makedirs(argv[2], exist_ok=True)
        for name, data in variants().items():
            with open(os.path.join(argv[2], "python-" + name), "wb") as f:
                f.write(data)
        return 0
    if len(argv) != 3 or argv[1] not in variants():
        sys.stderr.write(__doc__)
        return 2
    with open(argv[2], "wb") as f:
        f.write(variants()[argv[1]])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
