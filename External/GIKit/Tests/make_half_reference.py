#!/usr/bin/env python3
"""Writes float32 -> float16 reference pairs made with numpy for the kit's half converter.

Output: little-endian records of (uint32 float bits, uint16 half bits, uint16 0). Random values
cover the normal, subnormal and overflow ranges of half precision; exact ties between two halves
are left out, because the kit rounds them up where numpy rounds them to even (the C++ test
checks ties on its own). NaN is left to the C++ test as well: the kit turns it into infinity.
"""
import struct
import sys

import numpy as np


def is_tie(value):
    half = np.float16(value)
    below = np.nextafter(half, np.float16(-np.inf), dtype=np.float16)
    above = np.nextafter(half, np.float16(np.inf), dtype=np.float16)
    for neighbour in (below, above):
        if np.isfinite(neighbour) and np.isfinite(half):
            midpoint = (np.float64(half) + np.float64(neighbour)) / 2.0
            if np.float64(value) == midpoint:
                return True
    return False


def main():
    out = sys.argv[1]
    rng = np.random.default_rng(20261230)
    values = []
    edges = [0.0, -0.0, 1.0, -1.0, 65504.0, -65504.0, 65519.0, 65520.0, -65520.0, 1e6, np.inf, -np.inf,
             6.103515625e-05, 5.960464477539063e-08, 1e-7, 3e-8, 1e-9, -1e-9, 0.5, 1.0 / 3.0]
    values.extend(np.float32(v) for v in edges)
    exponents = rng.integers(-30, 18, size=10000)
    mantissas = rng.random(10000) + 1.0
    signs = np.where(rng.random(10000) < 0.5, -1.0, 1.0)
    values.extend(np.float32(s * m * 2.0 ** int(e)) for s, m, e in zip(signs, mantissas, exponents))
    with np.errstate(over="ignore"):
        records = bytearray()
        for value in values:
            value = np.float32(value)
            if is_tie(value):
                continue
            half = np.float16(value)
            records += struct.pack("<IHH", int(value.view(np.uint32)), int(half.view(np.uint16)), 0)
    with open(out, "wb") as handle:
        handle.write(records)


if __name__ == "__main__":
    main()
