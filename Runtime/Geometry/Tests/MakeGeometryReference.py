#!/usr/bin/env python3
"""Writes GeometryReference.inc: expected values for the geometry tests, worked out in double
precision with the standard library only, independently of the C++ code.

    python3 Runtime/Geometry/Tests/MakeGeometryReference.py > Runtime/Geometry/Tests/GeometryReference.inc

Inputs that the C++ side stores as 32-bit floats are rounded to float first (f32), so both sides
start from the same numbers; the tests compare with a tolerance.
"""
import math
import struct


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def add(a, b): return tuple(x + y for x, y in zip(a, b))
def sub(a, b): return tuple(x - y for x, y in zip(a, b))
def mul(a, s): return tuple(x * s for x in a)
def dot(a, b): return sum(x * y for x, y in zip(a, b))
def cross(a, b): return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
def length(a): return math.sqrt(dot(a, a))


def quaternion_matrix(q):
    x, y, z, w = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
            [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
            [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]


def mat_vec(m, v): return tuple(dot(row, v) for row in m)


def lit(x):
    """A C++ float literal that reads back as the nearest float to x."""
    text = "%.9g" % x
    if "e" not in text and "." not in text and "n" not in text:
        text += ".0"
    return text + "f"


def lits(v):
    return ", ".join(lit(c) for c in v)


def lines():
    out = []

    def vec(name, v):
        out.append("static const Vector3f %s(%s);" % (name, lits(v)))

    def scalar(name, s):
        out.append("static const float %s = %s;" % (name, lit(s)))

    # Box moved by a position and a rotation of 90 degrees about z.
    q = tuple(f32(c) for c in (0.0, 0.0, 0.70710677, 0.70710677))
    r = quaternion_matrix(q)
    center, extent, position = (1.0, 2.0, 3.0), (1.0, 2.0, 3.0), (10.0, 20.0, 30.0)
    vec("kRotatedBoxCenter", add(mat_vec(r, center), position))
    vec("kRotatedBoxExtent", tuple(sum(abs(r[i][j] * extent[j]) for j in range(3)) for i in range(3)))

    # Slab test: origin inside the unit box, and a ray whose origin lies on the plane of a face.
    origin, direction = (0.5, 0.0, 0.0), (1.0, 0.0, 0.0)
    scalar("kInsideRayEntry", (-1.0 - origin[0]) / direction[0])
    scalar("kInsideRayExit", (1.0 - origin[0]) / direction[0])
    origin = (-5.0, 1.0, 0.0)
    scalar("kFaceRayEntry", -1.0 - origin[0])
    scalar("kFaceRayExit", 1.0 - origin[0])

    # Grazing sphere: the ray passes at exactly the radius.
    origin, direction, sphere_center, radius = (0.0, 1.0, -5.0), (0.0, 0.0, 1.0), (0.0, 0.0, 0.0), 1.0
    m = sub(sphere_center, origin)
    b = dot(direction, m)
    scalar("kGrazingT", b - math.sqrt(max(0.0, radius * radius - (dot(m, m) - b * b))))

    # 2D segment against a line that crosses it 0.5e-5 past its end.
    cross_x = f32(1.0 + 0.5e-5)
    scalar("kSegmentLineX", cross_x)

    # Two triangles crossing in an X: the segment where their planes meet, clipped by both.
    u = [(-1.0, 0.0, -1.0), (1.0, 0.0, -1.0), (0.25, 0.0, 1.0)]
    w = [(0.0, -1.0, 0.5), (0.5, 1.0, -0.5), (-0.25, 0.5, 2.0)]
    seg = triangle_triangle_segment(u, w)
    vec("kCrossingSegmentA", seg[0])
    vec("kCrossingSegmentB", seg[1])

    # Frustum corners of a perspective projection (field of view 60, aspect 1, near 1, far 10).
    half = math.tan(math.radians(30.0))
    for i, (x, y) in enumerate(((-1, -1), (1, -1), (1, 1), (-1, 1))):
        vec("kPerspectiveCorner%d" % i, (x * half, y * half, -1.0))
        vec("kPerspectiveCorner%d" % (i + 4), (x * half * 10.0, y * half * 10.0, -10.0))

    # Caster volume: the cube [-1, 1]^3 as a hexahedron, clipped by a box and pushed along -L.
    cube = [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1), (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]
    cube = [tuple(float(c) for c in p) for p in cube]
    light = (0.25, -0.5, 1.0)
    for name, box in (("Containing", ((-2.0, -3.0, -4.0), (2.0, 3.0, 4.0))),
                      ("Cutting", ((-0.5, -2.0, -2.0), (2.0, 0.5, 2.0)))):
        points = clip_hexahedron_and_extrude(cube, light, box)
        out.append("static const Vector3f k%sCasterPoints[%d] = {" % (name, len(points)))
        for p in points:
            out.append("    Vector3f(%s)," % lits(p))
        out.append("};")

    # Squared distances from points to two oriented frusta, by closest points on the faces.
    angle = 0.3
    axes = ((math.cos(angle), 0.0, -math.sin(angle)), (0.0, 1.0, 0.0), (math.sin(angle), 0.0, math.cos(angle)))
    axes = tuple(tuple(f32(c) for c in a) for a in axes)
    frusta = (("Capped", (1.0, -2.0, 0.5), axes, 2.0, 1.0, 1.0, 5.0),
              ("Pointed", (0.0, 0.0, 0.0), ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)), 1.0, 1.5, 0.0, 4.0))
    probes = [(0.0, 0.0, 9.0), (3.0, 0.5, 6.5), (9.0, 9.0, 9.0), (0.5, 0.2, -3.0), (4.0, 0.0, 0.5),
              (-6.0, 1.0, 2.0), (0.2, 4.0, 3.0), (1.0, -2.0, 3.0), (2.5, -3.5, 2.0), (-1.0, -1.0, -1.0),
              (1.2, 1.4, 2.2), (0.0, -9.0, 5.5), (0.1, 0.2, 3.0), (0.0, 0.0, 0.0)]
    for name, pos, ax, hw, hh, near, far in frusta:
        verts = frustum_vertices(pos, ax, hw, hh, near, far)
        out.append("static const FrustumDistanceCase k%sFrustumDistances[%d] = {" % (name, len(probes)))
        for p in probes:
            out.append("    {Vector3f(%s), %s}," % (lits(p), lit(polytope_sqr_distance(verts, p))))
        out.append("};")
    return out


def segment_plane(a, b, n, d):
    """The Part's segment-plane intersection: None when parallel within 1e-6 or outside [0, 1]."""
    e = sub(b, a)
    denom = dot(n, e)
    if abs(denom) <= 1e-6:
        return None
    t = (-dot(n, a) - d) / denom
    if t < 0.0 or t > 1.0:
        return None
    return add(a, mul(e, t))


def clip_by_plane(poly, n, d, caps):
    if len(poly) <= 2:
        return []
    out = []
    behind = [dot(n, v) + d < 0.0 for v in poly]
    for i in range(len(poly)):
        j = (i + 1) % len(poly)
        if behind[i] != behind[j]:
            hit = segment_plane(poly[i], poly[j], n, d)
            if hit is not None:
                out.append(hit)
                caps.append(hit)
        if not behind[j]:
            out.append(poly[j])
    return out


def clip_hexahedron_and_extrude(c, light, box):
    lo, hi = box
    faces = [[c[i] for i in f] for f in ((0, 1, 2, 3), (7, 6, 5, 4), (0, 3, 7, 4), (1, 5, 6, 2), (4, 5, 1, 0), (6, 7, 3, 2))]
    planes = [((0, 1, 0), -lo[1]), ((0, -1, 0), hi[1]), ((1, 0, 0), -lo[0]),
              ((-1, 0, 0), hi[0]), ((0, 0, 1), -lo[2]), ((0, 0, -1), hi[2])]
    for k, (n, d) in enumerate(planes):
        caps = []
        faces = [f for f in (clip_by_plane(f, n, d, caps) for f in faces) if f]
        if not faces:
            return []
        if k < 5 and caps:
            faces.append(caps)
    out = []
    for f in faces:
        for p in f:
            out.append(p)
            tmin, tmax = 0.0, 1e30
            ok = True
            for axis in (2, 1, 0):
                if abs(light[axis]) <= 1e-10:
                    if p[axis] < lo[axis] or p[axis] > hi[axis]:
                        ok = False
                        break
                    continue
                # The point moves as p - t L: towards lo when L > 0.
                t_lo = (p[axis] - lo[axis]) / light[axis]
                t_hi = (p[axis] - hi[axis]) / light[axis]
                tmin = max(tmin, min(t_lo, t_hi))
                tmax = min(tmax, max(t_lo, t_hi))
                if tmin > tmax:
                    ok = False
                    break
            if ok:
                out.append(sub(p, mul(light, tmax)))
    return out


def triangle_triangle_segment(u, w):
    """Clips each triangle by the other's plane and overlaps the two pieces of the common line."""
    nu = cross(sub(u[1], u[0]), sub(u[2], u[0]))
    nw = cross(sub(w[1], w[0]), sub(w[2], w[0]))
    direction = cross(nu, nw)

    def piece(tri, n, p0):
        d = -dot(n, p0)
        pts = []
        for i in range(3):
            hit = segment_plane(tri[i], tri[(i + 1) % 3], n, d)
            if hit is not None:
                pts.append(hit)
        pts.sort(key=lambda p: dot(p, direction))
        return pts[0], pts[-1]

    a0, a1 = piece(u, nw, w[0])
    b0, b1 = piece(w, nu, u[0])
    start = a0 if dot(a0, direction) > dot(b0, direction) else b0
    end = a1 if dot(a1, direction) < dot(b1, direction) else b1
    return start, end


def frustum_vertices(pos, axes, hw, hh, near, far):
    r, u, f = axes
    far_corners = []
    near_corners = []
    for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
        c = add(add(add(pos, mul(r, sx * hw)), mul(u, sy * hh)), mul(f, far))
        far_corners.append(c)
        near_corners.append(add(pos, mul(sub(c, pos), near / far)) if near > 0 else pos)
    return near_corners + far_corners


def face_normal(poly):
    n = cross(sub(poly[1], poly[0]), sub(poly[2], poly[0]))
    if length(n) == 0.0:
        n = cross(sub(poly[2], poly[0]), sub(poly[3], poly[0]))
    return n


def closest_on_polygon(p, poly):
    n = face_normal(poly)
    if length(n) != 0.0:
        n = mul(n, 1.0 / length(n))
        proj = sub(p, mul(n, dot(sub(p, poly[0]), n)))
        signs = [dot(cross(sub(poly[(i + 1) % len(poly)], poly[i]), sub(proj, poly[i])), n) for i in range(len(poly))]
        if all(s >= 0 for s in signs) or all(s <= 0 for s in signs):
            return proj
    best = None
    for i in range(len(poly)):
        a, b = poly[i], poly[(i + 1) % len(poly)]
        e = sub(b, a)
        t = 0.0 if dot(e, e) == 0.0 else max(0.0, min(1.0, dot(sub(p, a), e) / dot(e, e)))
        c = add(a, mul(e, t))
        if best is None or dot(sub(p, c), sub(p, c)) < dot(sub(p, best), sub(p, best)):
            best = c
    return best


def polytope_sqr_distance(v, p):
    faces = [(0, 1, 2, 3), (4, 7, 6, 5), (0, 4, 5, 1), (1, 5, 6, 2), (2, 6, 7, 3), (3, 7, 4, 0)]
    centroid = mul(tuple(sum(c) for c in zip(*v)), 1.0 / 8.0)
    inside = True
    for f in faces:
        poly = [v[i] for i in f]
        n = face_normal(poly)
        if dot(n, sub(p, poly[2])) * dot(n, sub(centroid, poly[2])) < 0.0:
            inside = False
    if inside:
        return 0.0
    return min(dot(sub(p, c), sub(p, c)) for c in (closest_on_polygon(p, [v[i] for i in f]) for f in faces))


if __name__ == "__main__":
    print("// Written by MakeGeometryReference.py; do not edit.")
    print("#pragma once")
    print("\n".join(lines()))
