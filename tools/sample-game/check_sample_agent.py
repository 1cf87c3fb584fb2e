"""The sample game's agent, checked from the geometry (called from check_sample_game.py).

The set-up (kept in step with tools/data-folder-builder/SampleGameAgent.cpp): the navmesh baked over
the ground with the unit cube at the origin as an obstacle for an agent of radius 0.2; the agent
walks at speed 2 from (-3, -0.5, 1.5) to (3, -0.5, -0.5), which the straight line reaches through
the cube. Positions are judged across the ground (x and z): the navmesh lies a voxel above the
ground's top, the height the agent stands at. Its body is a lit cylinder of its radius, 0.6 high,
standing on its position, of the texel (40, 200, 190), casting no shadow and receiving none.

  agent LOG
      No "Agent t=<t> pos=<x,y,z>" position lies nearer the cube's footprint than its radius less
      0.05 (inside the footprint grown by 0.15); "Agent arrived t=<t>" is logged once, at a
      position within 0.1 of the target, no later than the shortest path round the footprint grown
      by the radius at speed 2 plus 1.5 s; the positions' travelled length is at most 1.1 times
      that shortest path.
  agent-body PNG LOG
      The top of the body at the "Agent capture pos=<x,y,z>" position, projected by the game's
      camera, reads the lit colour of its texel facing up (the first frame's formula, in gamma or
      linear space) +- 3 (+- 5 in linear space).
"""
import math
import re

import numpy as np

import check_first_frame as frame
from log_numbers import non_finite_failures

CUBE_HALF = 0.5
AGENT_RADIUS = 0.2
CLEARANCE_SLACK = 0.05
START = (-3.0, 1.5)
TARGET = (3.0, -0.5)
SPEED = 2.0
ARRIVAL_REACH = 0.1
ARRIVAL_SLACK = 1.5
LENGTH_FACTOR = 1.1
ARC_POINTS = 64

VECTOR = r"(-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+)"
BODY_HEIGHT = 0.6
BODY_TEXEL = (40, 200, 190)
BODY_TOLERANCE = 3
# In linear space the deferred paths' light buffer keeps 8 bits of the lit value, whose steps in the
# dark red channel come out up to 5 apart once encoded.
BODY_LINEAR_TOLERANCE = 5
# The pixels round the body that the other checks leave out.
BODY_MARGIN = 2


def footprint_distance(x, z):
    """The distance from (x, z) to the cube's square footprint (0 inside it)."""
    dx = max(abs(x) - CUBE_HALF, 0.0)
    dz = max(abs(z) - CUBE_HALF, 0.0)
    return math.hypot(dx, dz)


def grown_footprint(radius, points_per_corner=ARC_POINTS):
    """The square footprint grown by `radius`: its corners' quarter circles as points, in order."""
    outline = []
    for corner, start in (((1, 1), 0.0), ((-1, 1), 90.0), ((-1, -1), 180.0), ((1, -1), 270.0)):
        cx, cz = corner[0] * CUBE_HALF, corner[1] * CUBE_HALF
        for i in range(points_per_corner + 1):
            angle = math.radians(start + 90.0 * i / points_per_corner)
            outline.append((cx + radius * math.cos(angle), cz + radius * math.sin(angle)))
    return outline


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def convex_hull(points):
    """Andrew's monotone chain, counter-clockwise, without repeated end point."""
    points = sorted(set(points))
    lower, upper = [], []
    for p in points:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(points):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def path_length(points):
    return sum(math.dist(a, b) for a, b in zip(points, points[1:]))


def shortest_path(start=START, target=TARGET, radius=AGENT_RADIUS):
    """The shortest path from start to target round the convex grown footprint: the straight line
    when it misses the footprint, else the shorter of the two chains of the convex hull of the two
    points and the footprint that join them."""
    steps = 200
    blocked = any(footprint_distance(start[0] + (target[0] - start[0]) * i / steps, start[1] + (target[1] - start[1]) * i / steps) < radius
                  for i in range(steps + 1))
    if not blocked:
        return math.dist(start, target)
    hull = convex_hull([start, target] + grown_footprint(radius))
    a, b = hull.index(start), hull.index(target)
    if a > b:
        a, b = b, a
    one = hull[a:b + 1]
    other = hull[b:] + hull[:a + 1]
    return min(path_length(one), path_length(other))


def check_agent(log_text):
    failures = non_finite_failures(log_text, ("Agent ",))
    if failures:
        return failures
    rows = [(float(t), (float(x), float(z))) for t, x, _, z in
            re.findall(r"^Agent t=(-?[0-9.]+) pos=" + VECTOR + r"\s*$", log_text, re.M)]
    if not rows:
        return ["the log has no 'Agent t=' lines: the agent's script did not run"]
    failures = []
    shortest = shortest_path()
    for t, (x, z) in rows:
        clearance = footprint_distance(x, z)
        if clearance < AGENT_RADIUS - CLEARANCE_SLACK:
            failures.append("the agent cuts through the cube: at t=%.6f it stands at (%.6f, %.6f), %.3f from the cube's footprint, "
                            "nearer than its radius %.2f less %.2f" % (t, x, z, clearance, AGENT_RADIUS, CLEARANCE_SLACK))
            break
    arrivals = [float(t) for t in re.findall(r"^Agent arrived t=([0-9.]+)\s*$", log_text, re.M)]
    latest = rows[0][0] + shortest / SPEED + ARRIVAL_SLACK
    if not arrivals and rows[-1][0] < latest:
        failures.append("the run ended at t=%.6f, before the latest arrival the shortest path allows (t=%.6f): run longer with -play-seconds" %
                        (rows[-1][0], latest))
    elif not arrivals:
        failures.append("the agent never arrives: no 'Agent arrived' line (last seen at (%.6f, %.6f) at t=%.6f)" %
                        (rows[-1][1][0], rows[-1][1][1], rows[-1][0]))
    elif len(arrivals) > 1:
        failures.append("'Agent arrived' must be logged once; the log has it %d times" % len(arrivals))
    else:
        arrived = arrivals[0]
        if arrived > latest + 1e-6:
            failures.append("the agent arrives at t=%.6f, later than the shortest path %.4f at speed %.1f plus %.1f s allows (t=%.6f)" %
                            (arrived, shortest, SPEED, ARRIVAL_SLACK, latest))
        at = [p for t, p in rows if t >= arrived - 1e-6]
        if not at:
            failures.append("no position is logged at or after the arrival at t=%.6f" % arrived)
        elif math.dist(at[0], TARGET) > ARRIVAL_REACH:
            failures.append("the agent arrives at (%.6f, %.6f), %.4f from the target (%.1f, %.1f), farther than %.1f" %
                            (at[0][0], at[0][1], math.dist(at[0], TARGET), TARGET[0], TARGET[1], ARRIVAL_REACH))
    travelled = path_length([p for _, p in rows])
    if travelled > LENGTH_FACTOR * shortest:
        failures.append("the agent travels %.4f, more than %.1f times the shortest path %.4f" % (travelled, LENGTH_FACTOR, shortest))
    return failures


def logged_capture(log_text):
    found = re.findall(r"^Agent capture pos=" + VECTOR + r"\s*$", log_text, re.M)
    return tuple(float(v) for v in found[-1]) if found else None


def body_corners(position):
    x, y, z = position
    return [(x + dx, y + dy, z + dz) for dx in (-AGENT_RADIUS, AGENT_RADIUS) for dy in (0.0, BODY_HEIGHT)
            for dz in (-AGENT_RADIUS, AGENT_RADIUS)]


def covered_by_body(log_text, shape):
    """The pixels within BODY_MARGIN of the body's projected box at its capture position (none when
    the log does not give it), which the ground and tile checks leave out."""
    covered = np.zeros(shape, dtype=bool)
    position = logged_capture(log_text)
    if position is None:
        return covered
    points = [frame.project(p) for p in body_corners(position)]
    left = max(0, int(math.floor(min(u for u, _ in points))) - BODY_MARGIN)
    right = min(shape[1], int(math.ceil(max(u for u, _ in points))) + BODY_MARGIN + 1)
    top = max(0, int(math.floor(min(v for _, v in points))) - BODY_MARGIN)
    bottom = min(shape[0], int(math.ceil(max(v for _, v in points))) + BODY_MARGIN + 1)
    covered[top:bottom, left:right] = True
    return covered


def body_colour(linear):
    return frame.shade(BODY_TEXEL, frame._dot((0.0, 1.0, 0.0), frame.TOWARDS_LIGHT), linear)


def check_body(pixels, log_text, linear=False):
    """The body's top, at the logged capture position, in its lit colour."""
    failures = non_finite_failures(log_text, ("Agent ",))
    if failures:
        return failures
    position = logged_capture(log_text)
    if position is None:
        return ["the log has no 'Agent capture pos=' line: the agent's place in the captured frame is unknown"]
    u, v = frame.project((position[0], position[1] + BODY_HEIGHT, position[2]))
    x, y = int(u), int(v)
    if not (0 <= x < pixels.shape[1] and 0 <= y < pixels.shape[0]):
        return ["the agent's body at (%.3f, %.3f, %.3f) lies outside the frame, at pixel (%d, %d)" % (position + (x, y))]
    want = body_colour(linear)
    tolerance = BODY_LINEAR_TOLERANCE if linear else BODY_TOLERANCE
    seen = tuple(int(c) for c in pixels[y, x])
    if any(abs(s - w) > tolerance for s, w in zip(seen, want)):
        return ["the agent's body is not seen: the top of the body at (%.3f, %.3f, %.3f), pixel (%d, %d), is %s, not %s +- %d" %
                (position + (x, y, seen, want, tolerance))]
    return []


def synthetic_log(corners, speed=SPEED, frame=0.02, seconds=7.0, arrive=True):
    """An agent walking the polyline `corners` at `speed`, logged every frame."""
    lines, arrived = [], False
    legs = list(zip(corners, corners[1:]))
    total = path_length(corners)
    for i in range(int(seconds / frame)):
        t = (i + 1) * frame
        walked = min(speed * (t - frame), total)
        point = corners[-1]
        for a, b in legs:
            leg = math.dist(a, b)
            if walked <= leg:
                point = (a[0] + (b[0] - a[0]) * walked / leg, a[1] + (b[1] - a[1]) * walked / leg)
                break
            walked -= leg
        lines.append("Agent t=%.6f pos=%.6f,-0.486667,%.6f" % (t, point[0], point[1]))
        if arrive and not arrived and math.dist(point, corners[-1]) <= 0.05:
            arrived = True
            lines.append("Agent arrived t=%.6f" % t)
    return "\n".join(lines) + "\n"


def self_test():
    problems = []

    def expect(failures, cause, what):
        if cause is None and failures:
            problems.append("%s fails: %s" % (what, failures[0]))
        elif cause is not None and not any(cause in line for line in failures):
            problems.append("%s is not reported as '%s': %s" % (what, cause, failures[:1]))

    # The path by hand: the two tangents from the ends to the corner circle of radius r at
    # (0.5, -0.5), and the arc between them on the side away from the cube.
    corner = (CUBE_HALF, CUBE_HALF)
    to_start = (START[0] - corner[0], START[1] - corner[1])
    to_target = (TARGET[0] - corner[0], TARGET[1] - corner[1])
    d, e = math.hypot(*to_start), math.hypot(*to_target)
    between = math.acos((to_start[0] * to_target[0] + to_start[1] * to_target[1]) / (d * e))
    by_hand = math.sqrt(d * d - AGENT_RADIUS ** 2) + math.sqrt(e * e - AGENT_RADIUS ** 2) + \
        AGENT_RADIUS * (2.0 * math.pi - between - math.acos(AGENT_RADIUS / d) - math.acos(AGENT_RADIUS / e))
    if abs(shortest_path() - by_hand) > 1e-4:
        problems.append("the shortest path is %.6f, the tangents and the arc give %.6f" % (shortest_path(), by_hand))
    if abs(shortest_path((-3.0, 2.0), (3.0, 2.0)) - 6.0) > 1e-9:
        problems.append("a straight line past the cube is not its own shortest path")
    round_corner = [START, (0.72, 0.72), TARGET]
    expect(check_agent(synthetic_log(round_corner)), None, "an agent that walks round the cube")
    expect(check_agent(synthetic_log([START, TARGET])), "cuts through the cube", "an agent that walks through the cube")
    expect(check_agent(synthetic_log(round_corner, arrive=False)), "never arrives", "an agent that never arrives")
    expect(check_agent(synthetic_log(round_corner, seconds=3.0, arrive=False)), "run longer", "a run that ends before the agent is due")
    expect(check_agent(synthetic_log(round_corner, speed=1.2)), "later than the shortest path", "an agent too slow")
    detour = [START, (-3.0, -3.0), TARGET]
    expect(check_agent(synthetic_log(detour, speed=3.0)), "more than 1.1 times", "an agent on a long detour")
    # The body's pixels: a frame with the body's top in its colour, and the same frame without it.
    capture = "Agent capture pos=-0.900000,-0.486667,1.060000\n"
    pixels = np.zeros((frame.HEIGHT, frame.WIDTH, 3), dtype=np.int32)
    pixels[...] = frame.background()
    expect(check_body(pixels, capture), "is not seen", "a frame without the agent's body")
    pixels[covered_by_body(capture, pixels.shape[:2])] = body_colour(False)
    expect(check_body(pixels, capture), None, "a frame with the agent's body")
    expect(check_body(pixels, ""), "no 'Agent capture pos=' line", "a log without the capture position")
    return problems
