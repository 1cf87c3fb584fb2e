#!/usr/bin/env python3
"""Writes a light probe set with the independent serialized-file writer, and what a reader should
find in it, for the light probe tests. Standard library only.

Usage: light_probe_fixture.py OUTPUT_FOLDER [--damage KIND] [--occlusion-entries N] [--class-version V]
                               [--matrix-sequence 1] [--big-endian 1]

Four probes at the corners of a tetrahedron make one inner tetrahedron (cell 0) and four outer
cells (cell 1 + i lies across the face opposite probe i). Every hull ray points from the probes'
centre through its probe, so a hull triangle moved along its rays to t is the triangle scaled by
1 + t about the centre, and the t at which it passes through a point has a closed form that the
tests compare with the engine's cubic.

Writes "probes.bin" and "expect.txt" (lines "outside x y z t": points outside the hull with the
ray parameter of the outer cell that holds them).
DAMAGE: "neighbor99" (a neighbour 99), "probe7of5" (a fifth probe outside the mesh and a cell
naming probe 7), "occlusion6" (five probes, six occlusion records). "--matrix-sequence 1" stores
the values 1 to 12 (e00 ... e23) as the inner cell's matrix; "--big-endian 1" writes a big-endian file.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools"))
import serialized_file_writer  # noqa: E402

PROBES = [(0.0, 0.0, 0.0), (2.0, 0.0, 0.0), (0.0, 2.0, 0.0), (0.0, 0.0, 2.0)]


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def scale(a, s):
    return tuple(x * s for x in a)


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def inverse3(columns):
    """Rows of the inverse of the matrix whose columns are given."""
    c0, c1, c2 = columns
    det = dot(c0, cross(c1, c2))
    return [scale(cross(c1, c2), 1 / det), scale(cross(c2, c0), 1 / det), scale(cross(c0, c1), 1 / det)]


CENTRE = scale(add(add(PROBES[0], PROBES[1]), add(PROBES[2], PROBES[3])), 0.25)
RAYS = [sub(p, CENTRE) for p in PROBES]


def inner_cell():
    p3 = PROBES[3]
    rows = inverse3([sub(PROBES[i], p3) for i in range(3)])
    matrix = [v for row in rows for v in (row[0], row[1], row[2], 0.0)]
    return {"indices": [0, 1, 2, 3], "neighbors": [1, 2, 3, 4], "matrix": matrix}


def outer_triangle(opposite):
    """The face's probes ordered so that (H2 - H0) x (H1 - H0) points away from the fourth probe."""
    tri = [i for i in range(4) if i != opposite]
    h = [PROBES[i] for i in tri]
    if dot(cross(sub(h[2], h[0]), sub(h[1], h[0])), sub(PROBES[opposite], h[0])) > 0:
        tri[1], tri[2] = tri[2], tri[1]
    return tri


def cubic_rows(tri):
    """det[H1(t) - H0(t), H2(t) - H0(t), p - H0(t)] as a monic cubic in t; row r holds the
    coefficient of t^(2 - r) as (x, y, z, constant) of the point."""
    h = [PROBES[i] for i in tri]
    r = [RAYS[i] for i in tri]
    a0, a1 = sub(h[1], h[0]), sub(r[1], r[0])
    b0, b1 = sub(h[2], h[0]), sub(r[2], r[0])
    c1 = scale(r[0], -1.0)
    x0 = cross(a0, b0)
    x1 = add(cross(a1, b0), cross(a0, b1))
    x2 = cross(a1, b1)
    k3 = dot(x2, c1)
    linear = [(x2, -dot(x2, h[0]) + dot(x1, c1)), (x1, -dot(x1, h[0]) + dot(x0, c1)), (x0, -dot(x0, h[0]))]
    return [v / k3 for vector, constant in linear for v in (vector[0], vector[1], vector[2], constant)]


def outer_cell(opposite):
    tri = outer_triangle(opposite)
    return {"indices": tri + [-1], "neighbors": [1 + v for v in tri] + [0], "matrix": cubic_rows(tri)}


def ray_parameter(opposite, p):
    """Where the face scaled about the centre passes through p."""
    tri = outer_triangle(opposite)
    h = [PROBES[i] for i in tri]
    n = cross(sub(h[1], h[0]), sub(h[2], h[0]))
    return dot(n, sub(p, CENTRE)) / dot(n, sub(h[0], CENTRE)) - 1.0


def occlusion(entries, probe):
    lights = [probe, -1, 2, 7, 8, 9][:entries] + [-1] * max(0, entries - 6)
    values = [0.5 + 0.125 * probe, 1.0, 0.25, 0.75, 0.1, 0.2][:entries] + [1.0] * max(0, entries - 6)
    channels = [probe % 4, -1, 1, 3, 0, 2][:entries] + [-1] * max(0, entries - 6)
    return {"m_ProbeOcclusionLightIndex": lights, "m_Occlusion": values, "m_OcclusionMaskChannel": channels}


def description(damage, entries, class_version, matrix_sequence=False):
    positions = [list(p) for p in PROBES]
    rays = [list(r) for r in RAYS]
    cells = [inner_cell()] + [outer_cell(i) for i in range(4)]
    probe_count = 4
    if damage in ("probe7of5", "occlusion6"):
        positions.append([5.0, 5.0, 5.0])
        rays.append([0.0, 0.0, 0.0])
        probe_count = 5
    if matrix_sequence:
        cells[0]["matrix"] = [float(v) for v in range(1, 13)]
    if damage == "neighbor99":
        cells[0]["neighbors"][1] = 99
    if damage == "probe7of5":
        cells[1]["indices"][0] = 7
    coefficients = [[probe * 100.0 + i for i in range(27)] for probe in range(probe_count)]
    occlusion_count = 6 if damage == "occlusion6" else probe_count
    values = {
        "m_Name": "Probes",
        "m_Data": {
            "m_Tetrahedralization": {"m_Tetrahedra": cells, "m_HullRays": rays},
            "m_ProbeSets": [{"m_Hash": list(range(1, 17)), "m_Offset": 0, "m_Size": probe_count}],
            "m_Positions": positions,
            "m_NonTetrahedralizedProbeSetIndexMap": [[list(range(17, 33)), 0]],
        },
        "m_BakedCoefficients": coefficients,
        "m_BakedLightOcclusion": [occlusion(entries, i % 4) for i in range(occlusion_count)],
    }
    return {"types": [{"classID": 258, "className": "LightProbes", "lightProbes": True, "version": class_version}],
            "objects": [{"id": 1, "type": 0, "values": values}]}


def outside_points():
    """A point beyond each face and one beyond a corner, each with its cell and ray parameter."""
    points = []
    for opposite in range(4):
        tri = outer_triangle(opposite)
        h = [PROBES[i] for i in tri]
        centre = scale(add(add(h[0], h[1]), h[2]), 1 / 3)
        outward = cross(sub(h[2], h[0]), sub(h[1], h[0]))
        p = add(add(centre, scale(outward, 0.3 / dot(outward, outward) ** 0.5)), scale(sub(h[1], h[0]), 0.1))
        points.append((p, 1 + opposite, ray_parameter(opposite, p)))
    return points


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    options = dict(zip(argv[2::2], argv[3::2]))
    desc = description(options.get("--damage"), int(options.get("--occlusion-entries", 4)), int(options.get("--class-version", 1)),
                       options.get("--matrix-sequence") == "1")
    desc["bigEndian"] = options.get("--big-endian") == "1"
    with open(os.path.join(folder, "probes.bin"), "wb") as f:
        f.write(serialized_file_writer.write_file(desc))
    with open(os.path.join(folder, "expect.txt"), "w") as f:
        for p, cell, t in outside_points():
            f.write("outside %.9g %.9g %.9g %.9g %d\n" % (p[0], p[1], p[2], t, cell))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
