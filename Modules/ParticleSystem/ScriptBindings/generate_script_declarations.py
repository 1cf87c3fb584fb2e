#!/usr/bin/env python3
"""Writes the C# internal-call declarations of the particle script classes from the same call
tables that build the native registration, so the two can never list different calls.

    generate_script_declarations.py OUTPUT.cs

Rows written by hand on the native side (MODULE_CALL, PS_CALL) are declared by hand in C# too.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TYPES = {"bool": "bool", "float": "float", "int32_t": "int", "uint32_t": "uint",
         "ColorRGBAf": "Color", "Vector3f": "Vector3", "Vector2f": "Vector2"}

# Module structs written whole from their tables: (struct, table, ParticleSystem property). The
# main, emission and shape modules keep their hand-written properties.
GENERATED_MODULES = [
    ("CustomDataModule", "customData"), ("TriggerModule", "trigger"), ("SubEmittersModule", "subEmitters"),
    ("LightsModule", "lights"), ("TrailModule", "trails"), ("NoiseModule", "noise"), ("CollisionModule", "collision"),
    ("TextureSheetAnimationModule", "textureSheetAnimation"), ("LimitVelocityOverLifetimeModule", "limitVelocityOverLifetime"),
    ("SizeBySpeedModule", "sizeBySpeed"), ("RotationBySpeedModule", "rotationBySpeed"), ("ForceOverLifetimeModule", "forceOverLifetime"),
    ("VelocityOverLifetimeModule", "velocityOverLifetime"), ("SizeOverLifetimeModule", "sizeOverLifetime"),
    ("RotationOverLifetimeModule", "rotationOverLifetime"), ("InheritVelocityModule", "inheritVelocity"),
    ("ColorBySpeedModule", "colorBySpeed"), ("ColorOverLifetimeModule", "colorOverLifetime"), ("ExternalForcesModule", "externalForces"),
]
EXTERN = "[MethodImpl(MethodImplOptions.InternalCall)] "


def rows(path):
    """(kind, [arguments]) for every row of a table; arguments split at top-level commas."""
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


def module_declarations(table):
    out = []
    owner = "ParticleSystem system"
    for kind, args in rows(os.path.join(HERE, table)):
        if kind == "MODULE_VALUE":
            cs, name = TYPES[args[0]], args[1]
            out += [f"extern static void Set{name}({owner}, {cs} value);", f"extern static {cs} Get{name}({owner});"]
        elif kind == "MODULE_CURVE":
            name = args[0]
            out += [f"extern static void Set{name}({owner}, ref MinMaxCurve curve);",
                    f"extern static void Get{name}({owner}, ref MinMaxCurve curve);",
                    f"extern static void Set{name}Multiplier({owner}, float value);",
                    f"extern static float Get{name}Multiplier({owner});"]
        elif kind == "MODULE_GRADIENT":
            name = args[0]
            out += [f"extern static void Set{name}({owner}, ref MinMaxGradient gradient);",
                    f"extern static void Get{name}({owner}, ref MinMaxGradient gradient);"]
        elif kind == "MODULE_VECTOR":
            name = args[0]
            out += [f"extern static void INTERNAL_CALL_Set{name}({owner}, ref Vector3 value);",
                    f"extern static void INTERNAL_CALL_Get{name}({owner}, out Vector3 value);"]
        elif kind == "MODULE_OBJECT":
            cs, name = args[0], args[1]
            out += [f"extern static void Set{name}({owner}, {cs} value);", f"extern static {cs} Get{name}({owner});"]
        elif kind == "MODULE_CURVE_ONLY":
            name = args[0]
            out += [f"extern static void Set{name}({owner}, ref MinMaxCurve curve);",
                    f"extern static void Get{name}({owner}, ref MinMaxCurve curve);"]
        elif kind == "MODULE_RANGE":
            out += [f"extern static void INTERNAL_CALL_SetRange({owner}, ref Vector2 value);",
                    f"extern static void INTERNAL_CALL_GetRange({owner}, out Vector2 value);"]
    return out


# Properties whose script name is not the call's name with a lower-case first letter.
PROPERTY_NAMES = {"LightPrefab": "light"}


def lower_first(name):
    return PROPERTY_NAMES.get(name, name[0].lower() + name[1:])


def module_properties(table):
    """The public properties of a generated module struct over its table's calls."""
    out = []
    self = "m_ParticleSystem"
    for kind, args in rows(os.path.join(HERE, table)):
        if kind == "MODULE_VALUE":
            cs, name = TYPES[args[0]], args[1]
            out.append(f"public {cs} {lower_first(name)} {{ get {{ return Get{name}({self}); }} set {{ Set{name}({self}, value); }} }}")
        elif kind == "MODULE_OBJECT":
            cs, name = args[0], args[1]
            out.append(f"public {cs} {lower_first(name)} {{ get {{ return Get{name}({self}); }} set {{ Set{name}({self}, value); }} }}")
        elif kind in ("MODULE_CURVE", "MODULE_CURVE_ONLY"):
            name = args[0]
            out.append(f"public MinMaxCurve {lower_first(name)} {{ get {{ MinMaxCurve c = new MinMaxCurve(); Get{name}({self}, ref c); return c; }} "
                       f"set {{ Set{name}({self}, ref value); }} }}")
            if kind == "MODULE_CURVE":
                out.append(f"public float {lower_first(name)}Multiplier {{ get {{ return Get{name}Multiplier({self}); }} "
                           f"set {{ Set{name}Multiplier({self}, value); }} }}")
        elif kind == "MODULE_GRADIENT":
            name = args[0]
            out.append(f"public MinMaxGradient {lower_first(name)} {{ get {{ MinMaxGradient g = new MinMaxGradient(); Get{name}({self}, ref g); return g; }} "
                       f"set {{ Set{name}({self}, ref value); }} }}")
        elif kind == "MODULE_VECTOR":
            name = args[0]
            out.append(f"public Vector3 {lower_first(name)} {{ get {{ Vector3 v; INTERNAL_CALL_Get{name}({self}, out v); return v; }} "
                       f"set {{ INTERNAL_CALL_Set{name}({self}, ref value); }} }}")
        elif kind == "MODULE_RANGE":
            out.append(f"public Vector2 range {{ get {{ Vector2 v; INTERNAL_CALL_GetRange({self}, out v); return v; }} "
                       f"set {{ INTERNAL_CALL_SetRange({self}, ref value); }} }}")
    return out


def renderer_declarations():
    out = []
    for kind, args in rows(os.path.join(HERE, "ParticleSystemRendererCalls.inc")):
        if kind == "PSR_PROPERTY":
            cs, name = TYPES[args[0]], args[1]
            out.append(f"public extern {cs} {name} {{ {EXTERN}get; {EXTERN}set; }}")
        elif kind == "PSR_BY_REFERENCE":
            cs, name = TYPES[args[0]], args[1]
            out += [f"{EXTERN}extern void INTERNAL_get_{name}(out {cs} value);",
                    f"{EXTERN}extern void INTERNAL_set_{name}(ref {cs} value);",
                    f"public {cs} {name} {{ get {{ {cs} v; INTERNAL_get_{name}(out v); return v; }} "
                    f"set {{ INTERNAL_set_{name}(ref value); }} }}"]
    return out


def system_declarations():
    out = []
    for kind, args in rows(os.path.join(HERE, "ParticleSystemCalls.inc")):
        if kind in ("PS_PROPERTY", "PS_GETTER"):
            cs, name = TYPES[args[0]], args[1]
            setter = f" {EXTERN}set;" if kind == "PS_PROPERTY" else ""
            out.append(f"public extern {cs} {name} {{ {EXTERN}get;{setter} }}")
        elif kind == "PS_BY_REFERENCE":
            cs, name = TYPES[args[0]], args[1]
            out += [f"{EXTERN}extern void INTERNAL_get_{name}(out {cs} value);",
                    f"{EXTERN}extern void INTERNAL_set_{name}(ref {cs} value);",
                    f"public {cs} {name} {{ get {{ {cs} v; INTERNAL_get_{name}(out v); return v; }} "
                    f"set {{ INTERNAL_set_{name}(ref value); }} }}"]
    return out


def main():
    lines = ["// Generated from the particle call tables; do not edit.",
             "using System.Runtime.CompilerServices;", "", "namespace TovanEngine", "{",
             "    public sealed partial class ParticleSystem", "    {"]
    lines += ["        " + d for d in system_declarations()]
    for struct, table in (("MainModule", "MainModuleCalls.inc"), ("EmissionModule", "EmissionModuleCalls.inc"),
                          ("ShapeModule", "ShapeModuleCalls.inc")):
        lines += ["", f"        public partial struct {struct}", "        {"]
        lines += ["            " + EXTERN + d for d in module_declarations(table)]
        lines.append("        }")
    for struct, accessor in GENERATED_MODULES:
        table = struct + "Calls.inc"
        lines += ["", f"        public {struct} {accessor} {{ get {{ return new {struct}(this); }} }}", "",
                  f"        public partial struct {struct}", "        {",
                  "            internal ParticleSystem m_ParticleSystem;",
                  f"            internal {struct}(ParticleSystem particleSystem) {{ m_ParticleSystem = particleSystem; }}"]
        lines += ["            " + d for d in module_properties(table)]
        lines += ["            " + EXTERN + d for d in module_declarations(table)]
        lines.append("        }")
    lines += ["    }", "", "    public sealed partial class ParticleSystemRenderer", "    {"]
    lines += ["        " + d for d in renderer_declarations()]
    lines += ["    }", "}", ""]
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
