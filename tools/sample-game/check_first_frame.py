#!/usr/bin/env python3
"""Checks the sample game's first frame, captured to a PNG file, against the lighting formula.

The scene (kept in step with tools/data-folder-builder/SampleFrameContent.cpp): a camera at
(1.5, 1.5, 2) looking at the origin (vertical field of view 60 degrees, aspect 4:3), a
directional light of colour l = (1, 0.95, 0.9) whose direction towards the light is
L = (-1, 2, 3)/sqrt(14), a flat ambient colour a = (0.2, 0.2, 0.25), and a unit cube with one
texel per quadrant of every face. For each of the faces +x, +y and +z and each quadrant, the
quadrant's centre is projected to a pixel (top row first) and compared with
  gamma space:  c = round(255 * clamp01(t * (l * max(0, n.L) + a)))
  linear space: c = round(255 * LinearToGamma(G(t) * (G(l) * max(0, n.L) + G(a))))
within +-3 per channel; the two top corner pixels must show the background (0.25, 0.5, 0.75)
within +-1 (the ground plane below the cube and its shadow are check_sample_game.py's). A frame that fails is explained where it can be: a failed capture, an error shader, a white
texture, a missing light, nothing drawn.

Usage:
  check_first_frame.py check PNG [--linear] [--log LOG]
  check_first_frame.py compare PNG_A PNG_B [--tolerance N] [--near M PERCENT]
                       (every pixel within N per channel; with --near, at least PERCENT % within M)
  check_first_frame.py perturb PNG OUT        (one quadrant's pixels changed by 8)
  check_first_frame.py multiplied PNG LARGE_PNG FACTOR   (LARGE_PNG holds PNG's frame FACTOR times larger)
  check_first_frame.py self-test
Exit status 0 when the check passes, 1 when it fails, 2 on bad usage.
Standard library only: the PNG reader is this file's own.
"""
import math
import struct
import sys
import tempfile
import os
import zlib

WIDTH = 320
HEIGHT = 240
CAMERA = (1.5, 1.5, 2.0)
FIELD_OF_VIEW = 60.0
TOWARDS_LIGHT = tuple(c / math.sqrt(14.0) for c in (-1.0, 2.0, 3.0))
LIGHT_COLOR = (1.0, 0.95, 0.9)
AMBIENT = (0.2, 0.2, 0.25)
BACKGROUND = (0.25, 0.5, 0.75)
# Per face: outward normal, the direction u grows in, the direction v grows in (the builder's table).
CUBE_FACES = {
    "+x": ((1, 0, 0), (0, 0, 1), (0, 1, 0)),
    "-x": ((-1, 0, 0), (0, 0, -1), (0, 1, 0)),
    "+y": ((0, 1, 0), (1, 0, 0), (0, 0, 1)),
    "-y": ((0, -1, 0), (1, 0, 0), (0, 0, -1)),
    "+z": ((0, 0, 1), (-1, 0, 0), (0, 1, 0)),
    "-z": ((0, 0, -1), (1, 0, 0), (0, 1, 0)),
}
CHECKED_FACES = ("+x", "+y", "+z")
# The 2 x 2 texture, bottom row (v < 0.5) first.
TEXELS = ((204, 51, 51), (51, 204, 51), (51, 51, 204), (204, 204, 51))
QUADRANT_CENTRES = ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75))
POINT_TOLERANCE = 3
CORNER_TOLERANCE = 1
CAPTURE_FAILURES = ("Failed to capture screen shot", "Failed to store screen shot")


class PngError(Exception):
    pass


# ---- PNG reading --------------------------------------------------------------------------

def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(data, width, height, bpp):
    """Undoes the five PNG row filters of 8-bit samples; answers the rows, top first."""
    stride = width * bpp
    if len(data) != height * (stride + 1):
        raise PngError("image data holds %d bytes, %d expected" % (len(data), height * (stride + 1)))
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = data[start]
        row = bytearray(data[start + 1:start + 1 + stride])
        if kind == 0:
            pass
        elif kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                upper_left = previous[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + _paeth(left, previous[i], upper_left)) & 0xFF
        else:
            raise PngError("row %d has the unknown filter %d" % (y, kind))
        rows.append(row)
        previous = row
    return rows


class Image:
    def __init__(self, width, height, color_type, rows):
        self.width = width
        self.height = height
        self.color_type = color_type
        self.rows = rows  # top row first, RGB or RGBA bytes
        self.bpp = 4 if color_type == 6 else 3

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[x * self.bpp:x * self.bpp + 3])


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise PngError("not a PNG file")
    position = 8
    header = None
    compressed = bytearray()
    ended = False
    while position < len(data) and not ended:
        if position + 12 > len(data):
            raise PngError("truncated chunk at byte %d" % position)
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if len(body) != length or position + 12 + length > len(data):
            raise PngError("truncated chunk %r" % kind)
        (crc,) = struct.unpack(">I", data[position + 8 + length:position + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise PngError("CRC mismatch in chunk %r" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            ended = True
        position += 12 + length
    if header is None or not ended:
        raise PngError("missing IHDR or IEND")
    width, height, depth, color_type, compression, filtering, interlace = header
    if depth != 8 or color_type not in (2, 6) or compression != 0 or filtering != 0 or interlace != 0:
        raise PngError("unsupported layout: depth %d, colour type %d, interlace %d" % (depth, color_type, interlace))
    try:
        raw = zlib.decompress(bytes(compressed))
    except zlib.error as error:
        raise PngError("image data does not inflate: %s" % error)
    return Image(width, height, color_type, unfilter(raw, width, height, 4 if color_type == 6 else 3))


# ---- PNG writing (for the self-test and perturbed copies) ----------------------------------

def _filter_row(kind, row, previous, bpp):
    out = bytearray(len(row))
    for i in range(len(row)):
        left = row[i - bpp] if i >= bpp else 0
        up = previous[i]
        upper_left = previous[i - bpp] if i >= bpp else 0
        predictor = (0, left, up, (left + up) >> 1, _paeth(left, up, upper_left))[kind]
        out[i] = (row[i] - predictor) & 0xFF
    return out


def write_png(path, image, filters=(0,)):
    """Writes RGB rows; row y uses filters[y % len(filters)]."""
    raw = bytearray()
    previous = bytearray(image.width * 3)
    for y, row in enumerate(image.rows):
        rgb = bytearray()
        for x in range(image.width):
            rgb += bytes(image.pixel(x, y))
        kind = filters[y % len(filters)]
        raw.append(kind)
        raw += _filter_row(kind, rgb, previous, 3)
        previous = rgb

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw))))
        f.write(chunk(b"IEND", b""))


# ---- The scene's geometry and expected colours ---------------------------------------------

def _sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def _dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _normalize(a):
    length = math.sqrt(_dot(a, a))
    return tuple(x / length for x in a)


def face_point(face, u, v):
    normal, u_axis, v_axis = CUBE_FACES[face]
    return tuple(0.5 * n + (u - 0.5) * a + (v - 0.5) * b for n, a, b in zip(normal, u_axis, v_axis))


def project(point):
    """The pixel (column, row from the top) of a world point, as floats."""
    forward = _normalize(tuple(-c for c in CAMERA))
    # The engine's axes are left-handed: right = up x forward, up = forward x right.
    right = _normalize(_cross((0.0, 1.0, 0.0), forward))
    up = _cross(forward, right)
    relative = _sub(point, CAMERA)
    depth = _dot(relative, forward)
    tangent = math.tan(math.radians(FIELD_OF_VIEW) / 2.0)
    ndc_x = _dot(relative, right) / (depth * tangent * (WIDTH / HEIGHT))
    ndc_y = _dot(relative, up) / (depth * tangent)
    return (ndc_x + 1.0) * 0.5 * WIDTH, (1.0 - ndc_y) * 0.5 * HEIGHT


def texel_at(u, v):
    return TEXELS[(1 if u >= 0.5 else 0) + (2 if v >= 0.5 else 0)]


def gamma_to_linear(c):
    if c <= 0.04045:
        return c / 12.92
    if c < 1.0:
        return ((c + 0.055) / 1.055) ** 2.4
    return 1.0 if c == 1.0 else c ** 2.2


def linear_to_gamma(c):
    if c <= 0.0:
        return 0.0
    if c <= 0.0031308:
        return 12.92 * c
    if c < 1.0:
        return 1.055 * c ** (1.0 / 2.4) - 0.055
    return 1.0 if c == 1.0 else c ** (1.0 / 2.2)


def shade(texel, facing, linear, light=LIGHT_COLOR, ambient=AMBIENT):
    """The formula's 8-bit colour of a texel on a face with that n.L."""
    lit = max(0.0, facing)
    out = []
    for t8, l, a in zip(texel, light, ambient):
        t = t8 / 255.0
        if linear:
            value = linear_to_gamma(gamma_to_linear(t) * (gamma_to_linear(l) * lit + gamma_to_linear(a)))
        else:
            value = t * (l * lit + a)
        out.append(int(math.floor(255.0 * min(1.0, max(0.0, value)) + 0.5)))
    return tuple(out)


def background():
    return tuple(int(math.floor(255.0 * c + 0.5)) for c in BACKGROUND)


def checked_points(linear):
    """(description, column, row, expected colour, texel, n.L) of the 12 points."""
    points = []
    for face in CHECKED_FACES:
        normal = CUBE_FACES[face][0]
        facing = _dot(normal, TOWARDS_LIGHT)
        for u, v in QUADRANT_CENTRES:
            x, y = project(face_point(face, u, v))
            texel = texel_at(u, v)
            points.append(("face %s (u %.2f, v %.2f)" % (face, u, v), int(x), int(y), shade(texel, facing, linear), texel, facing))
    return points


def corners():
    """The top corners, which show the sky: the ground plane fills the bottom ones."""
    return ((0, 0), (WIDTH - 1, 0))


def quadrant_pixels(face, quadrant):
    """The pixels whose centres lie inside one quadrant of a face, as projected."""
    qu, qv = quadrant
    polygon = [project(face_point(face, u, v)) for u, v in ((qu, qv), (qu + 0.5, qv), (qu + 0.5, qv + 0.5), (qu, qv + 0.5))]
    xs = [p[0] for p in polygon]
    ys = [p[1] for p in polygon]
    inside = []
    for y in range(max(0, int(min(ys))), min(HEIGHT, int(max(ys)) + 1)):
        for x in range(max(0, int(min(xs))), min(WIDTH, int(max(xs)) + 1)):
            cx, cy = x + 0.5, y + 0.5
            signs = []
            for i in range(4):
                ax, ay = polygon[i]
                bx, by = polygon[(i + 1) % 4]
                signs.append((bx - ax) * (cy - ay) - (by - ay) * (cx - ax) > 0)
            if all(signs) or not any(signs):
                inside.append((x, y))
    return inside


# ---- Checking -------------------------------------------------------------------------------

def _close(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def diagnose(image, linear):
    """The likeliest cause of a frame that does not match, from what the 12 points show."""
    points = checked_points(linear)
    seen = [image.pixel(x, y) for _, x, y, _, _, _ in points]
    lit = [(s, p) for s, p in zip(seen, points) if p[5] > 0]

    def share(predicate):
        return sum(1 for s, p in zip(seen, points) if predicate(s, p)) / float(len(points))

    if all(s == (0, 0, 0) for s in seen) and all(image.pixel(x, y) == (0, 0, 0) for x, y in corners()):
        return "the frame is black: nothing was drawn or presented (no camera rendered)"
    if share(lambda s, p: s[0] > 200 and s[1] < 60 and s[2] > 200) >= 0.5:
        return "the cube is drawn with the error shader (magenta): its shader did not load or is not supported"
    if share(lambda s, p: _close(s, background(), 2)) >= 0.75:
        return "the cube is missing: the points show the background"
    if share(lambda s, p: _close(s, shade((255, 255, 255), p[5], linear), POINT_TOLERANCE)) >= 0.75:
        return "the cube shows a white texture: the material's texture did not reach the shader"
    if lit and all(_close(s, shade(p[4], p[5], linear, light=(0.0, 0.0, 0.0)), POINT_TOLERANCE) for s, p in lit):
        return "the lit faces show the ambient term alone: no light reached the shader"
    if lit and all(_close(s, shade(p[4], p[5], linear, ambient=(0.0, 0.0, 0.0)), POINT_TOLERANCE) for s, p in lit):
        return "the ambient term is missing: the render settings' ambient colour did not reach the shader"
    return None


def check(path, linear, log_path=None):
    """Answers a list of failure lines, empty when the frame is right."""
    failures = []
    if log_path is not None and os.path.exists(log_path):
        with open(log_path, "r", errors="replace") as f:
            log = f.read()
        for message in CAPTURE_FAILURES:
            if message in log:
                failures.append("the capture failed: the log says '%s'" % message)
    if not os.path.exists(path):
        return failures + ["the capture failed: no PNG at %s" % path]
    try:
        image = read_png(path)
    except PngError as error:
        return failures + ["the capture is no readable PNG: %s" % error]
    if (image.width, image.height) != (WIDTH, HEIGHT) or image.color_type != 2:
        return failures + ["the PNG is %d x %d with colour type %d, expected %d x %d with colour type 2" %
                           (image.width, image.height, image.color_type, WIDTH, HEIGHT)]
    for x, y in corners():
        seen = image.pixel(x, y)
        if not _close(seen, background(), CORNER_TOLERANCE):
            failures.append("corner (%d, %d) is %s, expected the background %s" % (x, y, seen, background()))
    for description, x, y, expected, _, _ in checked_points(linear):
        seen = image.pixel(x, y)
        if not _close(seen, expected, POINT_TOLERANCE):
            failures.append("%s at pixel (%d, %d) is %s, expected %s" % (description, x, y, seen, expected))
    if failures:
        cause = diagnose(image, linear)
        if cause is not None:
            failures.insert(0, "cause: " + cause)
    return failures


def compare(path_a, path_b, tolerance, near=None):
    """Every pixel within tolerance per channel; near = (m, percent): at least that share within m."""
    try:
        a, b = read_png(path_a), read_png(path_b)
    except PngError as error:
        return ["unreadable PNG: %s" % error]
    if (a.width, a.height) != (b.width, b.height):
        return ["the sizes differ: %d x %d and %d x %d" % (a.width, a.height, b.width, b.height)]
    differing = 0
    not_near = 0
    first = None
    for y in range(a.height):
        for x in range(a.width):
            pa, pb = a.pixel(x, y), b.pixel(x, y)
            if not _close(pa, pb, tolerance):
                differing += 1
                if first is None:
                    first = (x, y, pa, pb)
            if near is not None and not _close(pa, pb, near[0]):
                not_near += 1
    problems = []
    if differing:
        problems.append("%d pixels differ by more than %d; the first at (%d, %d): %s and %s" % ((differing, tolerance) + first))
    if near is not None:
        share = 100.0 * (a.width * a.height - not_near) / (a.width * a.height)
        if share < near[1]:
            problems.append("%.2f %% of the pixels are within %d, fewer than %g %%" % (share, near[0], near[1]))
    return problems


# The cube in a capture: the smallest rectangle of every pixel that is not the background (the
# top-left pixel) within a margin wider than the renderer's rounding and the multiplied capture's
# sub-pixel offsets. None when nothing but background is seen.
SILHOUETTE_MARGIN = 8


def silhouette(image):
    background_pixel = image.pixel(0, 0)
    xs, ys = [], []
    for y in range(image.height):
        for x in range(image.width):
            if not _close(image.pixel(x, y), background_pixel, SILHOUETTE_MARGIN):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def mixed_blocks(image, factor):
    """The number of FACTOR x FACTOR blocks whose pixels differ by more than the silhouette margin."""
    count = 0
    for by in range(image.height // factor):
        for bx in range(image.width // factor):
            first = image.pixel(bx * factor, by * factor)
            if any(not _close(image.pixel(bx * factor + i, by * factor + j), first, SILHOUETTE_MARGIN)
                   for j in range(factor) for i in range(factor)):
                count += 1
    return count


def multiplied(path, large_path, factor):
    """The frame captured at FACTOR times the screen size shows the same picture, FACTOR times as large."""
    try:
        small, large = read_png(path), read_png(large_path)
    except PngError as error:
        return ["unreadable PNG: %s" % error]
    if (large.width, large.height) != (small.width * factor, small.height * factor):
        return ["the multiplied capture is %d x %d, not %d x %d" % (large.width, large.height, small.width * factor, small.height * factor)]
    box, large_box = silhouette(small), silhouette(large)
    if box is None:
        return ["nothing but background in %s" % path]
    if large_box is None:
        return ["nothing but background in the multiplied capture: no camera rendered into it"]
    # Edges may move by the sub-pixel offsets of the tiles: one small pixel at most.
    failures = []
    for name, edge, large_edge in zip(("left", "top", "right", "bottom"), box, large_box):
        if abs(large_edge - edge * factor) > factor:
            failures.append("the cube's %s edge is at %d in the multiplied capture, expected %d (+-%d)" % (name, large_edge, edge * factor, factor))
    # Each tile is rendered again with its own sub-pixel offset, so the blocks of FACTOR x FACTOR
    # pixels along the cube's edges mix colours. A copy of the screen scaled up, which is what
    # the capture holds when no camera renders into its tiles, has uniform blocks only.
    if not mixed_blocks(large, factor):
        failures.append("the multiplied capture is the screen scaled up: no camera rendered into its tiles")
    # The centre of the cube keeps its colour.
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    if not _close(large.pixel(cx * factor, cy * factor), small.pixel(cx, cy), POINT_TOLERANCE):
        failures.append("the cube's centre is %s in the multiplied capture, %s in the frame" % (large.pixel(cx * factor, cy * factor), small.pixel(cx, cy)))
    return failures


def perturb(path, out_path, face="+z", quadrant=(0.0, 0.0), amount=8):
    image = read_png(path)
    for x, y in quadrant_pixels(face, quadrant):
        row = image.rows[y]
        for c in range(3):
            i = x * image.bpp + c
            value = row[i]
            row[i] = value + amount if value + amount <= 255 else value - amount
    write_png(out_path, image)


def synthetic_frame(linear):
    """A frame that shows the background and every checked quadrant in its formula colour."""
    rows = [bytearray(bytes(background()) * WIDTH) for _ in range(HEIGHT)]
    for face in CHECKED_FACES:
        facing = _dot(CUBE_FACES[face][0], TOWARDS_LIGHT)
        for qu, qv in ((0.0, 0.0), (0.5, 0.0), (0.0, 0.5), (0.5, 0.5)):
            colour = bytes(shade(texel_at(qu + 0.25, qv + 0.25), facing, linear))
            for x, y in quadrant_pixels(face, (qu, qv)):
                rows[y][x * 3:x * 3 + 3] = colour
    return Image(WIDTH, HEIGHT, 2, rows)


def self_test():
    """The checker's own faults: the filters, the CRC check, a good frame, a perturbed copy."""
    problems = []
    folder = tempfile.mkdtemp()
    for linear in (False, True):
        good = synthetic_frame(linear)
        path = os.path.join(folder, "good.png")
        # Every row filter, so that decoding each one is exercised.
        write_png(path, good, filters=(0, 1, 2, 3, 4))
        decoded = read_png(path)
        if [bytes(r) for r in decoded.rows] != [bytes(r) for r in good.rows]:
            problems.append("the five filters do not decode back to the written rows")
        failures = check(path, linear)
        if failures:
            problems.append("a good %s frame fails: %s" % ("linear" if linear else "gamma", failures[0]))
        perturbed = os.path.join(folder, "perturbed.png")
        for face in CHECKED_FACES:
            for quadrant in ((0.0, 0.0), (0.5, 0.0), (0.0, 0.5), (0.5, 0.5)):
                perturb(path, perturbed, face, quadrant)
                if not check(perturbed, linear):
                    problems.append("a copy with quadrant %s of face %s changed by 8 passes" % (quadrant, face))
        with open(path, "rb") as f:
            data = bytearray(f.read())
        data[40] ^= 0x01
        with open(perturbed, "wb") as f:
            f.write(data)
        if not any("CRC" in line or "readable" in line for line in check(perturbed, linear)):
            problems.append("a corrupted chunk is not reported")
    white = synthetic_frame(False)
    for face in CHECKED_FACES:
        facing = _dot(CUBE_FACES[face][0], TOWARDS_LIGHT)
        for qu, qv in ((0.0, 0.0), (0.5, 0.0), (0.0, 0.5), (0.5, 0.5)):
            for x, y in quadrant_pixels(face, (qu, qv)):
                white.rows[y][x * 3:x * 3 + 3] = bytes(shade((255, 255, 255), facing, False))
    path = os.path.join(folder, "white.png")
    write_png(path, white)
    failures = check(path, False)
    if not failures or "white texture" not in failures[0]:
        problems.append("a white-texture frame is not explained: %s" % (failures[:1],))
    if not check(os.path.join(folder, "missing.png"), False)[0].startswith("the capture failed"):
        problems.append("a missing capture is not reported as such")
    problems += multiplied_self_test(folder)
    return problems


def multiplied_self_test(folder):
    """A frame rendered again at twice the size passes; the frame only scaled up, a double-size
    capture of background only and one of the wrong size fail."""
    problems = []
    frame = synthetic_frame(False)
    path = os.path.join(folder, "frame.png")
    write_png(path, frame)
    doubled = Image(WIDTH * 2, HEIGHT * 2, 2, [bytearray(b"".join(bytes(row[x * 3:x * 3 + 3]) * 2 for x in range(WIDTH)))
                                               for row in frame.rows for _ in range(2)])
    doubled_path = os.path.join(folder, "doubled.png")
    write_png(doubled_path, doubled)
    if not any("scaled up" in line for line in multiplied(path, doubled_path, 2)):
        problems.append("a frame only scaled up passes as a multiplied capture")
    # A finer edge: the cube's first pixel reaches only half into its block.
    left, top = next((x, y) for y in range(HEIGHT) for x in range(WIDTH)
                     if not _close(frame.pixel(x, y), frame.pixel(0, 0), SILHOUETTE_MARGIN))
    for dy in range(2):
        doubled.rows[2 * top + dy][2 * left * 3:2 * left * 3 + 3] = bytes(background())
    write_png(doubled_path, doubled)
    failures = multiplied(path, doubled_path, 2)
    if failures:
        problems.append("a frame rendered again at twice the size fails: %s" % failures[0])
    empty = Image(WIDTH * 2, HEIGHT * 2, 2, [bytearray(bytes(background()) * WIDTH * 2) for _ in range(HEIGHT * 2)])
    empty_path = os.path.join(folder, "empty.png")
    write_png(empty_path, empty)
    if not any("no camera rendered" in line for line in multiplied(path, empty_path, 2)):
        problems.append("a multiplied capture without the cube passes")
    if not multiplied(path, path, 2):
        problems.append("a multiplied capture of the wrong size passes")
    return problems


def main(argv):
    if len(argv) >= 2 and argv[1] == "self-test":
        problems = self_test()
        for line in problems:
            print("FAIL: " + line)
        print("checker self-test: %s" % ("failed" if problems else "passed"))
        return 1 if problems else 0
    if len(argv) >= 3 and argv[1] == "check":
        linear = "--linear" in argv
        log = argv[argv.index("--log") + 1] if "--log" in argv and argv.index("--log") + 1 < len(argv) else None
        failures = check(argv[2], linear, log)
        for line in failures:
            print("FAIL: " + line)
        if not failures:
            print("the first frame matches the formula (%s space)" % ("linear" if linear else "gamma"))
        return 1 if failures else 0
    if len(argv) >= 4 and argv[1] == "compare":
        tolerance = int(argv[argv.index("--tolerance") + 1]) if "--tolerance" in argv else 1
        near = None
        if "--near" in argv and argv.index("--near") + 2 < len(argv):
            at = argv.index("--near")
            near = (int(argv[at + 1]), float(argv[at + 2]))
        failures = compare(argv[2], argv[3], tolerance, near)
        for line in failures:
            print("FAIL: " + line)
        return 1 if failures else 0
    if len(argv) == 5 and argv[1] == "multiplied" and argv[4].isdigit() and int(argv[4]) >= 1:
        failures = multiplied(argv[2], argv[3], int(argv[4]))
        for line in failures:
            print("FAIL: " + line)
        if not failures:
            print("the multiplied capture shows the frame %s times as large" % argv[4])
        return 1 if failures else 0
    if len(argv) == 4 and argv[1] == "perturb":
        perturb(argv[2], argv[3])
        return 0
    print(__doc__.strip().split("\n\n")[-2], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
