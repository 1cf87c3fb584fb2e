#!/usr/bin/env python3
"""Checks the sample game's screen-space layer (its canvas quad and its line of text) from the formulas.

The layer (kept in step with tools/data-folder-builder/SampleGameUi.cpp and SampleGameUi.cs): an
overlay canvas (scale factor 1) whose quad anchors at the bottom-left corner with pivot (0, 0),
position (8, 8) and size (48, 16), drawn with "UI/Default" in colour (40, 200, 90); a GUIText
"Tovan" of the built-in font (DejaVu Sans) at 16 px, white, anchored upper-left at the screen's
top-left corner with the pixel offset (8, -8). Called by check_sample_game.py:

  ui PNG --log LOG [--linear]
      The pixels x 8..55 from the left and y 8..23 from the bottom read (40, 200, 90) +- 1 in gamma
      space, and no pixel of the 1-pixel ring around them does. In linear space the canvas writes the
      colour converted to linear into its 8-bit vertex colours and the sRGB target converts it back:
      c = round(255 * LinearToGamma(round(255 * GammaToLinear(c / 255)) / 255)), here (38, 200, 90). The log's
      "Text rect x=.. y=.. w=.. h=.." (pixels from the bottom-left corner) starts at x = 8 with its
      top 8 pixels below the screen's top, its width is the sum of the five glyphs' advances at 16 px
      and its height the font's line height at 16 px (both from the font file through FreeType),
      each +- 2; in the top-left 120 x 60 pixels, which show only the sky and the text, the white-ish
      pixels (every channel >= 128) lie inside that rectangle (+- 1 for the glyphs' filtering) and
      their columns span the advances' sum +- 2.
  layout LOG
      What needs no pixels (batch mode, which draws nothing): the quad's logged "UI quad pos=.. size=.."
      is (8, 8, 0) and (48, 16) within 1e-4 (an overlay canvas's space is the screen's pixels), and the
      text's rectangle has the width and height above.

The font's metrics are read with the system's FreeType library (libfreetype.so.6) through ctypes.
"""
import ctypes
import ctypes.util
import os
import re

import numpy as np

import check_first_frame as frame
from log_numbers import non_finite_failures

WIDTH = 320
HEIGHT = 240
QUAD_LEFT, QUAD_BOTTOM, QUAD_WIDTH, QUAD_HEIGHT = 8, 8, 48, 16
QUAD_COLOUR = (40, 200, 90)
QUAD_TOLERANCE = 1
TEXT = "Tovan"
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_PIXELS = 16
TEXT_OFFSET = (8, 8)  # right of the left edge, below the top edge
EXTENT_TOLERANCE = 2
WHITE_THRESHOLD = 128
TEXT_REGION = (120, 60)  # columns, rows from the top-left corner
FILTER_SLACK = 1
MIN_TEXT_PIXELS = 40
NUMBER = r"(-?[0-9]+(?:\.[0-9]+)?)"


# ---- The font's metrics -----------------------------------------------------------------------

class _Generic(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("finalizer", ctypes.c_void_p)]


class _BBox(ctypes.Structure):
    _fields_ = [(name, ctypes.c_long) for name in ("xMin", "yMin", "xMax", "yMax")]


class _GlyphMetrics(ctypes.Structure):
    _fields_ = [(name, ctypes.c_long) for name in ("width", "height", "horiBearingX", "horiBearingY", "horiAdvance",
                                                   "vertBearingX", "vertBearingY", "vertAdvance")]


class _Vector(ctypes.Structure):
    _fields_ = [("x", ctypes.c_long), ("y", ctypes.c_long)]


class _GlyphSlot(ctypes.Structure):
    _fields_ = [("library", ctypes.c_void_p), ("face", ctypes.c_void_p), ("next", ctypes.c_void_p), ("glyph_index", ctypes.c_uint),
                ("generic", _Generic), ("metrics", _GlyphMetrics), ("linearHoriAdvance", ctypes.c_long),
                ("linearVertAdvance", ctypes.c_long), ("advance", _Vector)]


class _Face(ctypes.Structure):
    """The leading fields of FreeType's public face record, up to the glyph slot."""
    _fields_ = [("num_faces", ctypes.c_long), ("face_index", ctypes.c_long), ("face_flags", ctypes.c_long),
                ("style_flags", ctypes.c_long), ("num_glyphs", ctypes.c_long), ("family_name", ctypes.c_char_p),
                ("style_name", ctypes.c_char_p), ("num_fixed_sizes", ctypes.c_int), ("available_sizes", ctypes.c_void_p),
                ("num_charmaps", ctypes.c_int), ("charmaps", ctypes.c_void_p), ("generic", _Generic), ("bbox", _BBox),
                ("units_per_EM", ctypes.c_ushort), ("ascender", ctypes.c_short), ("descender", ctypes.c_short),
                ("height", ctypes.c_short), ("max_advance_width", ctypes.c_short), ("max_advance_height", ctypes.c_short),
                ("underline_position", ctypes.c_short), ("underline_thickness", ctypes.c_short),
                ("glyph", ctypes.POINTER(_GlyphSlot))]


FT_LOAD_NO_SCALE = 1


def font_metrics(path=FONT_FILE, text=TEXT, pixels=FONT_PIXELS):
    """(the sum of the text's glyph advances, the line height), in pixels at that size, from the
    file's own units: each value times pixels / units per em."""
    freetype = ctypes.CDLL(ctypes.util.find_library("freetype") or "libfreetype.so.6")
    library = ctypes.c_void_p()
    if freetype.FT_Init_FreeType(ctypes.byref(library)) != 0:
        raise RuntimeError("FreeType does not start")
    face = ctypes.POINTER(_Face)()
    try:
        if freetype.FT_New_Face(library, path.encode(), ctypes.c_long(0), ctypes.byref(face)) != 0:
            raise RuntimeError("FreeType cannot open %s" % path)
        record = face.contents
        scale = float(pixels) / float(record.units_per_EM)
        advances = 0
        for character in text:
            if freetype.FT_Load_Char(face, ctypes.c_ulong(ord(character)), ctypes.c_int(FT_LOAD_NO_SCALE)) != 0:
                raise RuntimeError("FreeType cannot load %r of %s" % (character, path))
            advances += record.glyph.contents.advance.x
        line_height = record.height * scale
        freetype.FT_Done_Face(face)
        return advances * scale, line_height
    finally:
        freetype.FT_Done_FreeType(library)


# ---- The quad ---------------------------------------------------------------------------------

def quad_box():
    """(first row, last row, first column, last column) of the quad, rows from the top."""
    top = HEIGHT - (QUAD_BOTTOM + QUAD_HEIGHT)
    return top, HEIGHT - 1 - QUAD_BOTTOM, QUAD_LEFT, QUAD_LEFT + QUAD_WIDTH - 1


def quad_colour(linear):
    if not linear:
        return QUAD_COLOUR
    vertex = [round(255.0 * frame.gamma_to_linear(c / 255.0)) for c in QUAD_COLOUR]
    return tuple(int(round(255.0 * frame.linear_to_gamma(v / 255.0))) for v in vertex)


def check_quad(pixels, linear=False):
    top, bottom, left, right = quad_box()
    colour = quad_colour(linear)
    near = (np.abs(pixels - np.array(colour)) <= QUAD_TOLERANCE).all(axis=-1)
    inside = near[top:bottom + 1, left:right + 1]
    failures = []
    if not inside.all():
        wrong = int((~inside).sum())
        y, x = np.argwhere(~inside)[0]
        cause = "the UI quad is missing: " if wrong * 2 > inside.size else ""
        failures.append("%s%d of the quad's %d pixels are not %s +- %d, e.g. (%d, %d from the top) is %s" %
                        (cause, wrong, inside.size, colour, QUAD_TOLERANCE, left + x, top + y, tuple(pixels[top + y, left + x])))
    ring = np.zeros(near.shape, dtype=bool)
    ring[top - 1:bottom + 2, left - 1:right + 2] = True
    ring[top:bottom + 1, left:right + 1] = False
    spilled = ring & near
    if spilled.any():
        y, x = np.argwhere(spilled)[0]
        failures.append("the quad's colour reaches past its rectangle: %d pixels of the ring around it, e.g. (%d, %d from the top)" %
                        (int(spilled.sum()), x, y))
    return failures


# ---- The text ---------------------------------------------------------------------------------

def logged_text_rect(log_text):
    found = re.findall(r"^Text rect x=%s y=%s w=%s h=%s\b" % (NUMBER, NUMBER, NUMBER, NUMBER), log_text, re.M)
    return tuple(float(v) for v in found[-1]) if found else None


def check_text_extent(rect, metrics):
    advances, line_height = metrics
    failures = []
    if abs(rect[2] - advances) > EXTENT_TOLERANCE:
        failures.append("the text's rectangle is %.2f wide, the glyphs' advances at %d px add up to %.2f +- %d" %
                        (rect[2], FONT_PIXELS, advances, EXTENT_TOLERANCE))
    if abs(rect[3] - line_height) > EXTENT_TOLERANCE:
        failures.append("the text's rectangle is %.2f high, the font's line height at %d px is %.2f +- %d" %
                        (rect[3], FONT_PIXELS, line_height, EXTENT_TOLERANCE))
    return failures


def layout_command(log_text, metrics):
    failures = non_finite_failures(log_text, ("UI quad ", "Text rect "))
    if failures:
        return failures
    quad = re.findall(r"^UI quad pos=%s,%s,%s size=%s,%s\b" % ((NUMBER,) * 5), log_text, re.M)
    expected = (QUAD_LEFT, QUAD_BOTTOM, 0.0, QUAD_WIDTH, QUAD_HEIGHT)
    if not quad:
        failures.append("the log has no 'UI quad pos=' line: the quad's script did not give it its mesh")
    elif any(abs(float(seen) - want) > 1e-4 for seen, want in zip(quad[-1], expected)):
        failures.append("the quad lies at %s with size %s, not (8, 8, 0) and (48, 16)" % (quad[-1][:3], quad[-1][3:]))
    rect = logged_text_rect(log_text)
    if rect is None:
        return failures + ["the log has no 'Text rect' line: the text's script did not run"]
    return failures + check_text_extent(rect, metrics)


def check_text_pixels(pixels, rect, metrics):
    failures = []
    left, top = rect[0], HEIGHT - (rect[1] + rect[3])
    if abs(left - TEXT_OFFSET[0]) > 0.5 or abs(top - TEXT_OFFSET[1]) > 0.5:
        failures.append("the text's rectangle starts at (%.2f, %.2f from the top), not (%d, %d)" % (left, top, TEXT_OFFSET[0], TEXT_OFFSET[1]))
    columns, rows = TEXT_REGION
    region = pixels[:rows, :columns]
    white = (region >= WHITE_THRESHOLD).all(axis=-1)
    ys, xs = np.nonzero(white)
    if xs.size < MIN_TEXT_PIXELS:
        return failures + ["the text is missing: only %d white-ish pixels in the top-left %d x %d pixels" % (xs.size, columns, rows)]
    outside = (xs < left - FILTER_SLACK) | (xs > left + rect[2] - 1 + FILTER_SLACK) | (ys < top - FILTER_SLACK) | \
              (ys > top + rect[3] - 1 + FILTER_SLACK)
    if outside.any():
        i = int(np.argmax(outside))
        failures.append("%d white-ish pixels lie outside the text's rectangle, e.g. (%d, %d from the top)" % (int(outside.sum()), xs[i], ys[i]))
    span = int(xs.max() - xs.min() + 1)
    if abs(span - metrics[0]) > EXTENT_TOLERANCE:
        failures.append("the text's pixels span %d columns, the glyphs' advances at %d px add up to %.2f +- %d" %
                        (span, FONT_PIXELS, metrics[0], EXTENT_TOLERANCE))
    return failures


def check_ui(pixels, log_text, metrics, linear=False):
    failures = non_finite_failures(log_text, ("UI quad ", "Text rect "))
    if failures:
        return failures
    failures = check_quad(pixels, linear)
    if failures and "UI quad pos=" not in log_text:
        failures.insert(0, "the log has no 'UI quad pos=' line: the quad's script did not give it its mesh")
    rect = logged_text_rect(log_text)
    if rect is None:
        return failures + ["the log has no 'Text rect' line: the text's script did not run"]
    return failures + check_text_extent(rect, metrics) + check_text_pixels(pixels, rect, metrics)


def covered_by_ui():
    """The pixels the layer may cover, which the plane's checks do not judge: the quad and the
    text's corner of the screen, each with a margin of 2."""
    covered = np.zeros((HEIGHT, WIDTH), dtype=bool)
    top, bottom, left, right = quad_box()
    covered[top - 2:bottom + 3, left - 2:right + 3] = True
    covered[:TEXT_REGION[1], :TEXT_REGION[0]] = True
    return covered


# ---- Self-test --------------------------------------------------------------------------------

def synthetic_frame(metrics, quad=True, text=True, quad_colour=QUAD_COLOUR):
    """The sky with the quad and a block of white glyph columns where the text goes."""
    pixels = np.zeros((HEIGHT, WIDTH, 3), dtype=np.int32)
    pixels[...] = (64, 128, 191)
    top, bottom, left, right = quad_box()
    if quad:
        pixels[top:bottom + 1, left:right + 1] = quad_colour
    if text:
        width = int(round(metrics[0]))
        for x in range(TEXT_OFFSET[0], TEXT_OFFSET[0] + width - 1, 3):
            pixels[TEXT_OFFSET[1] + 3:TEXT_OFFSET[1] + 14, x] = 255
        pixels[TEXT_OFFSET[1] + 3:TEXT_OFFSET[1] + 14, TEXT_OFFSET[0] + width - 2] = 255
    return pixels


def synthetic_log(metrics, width=None, height=None):
    w = round(metrics[0]) if width is None else width
    h = round(metrics[1]) if height is None else height
    return "UI quad pos=8.000000,8.000000,0.000000 size=48.000000,16.000000\nText rect x=8.000000 y=%.6f w=%.6f h=%.6f text=Tovan\n" % (
        HEIGHT - TEXT_OFFSET[1] - h, w, h)


def self_test():
    problems = []

    def expect(failures, cause, what):
        if cause is None and failures:
            problems.append("%s fails: %s" % (what, failures[0]))
        elif cause is not None and not any(cause in line for line in failures):
            problems.append("%s is not reported as '%s': %s" % (what, cause, failures[:1]))

    if not os.path.exists(FONT_FILE):
        return ["the font file %s is missing (fonts-dejavu-core)" % FONT_FILE]
    metrics = font_metrics()
    # DejaVu Sans: 1251 + 1253 + 1212 + 1255 + 1298 units of advance and a line of 2384 units, of 2048 per em.
    if abs(metrics[0] - 6269 * 16 / 2048.0) > 1e-6 or abs(metrics[1] - 2384 * 16 / 2048.0) > 1e-6:
        problems.append("FreeType reads the font's metrics as %s" % (metrics,))
    log = synthetic_log(metrics)
    expect(check_ui(synthetic_frame(metrics), log, metrics), None, "a frame with its quad and text")
    expect(check_ui(synthetic_frame(metrics, quad=False), log, metrics), "the UI quad is missing", "a frame without the quad")
    expect(check_ui(synthetic_frame(metrics, quad_colour=(40, 203, 90)), log, metrics), "are not", "a quad 3 too green")
    if quad_colour(True) != (38, 200, 90):
        problems.append("the quad's linear-space colour is %s, not (38, 200, 90)" % (quad_colour(True),))
    expect(check_ui(synthetic_frame(metrics, quad_colour=(38, 200, 90)), log, metrics, linear=True), None, "a linear-space quad")
    expect(check_ui(synthetic_frame(metrics), log, metrics, linear=True), "are not", "a linear-space quad left unconverted")
    shifted = synthetic_frame(metrics, quad=False)
    top, bottom, left, right = quad_box()
    shifted[top:bottom + 1, left + 1:right + 2] = QUAD_COLOUR
    expect(check_ui(shifted, log, metrics), "reaches past", "a quad one pixel to the right")
    expect(check_ui(synthetic_frame(metrics, text=False), log, metrics), "the text is missing", "a frame without the text")
    expect(check_ui(synthetic_frame(metrics), synthetic_log(metrics, height=15), metrics), "line height", "a rectangle of the ascent only")
    expect(check_ui(synthetic_frame(metrics), log.replace("Text rect", "Text rectangle"), metrics), "no 'Text rect'", "a log without the text")
    expect(layout_command(synthetic_log(metrics), metrics), None, "a log of the layer's layout")
    expect(layout_command(synthetic_log(metrics, width=40), metrics), "advances", "a rectangle 9 pixels narrow")
    expect(layout_command(log.replace("pos=8.000000,8.000000", "pos=8.000000,232.000000"), metrics), "not (8, 8, 0)",
           "a quad anchored at the top")
    return problems
