#!/usr/bin/env python3
"""Compares two frames a player run saved ("width height\\n" then RGB rows) channel by channel.

  compare_frames.py A B TOLERANCE

Exits 0 when both have the same size and no channel of any pixel differs by more than TOLERANCE,
1 otherwise (naming the first pixel that differs and how many do), 2 when a file is missing or
malformed. The runs that write the frames overwrite them each time, and the test that compares
them runs only after both have passed.
"""
import sys


def read_frame(path):
    with open(path, "rb") as f:
        data = f.read()
    newline = data.find(b"\n")
    if newline < 0:
        raise ValueError(f"{path}: no header line")
    width, height = (int(v) for v in data[:newline].split())
    pixels = data[newline + 1:]
    if width <= 0 or height <= 0 or len(pixels) != width * height * 3:
        raise ValueError(f"{path}: {len(pixels)} bytes for {width} x {height}")
    return width, height, pixels


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    a_path, b_path, tolerance = sys.argv[1], sys.argv[2], int(sys.argv[3])
    try:
        aw, ah, a = read_frame(a_path)
        bw, bh, b = read_frame(b_path)
    except (OSError, ValueError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 2
    if (aw, ah) != (bw, bh):
        print(f"the frames differ in size: {aw} x {ah} against {bw} x {bh}")
        return 1
    differing = [i for i in range(len(a)) if abs(a[i] - b[i]) > tolerance]
    if differing:
        pixel = differing[0] // 3
        x, y = pixel % aw, pixel // aw
        print(f"{len(differing)} channels differ by more than {tolerance}; the first at ({x}, {y}): "
              f"{tuple(a[pixel * 3:pixel * 3 + 3])} against {tuple(b[pixel * 3:pixel * 3 + 3])}")
        return 1
    print(f"the {aw} x {ah} frames are the same within {tolerance}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
