#!/usr/bin/env python3
"""The base map and metallic map of a terrain's layers, computed independently of the engine
from the steps of the base-map build: 16.16 fixed-point nearest sampling of each layer at mip 0,
integer blending two channels at a time, channel sums saturated at 255; the metallic colours'
bytes in 32-bit float arithmetic.

Usage: basemap_reference.py INPUT.json OUTPUT.json
INPUT: {"R": base-map side, "A": alphamap side, "sx": terrain width, "sz": terrain length,
        "requiresMetallic": bool,
        "layers": [{"width": w, "height": h, "texels": [[r, g, b, a], ...] row by row, or null for a
                    missing texture, "tileSize": [x, y], "tileOffset": [x, y],
                    "specularMetallic": [x, y, z, w]}],
        "weights": A × A × layers bytes, texel row, column, layer}
OUTPUT: {"base": R × R × 4 bytes, "metallic": M × M × 4 bytes}, bytes r, g, b, a.
Standard library only.
"""
import json
import math
import struct
import sys


def pack(c):
    return c[0] | (c[1] << 8) | (c[2] << 16) | (c[3] << 24)


def blend(words, weights):
    sums = [0, 0, 0, 0]
    for t, k in zip(words, weights):
        rb = (((t & 0x00FF00FF) * k) >> 8) & 0x00FF00FF
        ga = (((t & 0xFF00FF00) >> 8) * k) & 0xFF00FF00
        sums[0] += rb & 0xFF
        sums[2] += (rb >> 16) & 0xFF
        sums[1] += (ga >> 8) & 0xFF
        sums[3] += ga >> 24
    return [min(s, 255) for s in sums]


def trunc(v):
    return int(math.trunc(v))


def sampler(layer, R, sx, sz):
    if layer["texels"] is None:
        return {"words": [0xFFFFFFFF], "width": 1, "maskU": 0, "maskV": 0, "stepU": 0, "stepV": 0, "offsetU": 0, "v": 0}
    w, h = layer["width"], layer["height"]
    tx = sx / layer["tileSize"][0]
    tz = sz / layer["tileSize"][1]
    ox = tx * (layer["tileOffset"][0] / sx)
    oz = tz * (layer["tileOffset"][1] / sz)
    mask_u = w * 65536 - 1
    mask_v = h * 65536 - 1
    step_v = trunc(tz * h / R * 65536)
    return {"words": [pack(c) for c in layer["texels"]], "width": w, "maskU": mask_u, "maskV": mask_v,
            "stepU": trunc(tx * w / R * 65536), "stepV": step_v, "offsetU": trunc(w * ox * 65536),
            "v": ((step_v // 2) + trunc(oz * h * 65536)) & mask_v}


def f32(v):
    """v rounded to a 32-bit float, as the engine's float arithmetic leaves each step."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


def to_byte(v):
    # In 32-bit floats: clamp, times 255, plus one half, truncated.
    return trunc(f32(f32(min(max(f32(v), 0.0), 1.0) * 255.0) + 0.5))


def main():
    case = json.load(open(sys.argv[1]))
    R, A = case["R"], case["A"]
    layers = case["layers"]
    L = len(layers)
    weights = case["weights"]
    samplers = [sampler(layer, R, case["sx"], case["sz"]) for layer in layers]
    base = []
    step = (A * 65536) // R
    for y in range(R):
        ay = (y * step) >> 16
        for s in samplers:
            s["u"] = ((s["stepU"] // 2) + s["offsetU"]) & s["maskU"]
            s["row"] = (s["v"] >> 16) * s["width"]
        for x in range(R):
            ax = (x * step) >> 16
            k = weights[(ay * A + ax) * L:(ay * A + ax) * L + L]
            words = []
            for s in samplers:
                words.append(s["words"][(s["u"] >> 16) + s["row"]])
                s["u"] = (s["u"] + s["stepU"]) & s["maskU"]
            base.extend(blend(words, k))
        for s in samplers:
            s["v"] = (s["v"] + s["stepV"]) & s["maskV"]
    M = min(R // 4, A)
    colours = []
    for layer in layers:
        v = layer["specularMetallic"]
        rgb = [v[3]] * 3 if case["requiresMetallic"] else v[:3]
        colours.append(pack([to_byte(c) for c in rgb] + [255]))
    metallic = []
    step2 = (A * 65536) // M
    for y in range(M):
        for x in range(M):
            i = (((y * step2) >> 16) * A + ((x * step2) >> 16)) * L
            metallic.extend(blend(colours, weights[i:i + L]))
    json.dump({"base": base, "metallic": metallic}, open(sys.argv[2], "w"))


if __name__ == "__main__":
    main()
