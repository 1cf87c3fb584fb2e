#!/usr/bin/env python3
"""The layer check against small fixture trees: it passes on a tree whose includes all point down
or stay in their layer, and fails, naming the file and line, on each way of pointing upward."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

ORDER = ["Runtime/Threads", "Runtime/Memory", "Runtime/Core", "Runtime/Objects", "Platform/Linux", "Modules/*", "Player",
         "Runtime/Testing"]

# A tree that keeps the order: downward and same-layer includes, test folders and the test-support
# library including higher layers, a module using another module and the module list.
CLEAN = {
    "Runtime/Threads/Mutex.h": "#pragma once\n#include <atomic>\n",
    "Runtime/Memory/Allocator.h": '#include "Runtime/Threads/Mutex.h"\n',
    "Runtime/Core/Log.cpp": '#include "Runtime/Core/Log.h"\n#include "Runtime/Memory/Allocator.h"\n',
    "Runtime/Core/Log.h": "#pragma once\n",
    "Runtime/Core/Modules/EngineModules.cpp": '#include "Modules/ModuleList.inc"\n',
    "Runtime/Core/Tests/LogTests.cpp": '#include "Runtime/Objects/Object.h"\n',
    "Runtime/Memory/Fuzz/AllocatorFuzz.cpp": '#include "Modules/Audio/Audio.h"\n',
    "Runtime/Objects/Object.h": '#  include  <Runtime/Core/Log.h>\n',
    "Runtime/Testing/LogCapture.h": '#include "Modules/Audio/Audio.h"\n',
    "Platform/Linux/Window.cpp": '#include "Runtime/Objects/Object.h"\n',
    "Modules/Audio/Audio.h": '#include "Platform/Linux/Window.h"\n#include "Modules/Physics/World.h"\n',
    "Modules/Physics/World.h": "#pragma once\n",
    "Modules/ModuleList.inc": "MODULE(Audio)\n",
    "Player/Main.cpp": '#include "Modules/Audio/Audio.h"\n#include "Player/Settings.h"\n',
    "Player/Settings.h": "#pragma once\n",
    "Runtime/Core/notes.txt": '#include "Modules/Audio/Audio.h"\n',
}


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


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        order = write_tree(root, files)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_layers.main(["--root", root, "--order", order])
        return status, out.getvalue()


class LayerCheck(unittest.TestCase):
    def test_clean_tree_passes(self):
        status, out = run_check(CLEAN)
        self.assertEqual(status, 0, out)

    def test_each_upward_include_fails_naming_file_and_line(self):
        cases = [
            ("Runtime/Memory/Allocator.cpp", '#include "Runtime/Memory/Allocator.h"\n#include "Runtime/Core/Log.h"\n', 2, "Runtime/Core/Log.h"),
            ("Runtime/Threads/Mutex.cpp", '#include <Runtime/Objects/Object.h>\n', 1, "Runtime/Objects/Object.h"),
            ("Runtime/Core/Sub/Folder/Deep.h", '#include "Platform/Linux/Window.h"\n', 1, "Platform/Linux/Window.h"),
            ("Platform/Linux/Input.cpp", '#include "Modules/Audio/Audio.h"\n', 1, "Modules/Audio/Audio.h"),
            ("Modules/Physics/World.cpp", '#include "Player/Settings.h"\n', 1, "Player/Settings.h"),
            ("Runtime/Objects/Object.inl", '#include "Runtime/Testing/LogCapture.h"\n', 1, "Runtime/Testing/LogCapture.h"),
        ]
        for source, text, line, included in cases:
            with self.subTest(source=source):
                status, out = run_check({**CLEAN, source: text})
                self.assertEqual(status, 1, out)
                self.assertIn('%s:%d: #include "%s" points upward' % (source, line, included), out)

    def test_folder_outside_the_order_fails(self):
        status, out = run_check({**CLEAN, "Runtime/Unlisted/Thing.h": "#pragma once\n"})
        self.assertEqual(status, 1, out)
        self.assertIn("Runtime/Unlisted/Thing.h is in a folder that has no place in the layer order", out)

        status, out = run_check({**CLEAN, "Runtime/Core/Uses.cpp": '#include "Runtime/Unlisted/Thing.h"\n'})
        self.assertEqual(status, 1, out)
        self.assertIn('"Runtime/Unlisted/Thing.h" has no place in the layer order', out)

    def test_sub_folder_entry_holds_the_sub_folder_and_its_parent_the_rest(self):
        order = check_layers.Order(["Runtime/Graphics", "Runtime/Graphics/Skinning", "Runtime/Player"])
        cases = [
            ("Runtime/Graphics", 0),
            ("Runtime/Graphics/Mesh", 0),
            ("Runtime/Graphics/Skinning", 1),
            ("Runtime/Graphics/Skinning/Tests", 1),
            ("Runtime/Player/Stages", 2),
            ("Runtime/PlayerExtra", None),
        ]
        for folder, rank in cases:
            with self.subTest(folder=folder):
                self.assertEqual(order.layer_of(folder), rank)

    def test_missing_order_file_is_an_error(self):
        with tempfile.TemporaryDirectory() as root:
            with contextlib.redirect_stderr(io.StringIO()):
                status = check_layers.main(["--root", root, "--order", os.path.join(root, "absent.txt")])
        self.assertEqual(status, 2)


if __name__ == "__main__":
    unittest.main()
