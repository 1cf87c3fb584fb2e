#!/usr/bin/env python3
"""Writes the C# internal-call declarations of the 2D physics script classes from the call table
that also builds the native registration, so the two sides always list the same calls.

    generate_script_declarations.py OUTPUT.cs

CUSTOM rows carry their C# declaration; OBJECT rows become properties whose natives are written by
hand; the other rows are plain accessors.
"""
import os
import re
import runpy
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "Physics2DCalls.inc")


def load_property_writers():
    """The 3D physics generator writes C# accessors the same way; its writers serve both tables."""
    path = os.path.join(HERE, "..", "..", "Physics", "Scripting", "generate_script_declarations.py")
    return runpy.run_path(path)


_WRITERS = load_property_writers()
CALL = _WRITERS["CALL"]
struct_property = _WRITERS["struct_property"]
value_property = _WRITERS["value_property"]
STRUCTS = ("RaycastHit2D", "ContactPoint2D", "ContactFilter2D", "ColliderDistance2D")


def split_arguments(text):
    parts, depth, current, quoted = [], 0, "", False
    for ch in text:
        if ch == '"':
            quoted = not quoted
        if ch == "," and depth == 0 and not quoted:
            parts.append(current.strip())
            current = ""
            continue
        if not quoted:
            depth += ch in "("
            depth -= ch in ")"
        current += ch
    parts.append(current.strip())
    return parts


def rows(path):
    """(kind, [arguments]) for every row of the table."""
    with open(path, encoding="utf-8") as text:
        for line in text:
            match = re.match(r"^([A-Z_]+)\((.*)\)\s*$", line.strip())
            if match:
                yield match.group(1), split_arguments(match.group(2))


def declarations():
    classes = {}
    for kind, args in rows(TABLE):
        out = classes.setdefault(args[0], [])
        if kind == "S_VALUE":
            out += value_property(True, args[2], args[3], True)
        elif kind == "S_STRUCT":
            out += struct_property(True, args[1], args[3], True)
        elif kind == "VALUE":
            out += value_property(False, args[3], args[4], True)
        elif kind == "GET":
            out += value_property(False, args[3], args[4], False)
        elif kind == "STRUCT":
            out += struct_property(False, args[2], args[4], True)
        elif kind == "STRUCT_GET":
            out += struct_property(False, args[2], args[4], False)
        elif kind == "OBJECT":
            out += value_property(False, args[1], args[2], True)
        elif kind == "OBJECT_GET":
            out += value_property(False, args[1], args[2], False)
        elif kind == "CUSTOM":
            declaration = args[2].strip('"')
            out.append(f"{CALL} {declaration}")
        else:
            raise SystemExit(f"unknown row kind {kind}")
    return classes


def main():
    lines = ["// Generated from Modules/Physics2D/Scripting/Physics2DCalls.inc; do not edit.",
             "using System.Runtime.CompilerServices;", "", "namespace TovanEngine", "{"]
    for cls, members in declarations().items():
        kind = "struct" if cls in STRUCTS else "class"
        lines.append(f"    public partial {kind} {cls}")
        lines.append("    {")
        lines += [f"        {member}" for member in members]
        lines.append("    }")
    lines.append("}")
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
