#!/usr/bin/env python3
"""Bakes a cell-and-portal visibility block (docs/occlusion-pvs.md) from a scene description.

The description is JSON:
  {"cells":   [{"min": [x, y, z], "max": [x, y, z]}, ...],
   "portals": [{"cells": [a, b], "corners": [[x, y, z] * 4], "userId": n}, ...],
   "objects": [{"min": [...], "max": [...], "userId": n}, ...],
   "keepUserIds": true, "version": 18, "byteOrder": "little"}
Cells must tile the box around them. Each object is listed in every cell its box touches; a
cell's potentially-visible row holds every cell reachable from it through portals.

  bake_pvs.py scene.json out.bytes     bake one description
  bake_pvs.py --two-rooms out.bytes    the fixture "two rooms and a door"
  bake_pvs.py --city N out.bytes       an N-cell street grid (benchmarks)
"""
import bisect
import json
import struct
import sys
import zlib

MAGIC = 0xD6000000
HEADER_WORDS = 15


def _touch(a_min, a_max, b_min, b_max):
    return all(a_min[i] <= b_max[i] and a_max[i] >= b_min[i] for i in range(3))


def bake(scene):
    cells = scene["cells"]
    portals = scene.get("portals", [])
    objects = scene.get("objects", [])
    version = scene.get("version", 18)
    keep_ids = scene.get("keepUserIds", True)

    cell_portals = [[] for _ in cells]
    for i, portal in enumerate(portals):
        a, b = portal["cells"]
        cell_portals[a].append(i)
        if b != a:
            cell_portals[b].append(i)

    # Cells sorted by their lowest x, so each object checks only the cells that start before it
    # ends; the touched cells are listed in cell order.
    by_x = sorted(range(len(cells)), key=lambda c: cells[c]["min"][0])
    starts = [cells[c]["min"][0] for c in by_x]
    object_cells = []
    for obj in objects:
        end = bisect.bisect_right(starts, obj["max"][0])
        touched = [c for c in by_x[:end] if _touch(obj["min"], obj["max"], cells[c]["min"], cells[c]["max"])]
        object_cells.append(sorted(touched))

    # Reachability through the portal graph bounds what a cell may ever see.
    n = len(cells)
    row_words = (n + 31) // 32
    rows = []
    for start in range(n):
        seen = {start}
        stack = [start]
        while stack:
            c = stack.pop()
            for p in cell_portals[c]:
                a, b = portals[p]["cells"]
                other = b if a == c else a
                if other not in seen:
                    seen.add(other)
                    stack.append(other)
        row = [0] * row_words
        for c in seen:
            row[c >> 5] |= 1 << (c & 31)
        rows.append(row)

    body = []
    cell_offset = HEADER_WORDS * 4
    ref_cursor = 0
    cell_words = []
    for c, cell in enumerate(cells):
        cell_words += [struct.unpack("<I", struct.pack("<f", v))[0] for v in cell["min"] + cell["max"]]
        cell_words += [ref_cursor, len(cell_portals[c])]
        ref_cursor += len(cell_portals[c])
    portal_words = []
    for portal in portals:
        portal_words += [portal["cells"][0], portal["cells"][1], portal.get("userId", 0) & 0xFFFFFFFF]
        for corner in portal["corners"]:
            portal_words += [struct.unpack("<I", struct.pack("<f", v))[0] for v in corner]
    object_words = []
    object_cell_words = []
    for obj, touched in zip(objects, object_cells):
        object_words += [struct.unpack("<I", struct.pack("<f", v))[0] for v in obj["min"] + obj["max"]]
        object_words += [obj.get("userId", 0) & 0xFFFFFFFF, len(object_cell_words), len(touched)]
        object_cell_words += touched
    cell_portal_words = [p for refs in cell_portals for p in refs]
    visibility_words = [w for row in rows for w in row]

    offsets = []
    cursor = cell_offset
    for table in (cell_words, portal_words, object_words, object_cell_words, cell_portal_words, visibility_words):
        offsets.append(cursor)
        cursor += 4 * len(table)
        body += table
    size = cursor
    header = [MAGIC | version, 0, size, 1 if keep_ids else 0,
              len(cells), offsets[0], len(portals), offsets[1], len(objects), offsets[2],
              len(object_cell_words), offsets[3], len(cell_portal_words), offsets[4], offsets[5]]
    words = header + body
    little = struct.pack("<%dI" % len(words), *words)
    words[1] = zlib.crc32(little[12:]) & 0xFFFFFFFF
    order = "<" if scene.get("byteOrder", "little") == "little" else ">"
    return struct.pack(order + "%dI" % len(words), *words)


def _rect_x(x, y0, y1, z0, z1):
    return [[x, y0, z0], [x, y1, z0], [x, y1, z1], [x, y0, z1]]


def _rect_z(z, x0, x1, y0, y1):
    return [[x0, y0, z], [x1, y0, z], [x1, y1, z], [x0, y1, z]]


def two_rooms():
    """Rooms A (x -10..0) and B (x 0..10), 4 high, 10 deep; a 2 by 3 door at x = 0; a cube in B."""
    return {
        "cells": [{"min": [-10, 0, -5], "max": [0, 4, 5]}, {"min": [0, 0, -5], "max": [10, 4, 5]}],
        "portals": [{"cells": [0, 1], "corners": _rect_x(0, 0, 3, -1, 1), "userId": 1}],
        "objects": [{"min": [4, 0, -1], "max": [6, 2, 1], "userId": 0}],
    }


def city(cell_count, boxes_per_cell=20):
    """A grid of blocks: each cell a square of street, open to its four neighbours through
    portals 2 wide and 6 high in the middle of each shared side (the buildings close the rest)."""
    side = max(1, int(round(cell_count ** 0.5)))
    size = 20.0
    cells, portals, objects = [], [], []
    for j in range(side):
        for i in range(side):
            cells.append({"min": [i * size, 0, j * size], "max": [(i + 1) * size, 30, (j + 1) * size]})
    for j in range(side):
        for i in range(side):
            c = j * side + i
            mid_x, mid_z = (i + 0.5) * size, (j + 0.5) * size
            if i + 1 < side:
                portals.append({"cells": [c, c + 1], "corners": _rect_x((i + 1) * size, 0, 6, mid_z - 1, mid_z + 1)})
            if j + 1 < side:
                portals.append({"cells": [c, c + side], "corners": _rect_z((j + 1) * size, mid_x - 1, mid_x + 1, 0, 6)})
    total = side * side * boxes_per_cell
    for k in range(total):
        c = k // boxes_per_cell
        i, j = c % side, c // side
        u = ((k * 7919) % 97) / 97.0
        v = ((k * 104729) % 89) / 89.0
        x, z = i * size + 2 + u * (size - 4), j * size + 2 + v * (size - 4)
        objects.append({"min": [x - 0.5, 0, z - 0.5], "max": [x + 0.5, 1 + (k % 3), z + 0.5], "userId": k})
    for n, portal in enumerate(portals):
        portal["userId"] = total + n
    return {"cells": cells, "portals": portals, "objects": objects}


def main(argv):
    if len(argv) == 3 and argv[1] == "--two-rooms":
        scene, out = two_rooms(), argv[2]
    elif len(argv) == 4 and argv[1] == "--city":
        scene, out = city(int(argv[2])), argv[3]
    elif len(argv) == 3:
        with open(argv[1]) as f:
            scene = json.load(f)
        out = argv[2]
    else:
        sys.stderr.write(__doc__)
        return 2
    with open(out, "wb") as f:
        f.write(bake(scene))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
