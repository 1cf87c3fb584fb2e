#!/usr/bin/env python3
"""Seeds for the Avatar reader's fuzz target, written by the independent writer.

Usage: avatar_seeds.py FOLDER

Each seed is one choice byte (bit 0: type-tree road, bit 1: other byte order) followed by the
object bytes of the avatar that Modules/Animation/Animator/Tests/avatar_fixture.py describes.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Animator", "Tests"))
import avatar_fixture  # noqa: E402


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    type_desc = avatar_fixture.avatar_type()
    for duplicate in (False, True):
        values = avatar_fixture.avatar_values(avatar_fixture.layout(duplicate_key=duplicate))
        for big in (False, True):
            data = avatar_fixture.writer.object_bytes({"bigEndian": big}, type_desc, {"values": values})
            for road in (0, 1):
                choice = road | (2 if big else 0)
                suffix = ("-dup" if duplicate else "") + ("-big" if big else "") + ("-tree" if road else "")
                with open(os.path.join(folder, "python-avatar" + suffix), "wb") as f:
                    f.write(bytes([choice]) + data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
