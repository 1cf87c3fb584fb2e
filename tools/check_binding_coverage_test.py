#!/usr/bin/env python3
"""The binding coverage gate's comparison on small fixtures: each way a declaration and the
recorded registrations can disagree is named exactly, and list entries that stopped applying fail."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_binding_coverage as gate  # noqa: E402

DECLARED = {"TovanEngine.Debug::get_isDebugBuild", "TovanEngine.Time::get_deltaTime", "TovanEngine.AndroidJNI::AttachCurrentThread"}
RECORDED = ["TovanEngine.Debug::get_isDebugBuild", "TovanEngine.Time::get_deltaTime", "TovanEngine.Camera::get_current"]
LISTS = {"never registered": {"TovanEngine.AndroidJNI::*"}, "pending declaration": {"TovanEngine.Camera::get_current"}}


class Comparison(unittest.TestCase):
    def test_agreeing_sides_with_their_listed_exceptions_pass(self):
        self.assertEqual(gate.check(DECLARED, RECORDED, LISTS), [])

    def test_each_disagreement_is_named(self):
        cases = [
            ("a declaration without a native", DECLARED | {"TovanEngine.Object::Bogus"}, RECORDED, LISTS,
             ["declared without a registered native: TovanEngine.Object::Bogus"]),
            ("a registration without a declaration", DECLARED, RECORDED + ["TovanEngine.Time::get_bogus"], LISTS,
             ["registered without a declaration: TovanEngine.Time::get_bogus"]),
            ("a name bound to two functions", DECLARED, RECORDED + ["rebound TovanEngine.Time::get_deltaTime"], LISTS,
             ["bound to two different functions: TovanEngine.Time::get_deltaTime"]),
            ("a pending name that became declared", DECLARED | {"TovanEngine.Camera::get_current"}, RECORDED, LISTS,
             ["listed as pending, but now declared (remove it from the list): TovanEngine.Camera::get_current"]),
            ("a never-registered block that is registered", DECLARED, RECORDED + ["TovanEngine.AndroidJNI::AttachCurrentThread"],
             LISTS, ["listed as never registered, but registered: TovanEngine.AndroidJNI::*"]),
        ]
        for what, declared, recorded, lists, expected in cases:
            with self.subTest(what):
                self.assertEqual(gate.check(declared, recorded, lists), expected)


class ListsFile(unittest.TestCase):
    def test_the_projects_lists_read(self):
        lists = gate.read_lists(gate.LISTS)
        self.assertIn("TovanEngine.CSSLayout.Native::*", lists["never registered"])

    def test_an_entry_outside_a_known_section_is_refused(self):
        for text in ("TovanEngine.Time::get_time\n", "[other]\nTovanEngine.Time::get_time\n"):
            with self.subTest(text), tempfile.NamedTemporaryFile("w", suffix=".txt") as lists:
                lists.write(text)
                lists.flush()
                with self.assertRaises(ValueError):
                    gate.read_lists(lists.name)


if __name__ == "__main__":
    unittest.main()
