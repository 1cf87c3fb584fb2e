#!/usr/bin/env python3
"""The triangles of a terrain patch's 17 x 17 grid for each of the 16 edge masks, written
independently of the engine from the stitching rules: a stitched side (mask bit clear) skips its
odd vertices with six three-triangle steps, each corner next to a stitched side gets a small block,
and the remaining interior cells are split along the diagonal from (x, z) to (x + 1, z + 1).
Vertex (x, z) is index 17 x + z.

Usage: patch_strips_reference.py
Prints one line per mask: the mask, a colon, then the triangles' indices separated by spaces.
Standard library only.
"""


def index(x, z):
    return 17 * x + z


def side_triangles(side):
    tris = []
    for c in range(2, 14, 2):
        if side == 0:
            tris += [((1, c), (0, c), (1, c + 1)), ((0, c), (0, c + 2), (1, c + 1)), ((0, c + 2), (1, c + 2), (1, c + 1))]
        elif side == 1:
            tris += [((15, c), (15, c + 1), (16, c)), ((16, c), (15, c + 1), (16, c + 2)), ((16, c + 2), (15, c + 1), (15, c + 2))]
        elif side == 2:
            tris += [((c, 16), (c + 1, 15), (c, 15)), ((c + 1, 15), (c, 16), (c + 2, 16)), ((c + 2, 16), (c + 2, 15), (c + 1, 15))]
        else:
            tris += [((c, 0), (c, 1), (c + 1, 1)), ((c + 1, 1), (c + 2, 0), (c, 0)), ((c + 2, 0), (c + 1, 1), (c + 2, 1))]
    return tris


X_ONLY = [((1, 2), (1, 1), (0, 2)), ((1, 1), (0, 0), (0, 2)), ((0, 0), (1, 1), (1, 0))]
Z_ONLY = [((1, 1), (0, 0), (0, 1)), ((2, 0), (1, 1), (2, 1)), ((1, 1), (2, 0), (0, 0))]
BOTH = [((1, 1), (0, 2), (1, 2)), ((2, 0), (1, 1), (2, 1)), ((1, 1), (0, 0), (0, 2)), ((1, 1), (2, 0), (0, 0))]

# corner: (x side, z side, corner coordinates to grid coordinates)
CORNERS = [
    (0, 2, lambda i, j: (i, 16 - j)),
    (1, 2, lambda i, j: (16 - i, 16 - j)),
    (0, 3, lambda i, j: (i, j)),
    (1, 3, lambda i, j: (16 - i, j)),
]


def triangles(mask):
    stitched = [(mask >> s) & 1 == 0 for s in range(4)]
    tris = []
    for side in range(4):
        if stitched[side]:
            tris += side_triangles(side)
    for k, (xs, zs, to_grid) in enumerate(CORNERS):
        if stitched[xs] and stitched[zs]:
            block = BOTH
        elif stitched[xs]:
            block = X_ONLY
        elif stitched[zs]:
            block = Z_ONLY
        else:
            continue
        for a, b, c in block:
            a, b, c = to_grid(*a), to_grid(*b), to_grid(*c)
            if k in (0, 3):
                a, b = b, a
            tris.append((a, b, c))
    x0 = 1 if stitched[0] else 0
    x1 = 15 if stitched[1] else 16
    z0 = 1 if stitched[3] else 0
    z1 = 15 if stitched[2] else 16
    for z in range(z0, z1):
        for x in range(x0, x1):
            tris.append(((x, z), (x, z + 1), (x + 1, z + 1)))
            tris.append(((x, z), (x + 1, z + 1), (x + 1, z)))
    return tris


def main():
    for mask in range(16):
        flat = [str(index(*v)) for t in triangles(mask) for v in t]
        print("%d: %s" % (mask, " ".join(flat)))


if __name__ == "__main__":
    main()
