#!/usr/bin/env python3
"""Syntax-checks every shader source of a folder with glslangValidator, as the packer compiles it:
each stage of each source under "#version 150" and "#version 300 es", and to SPIR-V under
"#version 450" with the Vulkan rules, with and without the keywords its description lists.

The compiler spends most of a run building its tables of built-in names, once per process: about
60 ms for the GL versions and 175 ms for the Vulkan one, against a millisecond or two for one of our
stages. So the GL stages are compiled by one process for many files (each file is a compilation of
its own there), and each Vulkan variant's two stages by one process (the compiler links the files of
a SPIR-V run into one program, which also checks that the stages agree on what they pass). Only when
a batch fails are its files compiled one by one, to say which case failed and why."""
import glob
import json
import os
import subprocess
import sys
import tempfile

# A version line and the compiler's options for it.
SPIRV_OPTIONS = ["-V", "-R", "--aml", "--amb", "-o", os.devnull]
VERSIONS = [("#version 150", []), ("#version 300 es", []), ("#version 450", SPIRV_OPTIONS)]
STAGES = [("VERTEX", "vert"), ("FRAGMENT", "frag")]
# Files per GL compiler process: keeps the command line short whatever the number of sources.
GL_BATCH = 200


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


class Case:
    """One stage of one source under one version and keyword set, written to its own file."""

    def __init__(self, name, version, define, keywords, path):
        self.name = name
        self.version = version
        self.define = define
        self.keywords = keywords
        self.path = path

    def label(self):
        return "%s (%s, %s, keywords %s)" % (self.name, self.version, self.define, self.keywords)


def compile_files(validator, options, paths):
    result = subprocess.run([validator] + options + paths, capture_output=True, text=True)
    return result.returncode == 0, result.stdout + result.stderr


def report_each(validator, options, cases):
    """Compiles each case alone and prints those that fail; returns how many failed."""
    failures = 0
    for case in cases:
        ok, output = compile_files(validator, options, [case.path])
        if not ok:
            failures += 1
            print("%s:\n%s" % (case.label(), output))
    return failures


def main():
    folder = sys.argv[1]
    validator = sys.argv[2] if len(sys.argv) > 2 else "glslangValidator"
    sources = sorted(glob.glob(os.path.join(folder, "*.glsl")))
    if not sources:
        print("no shader sources in " + folder)
        return 1
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        gl_cases = []
        vulkan_pairs = []
        file_count = 0
        for path in sources:
            with open(path) as f:
                text = f.read()
            name = os.path.basename(path)
            for keywords in keyword_sets(folder, name):
                for version, options in VERSIONS:
                    stages = []
                    for define, suffix in STAGES:
                        lines = [version, "#define " + define] + ["#define " + k for k in keywords]
                        # The compiler takes the stage from the extension and names each file of
                        # a batch in its messages.
                        stage_file = os.path.join(scratch, "%d.%s" % (file_count, suffix))
                        file_count += 1
                        with open(stage_file, "w") as out:
                            out.write("\n".join(lines) + "\n" + text)
                        stages.append(Case(name, version, define, keywords, stage_file))
                    if options:
                        vulkan_pairs.append(stages)
                    else:
                        gl_cases.extend(stages)

        for start in range(0, len(gl_cases), GL_BATCH):
            batch = gl_cases[start:start + GL_BATCH]
            ok, output = compile_files(validator, [], [case.path for case in batch])
            if ok:
                continue
            failed = report_each(validator, [], batch)
            if failed == 0:
                # Every file compiles alone, so the batch failed for another reason: say what.
                failed = 1
                print("a batch of %d GL stages from %s on (compiled alone, each passes):\n%s" % (len(batch), batch[0].label(), output))
            failures += failed

        for pair in vulkan_pairs:
            ok, output = compile_files(validator, SPIRV_OPTIONS, [case.path for case in pair])
            if ok:
                continue
            failed = report_each(validator, SPIRV_OPTIONS, pair)
            if failed == 0:
                # Each stage compiles alone: what fails is the two stages together.
                failed = 1
                first = pair[0]
                print("%s (%s, VERTEX with FRAGMENT, keywords %s):\n%s" % (first.name, first.version, first.keywords, output))
            failures += failed
    print("%d shader sources checked, %d failures" % (len(sources), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
