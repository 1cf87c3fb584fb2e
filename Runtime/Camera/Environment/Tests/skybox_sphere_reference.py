#!/usr/bin/env python3
"""Counts the skybox sphere's triangles from its description, independently of the engine:
an octahedron, three rounds of uniform subdivision with normalised edge midpoints, then two
rounds of refinement near the horizon (thresholds 0.5 and 0.25). Prints the count."""
import math


def norm(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def mid(a, b):
    return norm(tuple((x + y) / 2 for x, y in zip(a, b)))


def dist2(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b))


def sphere():
    top, bottom = (0.0, 1.0, 0.0), (0.0, -1.0, 0.0)
    rim = [(0.0, 0.0, -1.0), (1.0, 0.0, 0.0), (0.0, 0.0, 1.0), (-1.0, 0.0, 0.0)]
    tris = [(top, rim[i], rim[(i + 1) % 4]) for i in range(4)]
    tris += [(bottom, rim[(i + 1) % 4], rim[i]) for i in range(4)]
    for _ in range(3):
        out = []
        for a, b, c in tris:
            ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
            out += [(a, ab, ca), (ab, b, bc), (ca, bc, c), (ab, bc, ca)]
        tris = out
    for t in (0.5, 0.25):
        out = []
        for tri in tris:
            if any(abs(v[1]) > t for v in tri):
                out.append(tri)
                continue
            dys = [abs(tri[e][1] - tri[(e + 1) % 3][1]) for e in range(3)]
            e = dys.index(min(dys))
            f, g, p = tri[e], tri[(e + 1) % 3], tri[(e + 2) % 3]
            m1, m2 = mid(p, f), mid(p, g)
            out.append((p, m1, m2))
            if dist2(m2, f) > dist2(m1, g):
                out += [(m1, f, g), (m2, m1, g)]
            else:
                out += [(m2, m1, f), (m2, f, g)]
        tris = out
    return tris


if __name__ == "__main__":
    print(len(sphere()))
