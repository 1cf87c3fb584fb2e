#!/usr/bin/env python3
"""Seeds for the light probe set's fuzz target, written by the independent serialized-file writer.

Usage: light_probe_seeds.py FOLDER

Each seed is one choice byte (bit 0: type-tree road, bit 1: other byte order) followed by the
object bytes of a probe set from the tests' fixture: sound, with longer occlusion arrays, and
with each damage the reader must refuse.
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "Tests"))
import light_probe_fixture as fixture  # noqa: E402
import serialized_file_writer as writer  # noqa: E402


def object_bytes(desc, big_endian):
    desc = writer.expand_light_probes(dict(desc, bigEndian=big_endian))
    return writer.object_bytes(desc, desc["types"][0], desc["objects"][0])


def main(argv):
    folder = argv[1]
    variants = {"sound": (None, 4), "occlusion6": (None, 6), "occlusion2": (None, 2),
                "neighbor99": ("neighbor99", 4), "probe7of5": ("probe7of5", 4), "occlusion-count": ("occlusion6", 4)}
    for name, (damage, entries) in variants.items():
        for big_endian in (False, True):
            data = object_bytes(fixture.description(damage, entries, 1), big_endian)
            for road in (0, 1):
                choice = road | (2 if big_endian else 0)
                seed = "%s%s%s" % (name, "-big" if big_endian else "", "-tree" if road else "")
                with open(os.path.join(folder, seed), "wb") as f:
                    f.write(bytes([choice]) + data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
