#!/usr/bin/env python3
"""Seeds for the AnimationClip reader's fuzz target, written by the independent writer.

Usage: clip_seeds.py FOLDER

Each seed is one choice byte (bit 0: type-tree road, bit 1: other byte order) followed by the
object bytes of the clip that Runtime/Animation/Tests/clip_fixture.py describes.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Tests"))
import clip_fixture  # noqa: E402


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    type_desc = clip_fixture.clip_type(6, 3, 2)
    values = clip_fixture.clip_values(95, 2)
    for big in (False, True):
        data = clip_fixture.writer.object_bytes({"bigEndian": big}, type_desc, {"values": values})
        for road in (0, 1):
            choice = road | (2 if big else 0)
            suffix = ("-big" if big else "") + ("-tree" if road else "")
            with open(os.path.join(folder, "python-clip" + suffix), "wb") as f:
                f.write(bytes([choice]) + data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
