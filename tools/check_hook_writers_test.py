#!/usr/bin/env python3
"""The up-call check against small fixture trees: writers from higher libraries pass; a slot filled
from its table's own library or from below is named with its file and line; the known-writers list
passes exactly its entries and fails on one that no longer matches."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_hook_writers  # noqa: E402

ORDER = ["Runtime/Memory", "Runtime/Core", "Runtime/Objects", "Modules/*", "Player", "Runtime/Testing"]

TABLES = {
    "Runtime/Core/FooHooks.h": "#pragma once\nstruct FooHooks { void (*bar)(); void (*baz)(); };\nFooHooks& GetFooHooks();\n",
    "Runtime/Core/FooHooks.cpp": (
        '#include "Runtime/Core/FooHooks.h"\n'
        "FooHooks s_Foo;\n"
        "const HookSlotName kSlots[] = {HOOK_SLOT(FooHooks, bar), HOOK_SLOT_MAY_STAY_EMPTY(FooHooks, baz)};\n"
        'RegisterHookTable s_Table("FooHooks", s_Foo, kSlots);\n'
        "FooHooks& GetFooHooks() { return s_Foo; }\n"
        "// A setter next to the table names no writer of its own.\n"
        "void SetBar(void (*bar)()) { InstallOrClearHook(s_Foo.bar, bar); }\n"),
    "Modules/Audio/AudioHooks.cpp": (
        "struct AudioHooks { void (*play)(); };\n"
        "AudioHooks& GetAudioHooks();\n"
        "const HookSlotName kAudioSlots[] = {HOOK_SLOT(AudioHooks, play)};\n"),
}

# Writers above the tables: another library, by getter and by reference; another module of the
# same layer; a test.
CLEAN = dict(TABLES, **{
    "Runtime/Objects/ObjectsWiring.cpp": (
        "void InstallObjectsWiring()\n{\n    InstallHook(GetFooHooks().bar, &Bar);\n"
        "    FooHooks& foo = GetFooHooks();\n    InstallHook(foo.baz, &Baz);\n}\n"),
    "Modules/Physics/PhysicsWiring.cpp": "void Install() { InstallHook(GetAudioHooks().play, &Play); }\n",
    "Runtime/Core/Tests/FooTests.cpp": "void Fake() { InstallHook(GetFooHooks().bar, &Fake); }\n",
})


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    order = os.path.join(root, "LayerOrder.txt")
    with open(order, "w", encoding="utf-8") as f:
        f.write("\n".join(ORDER) + "\n")
    return order


def run(files, known=None):
    with tempfile.TemporaryDirectory() as root:
        order = write_tree(root, files)
        argv = ["--root", root, "--order", order]
        if known is not None:
            path = os.path.join(root, "known.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write(known)
            argv += ["--known", path]
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check_hook_writers.main(argv)
        return code, out.getvalue()


class HookWritersCheck(unittest.TestCase):
    def test_writers_above_the_table_pass(self):
        code, out = run(CLEAN)
        self.assertEqual(code, 0, out)

    def test_writers_a_call_would_serve_are_named(self):
        cases = [
            ("Runtime/Core/CoreWiring.cpp", "void Install()\n{\n    InstallHook(GetFooHooks().bar, &Bar);\n}\n",
             "Runtime/Core/CoreWiring.cpp:3: hook slot FooHooks.bar is filled from the table's own library (Runtime/Core)"),
            ("Runtime/Core/Sub/Part.cpp", "FooHooks& hooks = GetFooHooks();\nvoid I() { InstallHook(hooks.baz, &Baz); }\n",
             "Runtime/Core/Sub/Part.cpp:2: hook slot FooHooks.baz is filled from the table's own library (Runtime/Core)"),
            ("Runtime/Memory/Low.cpp", "void I() { InstallHooks(GetFooHooks(), values); }\n",
             "Runtime/Memory/Low.cpp:1: hook slot FooHooks.* is filled from Runtime/Memory, below the table's library (Runtime/Core)"),
            ("Modules/Audio/AudioWiring.cpp", "void I() { InstallHook(GetAudioHooks().play, &Play); }\n",
             "Modules/Audio/AudioWiring.cpp:1: hook slot AudioHooks.play is filled from the table's own library (Modules/Audio)"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                code, out = run(dict(CLEAN, **{path: text}))
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_the_known_list_passes_its_entries_and_fails_on_stale_ones(self):
        planted = dict(CLEAN, **{"Runtime/Core/CoreWiring.cpp": "void I() { InstallHook(GetFooHooks().bar, &Bar); }\n"})
        code, out = run(planted, "# not converted yet\nFooHooks.bar Runtime/Core/CoreWiring.cpp\n")
        self.assertEqual(code, 0, out)
        code, out = run(CLEAN, "FooHooks.bar Runtime/Core/CoreWiring.cpp\n")
        self.assertEqual(code, 1, out)
        self.assertIn("Runtime/Core/CoreWiring.cpp no longer fills FooHooks.bar", out)


if __name__ == "__main__":
    unittest.main()
