#!/usr/bin/env python3
"""Writes the text tests' fonts into a folder: the family "TovanTest", whose glyphs are filled
rectangles of known sizes, in several styles and containers, and a file of random bytes.

Usage: make_test_fonts.py OUTPUT_FOLDER

Every glyph is one filled rectangle in a 1000-unit em: at 16 pixels, 'A' (a box of 625 x 750
units from (125, 0)) covers exactly 10 x 12 pixels and 'W' (750 x 625) 12 x 10. The other
letters are boxes of 500 x 500 units; space has no outline. Advances are 600 units, so 'A' and
'B' advance 10 pixels at size 16.
"""
import os
import random
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection

EM = 1000
BOXES = {"A": (125, 0, 750, 750), "W": (125, 0, 875, 625), "B": (125, 0, 625, 750)}


def box_glyph(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def empty_glyph():
    return TTGlyphPen(None).glyph()


def build(family, style_name, bold, italic, path=None, letters="ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", no_family=False):
    names = [".notdef", "space"] + ["g_" + c for c in letters]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(names)
    cmap = {0x20: "space"}
    for c in letters:
        cmap[ord(c)] = "g_" + c
    fb.setupCharacterMap(cmap)
    glyphs = {".notdef": box_glyph(50, 0, 450, 700), "space": empty_glyph()}
    for c in letters:
        glyphs["g_" + c] = box_glyph(*BOXES.get(c, (100, 0, 600, 500)))
    fb.setupGlyf(glyphs)
    # The left side bearing is each outline's left edge, as FreeType places outlines by it.
    bearings = {".notdef": 50, "space": 0}
    for c in letters:
        bearings["g_" + c] = BOXES.get(c, (100, 0, 600, 500))[0]
    fb.setupHorizontalMetrics({name: (600 if name != ".notdef" else 500, bearings[name]) for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    name_strings = {"familyName": family, "styleName": style_name, "uniqueFontIdentifier": family + "-" + style_name,
                    "fullName": family + " " + style_name, "psName": (family + "-" + style_name).replace(" ", "")}
    fb.setupNameTable(name_strings)
    fs_selection = (0x20 if bold else 0) | (0x01 if italic else 0) | (0x40 if not bold and not italic else 0)
    mac_style = (1 if bold else 0) | (2 if italic else 0)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200, fsSelection=fs_selection,
                usWeightClass=700 if bold else 400)
    fb.setupPost()
    fb.font["head"].macStyle = mac_style
    if no_family:
        # A face without any name records: FreeType then reports no family name.
        fb.font["name"].names = []
    if path is not None:
        fb.save(path)
    return fb.font


def main():
    out = sys.argv[1]
    tree = os.path.join(out, "tree")
    for folder in ("tree", "tree/one", "tree/one/two", "extensions", "styles", "cycle/inner"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    build("TovanTest", "Regular", False, False, os.path.join(out, "TovanTest-Regular.ttf"))
    build("TovanTest", "Bold", True, False, os.path.join(out, "TovanTest-Bold.ttf"))
    build("TovanTest", "Italic", False, True, os.path.join(out, "TovanTest-Italic.ttf"))
    build("TovanTest", "Bold Italic", True, True, os.path.join(out, "TovanTest-BoldItalic.ttf"))
    build("Nameless", "Regular", False, False, os.path.join(out, "Nameless.ttf"), no_family=True)
    # A three-face collection of three families.
    collection = TTCollection()
    collection.fonts = [build("TovanTrio" + str(i), "Regular", False, False) for i in range(3)]
    collection.save(os.path.join(out, "trio.ttc"))
    # The folder tree: a file two folders down, random bytes beside real fonts.
    build("TovanDeep", "Regular", False, False, os.path.join(tree, "one", "two", "deep.ttf"))
    build("TovanTest", "Regular", False, False, os.path.join(tree, "regular.ttf"))
    build("TovanTest", "Bold Italic", True, True, os.path.join(tree, "bolditalic.ttf"))
    random.seed(7)
    with open(os.path.join(tree, "random.ttf"), "wb") as f:
        f.write(bytes(random.randrange(256) for _ in range(4096)))
    # Extensions: only ttf, ttc, otf and dfont, in any case, count.
    for name in ("A.TTF", "b.otf", "c.pfb", "d.Dfont", "ttf"):
        with open(os.path.join(out, "extensions", name), "wb") as f:
            f.write(b"\0")
    # Style names, in listing order: "Book" then "Regular" (the canonical name replaces the other),
    # and "Regular" then "Book" (the first stays).
    build("TovanStylesA", "Book", False, False, os.path.join(out, "styles", "a-book.ttf"))
    build("TovanStylesA", "Regular", False, False, os.path.join(out, "styles", "b-regular.ttf"))
    build("TovanStylesB", "Regular", False, False, os.path.join(out, "styles", "c-regular.ttf"))
    build("TovanStylesB", "Book", False, False, os.path.join(out, "styles", "d-book.ttf"))
    # A symbolic-link cycle: cycle/inner/back points at cycle.
    link = os.path.join(out, "cycle", "inner", "back")
    if not os.path.islink(link):
        os.symlink("..", link)
    build("TovanCycle", "Regular", False, False, os.path.join(out, "cycle", "inner", "cycle.ttf"))


if __name__ == "__main__":
    main()
