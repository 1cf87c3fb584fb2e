#!/usr/bin/env python3
"""The C# compile cache against a stand-in compiler that records each run and writes its inputs'
bytes as the assembly: two build folders compiling the same sources share one compile; a changed
source, reference, option or output name compiles again; options the cache cannot follow and an
unset cache folder always compile; a failed compile keeps nothing."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WRAPPER = os.path.join(HERE, "cached_mcs.py")

# Writes every existing file argument's bytes (and the options) to the -out: file, appends one line
# to runs.log beside itself; fails when a source holds "error".
FAKE_COMPILER = "#!" + sys.executable + """
import os, sys
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "runs.log"), "a") as log:
    log.write(" ".join(sys.argv[1:]) + "\\n")
out = None
body = b""
for argument in sys.argv[1:]:
    if argument.startswith("-out:"):
        out = argument[5:]
    elif os.path.isfile(argument.split(":", 1)[-1]):
        with open(argument.split(":", 1)[-1], "rb") as handle:
            data = handle.read()
        if b"error" in data:
            sys.exit(1)
        body += data
    else:
        body += argument.encode()
with open(out, "wb") as handle:
    handle.write(body)
"""


class CachedCompileTests(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.compiler = os.path.join(self.root, "mcs")
        with open(self.compiler, "w") as handle:
            handle.write(FAKE_COMPILER)
        os.chmod(self.compiler, 0o755)
        self.cache = os.path.join(self.root, "cache")
        self.write("src/A.cs", "class A {}")
        self.write("src/B.cs", "class B {}")

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, text):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as handle:
            handle.write(text)
        return path

    def runs(self):
        log = os.path.join(self.root, "runs.log")
        if not os.path.exists(log):
            return 0
        with open(log) as handle:
            return len(handle.readlines())

    def compile(self, build, arguments, cache=True, out="Lib.dll"):
        os.makedirs(os.path.join(self.root, build), exist_ok=True)
        output = os.path.join(self.root, build, out)
        environment = dict(os.environ)
        environment.pop("TOVAN_MCS_CACHE", None)
        if cache:
            environment["TOVAN_MCS_CACHE"] = self.cache
        status = subprocess.call([sys.executable, WRAPPER, self.compiler, "-target:library", "-out:" + output] + arguments,
                                 env=environment)
        return status, output

    def sources(self):
        return [os.path.join(self.root, "src/A.cs"), os.path.join(self.root, "src/B.cs")]

    def test_two_build_folders_share_one_compile_and_get_the_same_bytes(self):
        status, first = self.compile("build", self.sources())
        self.assertEqual(status, 0)
        status, second = self.compile("build-fuzz", self.sources())
        self.assertEqual(status, 0)
        self.assertEqual(self.runs(), 1)
        with open(first, "rb") as a, open(second, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_references_are_keyed_by_their_bytes_not_their_folder(self):
        for build in ("build", "build-tsan"):
            reference = self.write(build + "/Managed/Core.dll", "core assembly")
            status, _ = self.compile(build, ["-r:" + reference] + self.sources())
            self.assertEqual(status, 0)
        self.assertEqual(self.runs(), 1)
        reference = self.write("build-fuzz/Managed/Core.dll", "another core assembly")
        self.compile("build-fuzz", ["-r:" + reference] + self.sources())
        self.assertEqual(self.runs(), 2)

    def test_each_change_of_input_compiles_again(self):
        self.compile("build", self.sources())
        cases = [
            ("a source's bytes", lambda: (self.write("src/B.cs", "class B { int x; }"), self.compile("b2", self.sources()))),
            ("an option", lambda: self.compile("b3", ["-unsafe"] + self.sources())),
            ("the output's name", lambda: self.compile("b4", self.sources(), out="Other.dll")),
            ("the order of sources", lambda: self.compile("b5", list(reversed(self.sources())))),
        ]
        expected = 1
        for name, change in cases:
            with self.subTest(change=name):
                change()
                expected += 1
                self.assertEqual(self.runs(), expected)

    def test_unfollowed_options_and_no_cache_folder_always_compile(self):
        aliased = "-r:Core=" + self.write("build/Managed/Core.dll", "core assembly")
        for arguments, cache in ((["-debug"] + self.sources(), True), (["-lib:/somewhere"] + self.sources(), True),
                                 ([aliased] + self.sources(), True), (self.sources(), False)):
            with self.subTest(arguments=arguments[0], cache=cache):
                before = self.runs()
                self.compile("build", arguments, cache=cache)
                self.compile("build-fuzz", arguments, cache=cache)
                self.assertEqual(self.runs(), before + 2)
        self.assertFalse(os.path.exists(self.cache))

    def test_a_failed_compile_keeps_nothing_and_reports_its_status(self):
        self.write("src/B.cs", "an error here")
        status, _ = self.compile("build", self.sources())
        self.assertNotEqual(status, 0)
        status, _ = self.compile("build-fuzz", self.sources())
        self.assertNotEqual(status, 0)
        self.assertEqual(self.runs(), 2)


if __name__ == "__main__":
    unittest.main()
