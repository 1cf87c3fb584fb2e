#!/usr/bin/env python3
"""Syntax-checks every shader source of a folder with glslangValidator, as the packer compiles it:
each stage of each source under "#version 150" and "#version 300 es", and to SPIR-V under
"#version 450" with the Vulkan rules, with and without the keywords its description lists."""
import glob
import json
import os
import subprocess
import sys
import tempfile

# A version line and the compiler's options for it.
VERSIONS = [("#version 150", []), ("#version 300 es", []), ("#version 450", ["-V", "-R", "--aml", "--amb", "-o", os.devnull])]
STAGES = [("VERTEX", "vert"), ("FRAGMENT", "frag")]


def keyword_sets(folder, source):
    sets = [[]]
    for description in glob.glob(os.path.join(folder, "*.json")):
        with open(description) as f:
            shader = json.load(f)
        for sub in shader.get("subShaders", []):
            for p in sub.get("passes", []):
                if p.get("program") == source:
                    defines = p.get("defines", [])
                    for v in p.get("variants", [[]]):
                        combined = v + defines
                        if combined not in sets:
                            sets.append(combined)
    return sets


def main():
    folder = sys.argv[1]
    validator = sys.argv[2] if len(sys.argv) > 2 else "glslangValidator"
    sources = sorted(glob.glob(os.path.join(folder, "*.glsl")))
    if not sources:
        print("no shader sources in " + folder)
        return 1
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for path in sources:
            with open(path) as f:
                text = f.read()
            name = os.path.basename(path)
            for keywords in keyword_sets(folder, name):
                for version, options in VERSIONS:
                    for define, suffix in STAGES:
                        lines = [version, "#define " + define] + ["#define " + k for k in keywords]
                        stage_file = os.path.join(scratch, "shader." + suffix)
                        with open(stage_file, "w") as out:
                            out.write("\n".join(lines) + "\n" + text)
                        result = subprocess.run([validator] + options + [stage_file], capture_output=True, text=True)
                        if result.returncode != 0:
                            failures += 1
                            print("%s (%s, %s, keywords %s):\n%s" % (name, version, define, keywords, result.stdout + result.stderr))
    print("%d shader sources checked, %d failures" % (len(sources), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
