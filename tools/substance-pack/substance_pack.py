#!/usr/bin/env python3
"""Compiles a procedural texture package description (JSON) into the kit's package format.

The description:
  {"graphs": [{"name": "Checker",
               "inputs": [{"uid": 1, "identifier": "$outputsize", "type": "int2", "default": [8, 8]}, ...],
               "outputs": [{"uid": 100, "identifier": "baseColor", "mipmaps": 0,
                            "nodes": [{"op": "checker", "params": [{"input": 3}, {"input": 4}, [1, 1, 1, 1]]}]}]}]}
Node fields: "op" (solid, gradient, checker, value_noise, blend, levels, channel_select,
height_to_normal, image_input), "a" and "b" (indices of earlier nodes), "channel" (0-3), and up to
three "params", each a number, a list of up to four numbers or {"input": uid}. The last node of an
output is its image.

Usage: substance_pack.py description.json output.tsbp
       substance_pack.py --seeds FOLDER   (the test packages, for the kit's fuzz target)
"""
import os
import json
import struct
import sys

INPUT_TYPES = {"float": 0, "float1": 0, "float2": 1, "float3": 2, "float4": 3, "int": 4, "int1": 4,
               "image": 5, "string": 6, "int2": 8, "int3": 9, "int4": 10}
OPS = {"solid": 0, "gradient": 1, "checker": 2, "value_noise": 3, "blend": 4, "levels": 5,
       "channel_select": 6, "height_to_normal": 7, "image_input": 8}
PACKAGE_MAGIC = 0x50425354
VERSION = 1


def text(value):
    data = value.encode("utf-8")
    return struct.pack("<I", len(data)) + data + b"\0"


def four(values):
    if isinstance(values, (int, float)):
        values = [values]
    values = list(values) + [0.0] * (4 - len(values))
    return struct.pack("<4f", *values[:4])


def param(value):
    if isinstance(value, dict):
        return struct.pack("<I", value["input"]) + four(value.get("value", []))
    return struct.pack("<I", 0) + four(value)


def node(description, index):
    op = OPS[description["op"]]
    a, b = description.get("a", 0), description.get("b", 0)
    if op in (4, 5, 6, 7) and a >= index or op == 4 and b >= index:
        raise ValueError("node %d reads a node that is not before it" % index)
    params = list(description.get("params", []))
    if len(params) > 3:
        raise ValueError("node %d has more than three parameters" % index)
    params += [0.0] * (3 - len(params))
    return struct.pack("<4B", op, a, b, description.get("channel", 0)) + b"".join(param(p) for p in params)


def output(description):
    data = struct.pack("<I", description["uid"]) + text(description["identifier"])
    data += struct.pack("<III", 0, description.get("mipmaps", 0), 0)
    nodes = description["nodes"]
    if not 1 <= len(nodes) <= 64:
        raise ValueError("an output holds 1 to 64 nodes")
    return data + struct.pack("<I", len(nodes)) + b"".join(node(n, i) for i, n in enumerate(nodes))


def graph_input(description):
    default = description.get("default", [])
    return (struct.pack("<II", description["uid"], INPUT_TYPES[description["type"]])
            + text(description["identifier"]) + four(default))


def graph(description):
    data = text(description["name"])
    data += struct.pack("<I", len(description["inputs"])) + b"".join(graph_input(i) for i in description["inputs"])
    data += struct.pack("<I", len(description["outputs"])) + b"".join(output(o) for o in description["outputs"])
    return data


def compile_package(description):
    graphs = description["graphs"]
    return struct.pack("<III", PACKAGE_MAGIC, VERSION, len(graphs)) + b"".join(graph(g) for g in graphs)


def write_seeds(folder):
    tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Modules", "Substance", "Kit", "Tests")
    os.makedirs(folder, exist_ok=True)
    for name in ("Checker", "Tiles"):
        with open(os.path.join(tests, name + ".json"), encoding="utf-8") as source:
            package = compile_package(json.load(source))
        with open(os.path.join(folder, name.lower()), "wb") as target:
            target.write(package)
        with open(os.path.join(folder, name.lower() + "-truncated"), "wb") as target:
            target.write(package[:len(package) // 2])
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--seeds":
        return write_seeds(argv[2])
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as source:
        package = compile_package(json.load(source))
    with open(argv[2], "wb") as target:
        target.write(package)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
