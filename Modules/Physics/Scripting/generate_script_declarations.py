#!/usr/bin/env python3
"""Writes the C# internal-call declarations of the physics script classes from the call table that
also builds the native registration, so the two sides always list the same calls.

    generate_script_declarations.py OUTPUT.cs

CUSTOM rows are declared by hand in Managed/PhysicsModule.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "PhysicsCalls.inc")
CALL = "[MethodImpl(MethodImplOptions.InternalCall)]"


def rows(path):
    """(kind, [arguments]) for every row; arguments split at top-level commas."""
    with open(path, encoding="utf-8") as text:
        for line in text:
            match = re.match(r"^([A-Z_]+)\((.*)\)\s*$", line.strip())
            if not match:
                continue
            parts, depth, current = [], 0, ""
            for ch in match.group(2):
                if ch == "," and depth == 0:
                    parts.append(current.strip())
                    current = ""
                    continue
                depth += ch in "("
                depth -= ch in ")"
                current += ch
            parts.append(current.strip())
            yield match.group(1), parts


def struct_property(static, cstype, name, setter):
    mod = "static " if static else ""
    lines = [f"{CALL} {mod}extern void INTERNAL_get_{name}(out {cstype} value);"]
    body = f"get {{ {cstype} v; INTERNAL_get_{name}(out v); return v; }}"
    if setter:
        lines.append(f"{CALL} {mod}extern void INTERNAL_set_{name}(ref {cstype} value);")
        body += f" set {{ INTERNAL_set_{name}(ref value); }}"
    lines.append(f"public {mod}{cstype} {name} {{ {body} }}")
    return lines


def value_property(static, cstype, name, setter, obsolete=False):
    mod = "static " if static else ""
    accessors = f"{CALL} get;" + (f" {CALL} set;" if setter else "")
    prefix = "[System.Obsolete] " if obsolete else ""
    return [f"{prefix}public {mod}extern {cstype} {name} {{ {accessors} }}"]


def declarations():
    classes = {}
    for kind, args in rows(TABLE):
        cls = args[0]
        out = classes.setdefault(cls, [])
        if kind == "S_VALUE":
            out += value_property(True, args[1], args[2], True)
        elif kind == "S_STRUCT":
            out += struct_property(True, args[1], args[3], True)
        elif kind == "S_OBSOLETE":
            out += value_property(True, args[1], args[2], True, True)
        elif kind == "VALUE":
            out += value_property(False, args[2], args[3], True)
        elif kind == "GET":
            out += value_property(False, args[2], args[3], False)
        elif kind == "STRUCT":
            out += struct_property(False, args[2], args[4], True)
        elif kind == "STRUCT_GET":
            out += struct_property(False, args[2], args[4], False)
        elif kind == "OBSOLETE":
            out += value_property(False, args[2], args[3], True, True)
        elif kind != "CUSTOM":
            raise SystemExit(f"unknown row kind {kind}")
    return classes


def main():
    lines = ["// Generated from Modules/Physics/Scripting/PhysicsCalls.inc; do not edit.",
             "using System.Runtime.CompilerServices;", "", "namespace TovanEngine", "{"]
    for cls, members in declarations().items():
        lines.append(f"    public partial class {cls}" if cls not in ("RaycastHit", "ContactPoint") else f"    public partial struct {cls}")
        lines.append("    {")
        lines += [f"        {member}" for member in members]
        lines.append("    }")
    lines.append("}")
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
