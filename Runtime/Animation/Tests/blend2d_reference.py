#!/usr/bin/env python3
"""Double-precision reference of the freeform 2D blend weights: pair data, neighbour lists from a
101 x 101 sampling of the widened bounding box, and the weights at 50 fixed inputs. Prints the C++
table that BlendTree2dReferenceTests.cpp holds; run again after changing its positions."""
import math

DIRECTIONAL = [(0, 0), (0, 1), (1, 0.2), (0, -1.5), (-1, 0), (0.7, 0.7)]
CARTESIAN = [(0, 0), (1, 0), (0, 1), (1, 1), (-0.5, 0.5), (0.3, -0.8)]


def inputs():
    state = 12345
    points = []
    for _ in range(50):
        state = (state * 1103515245 + 12345) % 2**31
        x = (state % 4001) / 1000.0 - 2.0
        state = (state * 1103515245 + 12345) % 2**31
        y = (state % 4001) / 1000.0 - 2.0
        points.append((x, y))
    return points


def finite_or_zero(v):
    return v if math.isfinite(v) else 0.0


def pairs(kind, p):
    n = len(p)
    mag = [math.hypot(*q) for q in p]
    vec, inv = [None] * (n * n), [0.0] * (n * n)
    for i in range(n):
        for j in range(n):
            k = i + j * n
            if kind == 2:
                s = 2.0 / (mag[i] + mag[j]) if mag[i] + mag[j] != 0 else math.inf
                if mag[i] == 0 or mag[j] == 0:
                    angle = 0.0
                else:
                    c = max(-1.0, min(1.0, (p[i][0] * p[j][0] + p[i][1] * p[j][1]) / (mag[i] * mag[j])))
                    angle = math.acos(c)
                    if p[i][0] * p[j][1] - p[i][1] * p[j][0] < 0:
                        angle = -angle
                vec[k] = (angle, (mag[j] - mag[i]) * s)
                inv[k] = s
            else:
                d = (p[j][0] - p[i][0], p[j][1] - p[i][1])
                vec[k] = d
                l2 = d[0] * d[0] + d[1] * d[1]
                inv[k] = 1.0 / l2 if l2 != 0 else math.inf
    return mag, vec, inv


def directional_scratch(p, mag, x, y):
    h = math.hypot(x, y)
    scratch = []
    for i, q in enumerate(p):
        if (x == 0 and y == 0) or q == (0, 0):
            scratch.append((0.0, h - mag[i]))
        else:
            c = max(-1.0, min(1.0, (q[0] * x + q[1] * y) / (mag[i] * h)))
            a = math.acos(c)
            if q[0] * y - q[1] * x < 0:
                a = -a
            scratch.append((a, h - mag[i]))
    return scratch


def directional_pair(p, vec, inv, scratch, i, j, origin):
    n = len(p)
    k = i + j * n
    vx, vy = vec[k]
    s = inv[k]
    a, d = scratch[i]
    if p[i] == (0, 0):
        c, f = scratch[j][0], a
    elif p[j] == (0, 0):
        c = f = a
    elif vx == 0:
        c = f = 0.0
    elif origin:
        c = f = vx
    else:
        c, f = vx, a
    try:
        return finite_or_zero(1.0 - (f * c + d * s * vy) / (c * c + vy * vy))
    except ZeroDivisionError:
        return 0.0


def cartesian_pair(p, vec, inv, x, y, i, j):
    k = i + j * len(p)
    sx, sy = x - p[i][0], y - p[i][1]
    prod = (vec[k][0] * sx + vec[k][1] * sy) * inv[k] if inv[k] != math.inf else math.nan
    return 1.0 - finite_or_zero(prod)


def search(kind, p, mag, vec, inv, x, y):
    n = len(p)
    found = []
    if kind == 2:
        scratch = directional_scratch(p, mag, x, y)
        origin = x == 0 and y == 0
    for i in range(n):
        idx = -1
        best = 1.0 - abs(scratch[i][0]) / math.pi if kind == 2 else 1.0
        for j in range(n):
            if j == i:
                continue
            u = directional_pair(p, vec, inv, scratch, i, j, origin) if kind == 2 else cartesian_pair(p, vec, inv, x, y, i, j)
            if u <= 0:
                idx = -1
                break
            if u < best:
                best, idx = u, j
        found.append(idx)
    return found


def neighbours(kind, p, mag, vec, inv):
    n = len(p)
    xs = [q[0] for q in p] + [10000.0]
    ys = [q[1] for q in p] + [10000.0]
    minx, maxx = min(min(xs), 10000.0), max(max(q[0] for q in p), -10000.0)
    miny, maxy = min(min(ys), 10000.0), max(max(q[1] for q in p), -10000.0)
    sx, ex = minx - (maxx - minx) / 2, maxx + (maxx - minx) / 2
    sy, ey = miny - (maxy - miny) / 2, maxy + (maxy - miny) / 2
    matrix = set()
    for a in range(101):
        for b in range(101):
            x = (1 - 0.01 * a) * sx + 0.01 * a * ex
            y = 0.01 * b * ey + (1 - 0.01 * b) * sy
            for i, j in enumerate(search(kind, p, mag, vec, inv, x, y)):
                if j != -1:
                    matrix.add((i, j))
    return [sorted(j for (i2, j) in matrix if i2 == i) for i in range(n)]


def weights(kind, p, mag, vec, inv, lists, x, y):
    n = len(p)
    out = []
    if kind == 2:
        scratch = directional_scratch(p, mag, x, y)
        origin = x == 0 and y == 0
    for i in range(n):
        w = 1.0 - abs(scratch[i][0]) / math.pi if kind == 2 else 1.0
        for j in lists[i]:
            if kind == 3 and j == i:
                continue
            u = directional_pair(p, vec, inv, scratch, i, j, origin) if kind == 2 else cartesian_pair(p, vec, inv, x, y, i, j)
            if (kind == 2 and u <= 0) or (kind == 3 and u < 0):
                w = 0.0
                break
            w = min(w, u)
        out.append(w)
    total = sum(out)
    if total > 0 and math.isfinite(total):
        return [w / total for w in out]
    return [1.0 / n] * n


def main():
    points = inputs()
    for kind, p, name in ((2, DIRECTIONAL, "kDirectionalWeights"), (3, CARTESIAN, "kCartesianWeights")):
        mag, vec, inv = pairs(kind, p)
        lists = neighbours(kind, p, mag, vec, inv)
        print("// neighbour lists: %s" % lists)
        print("const float %s[50][%d] = {" % (name, len(p)))
        for x, y in points:
            print("    {%s}," % ", ".join("%.9ff" % w for w in weights(kind, p, mag, vec, inv, lists, x, y)))
        print("};")
    print("const float kInputs[50][2] = {")
    for x, y in points:
        print("    {%.3ff, %.3ff}," % (x, y))
    print("};")


if __name__ == "__main__":
    main()
