#!/usr/bin/env python3
"""scripts/include-links against the tree in data/include_links, configured by CMake.

    include_links_test.py [unittest arguments...]

$CMAKE_COMMAND names the cmake program that configures the tree (default: cmake on the PATH).
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
SCRIPT = TOP / "scripts" / "include-links"
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")

# The includes of the tree that cross a link CMake does not declare: (file, include, the file's
# library, the header's library). Every other include of the tree is declared and must pass: a
# direct link, a header-only folder below a linked library's, a PUBLIC link's own PUBLIC link,
# a header-only INTERFACE library's interface links,
# an include beside the file and a relative one, and headers that are not the tree's.
CROSSINGS = {
    ("src/app/core/core.cpp", "app/state/state.h", "fx_core", "fx_state"),
    ("src/app/features/a/a.cpp", "app/core/core.h", "fx_a", "fx_core"),
    ("src/app/features/a/a.cpp", "app/features/b/b.h", "fx_a", "fx_b"),
    ("src/app/routes/routes.h", "app/state/state.h", "fx_routes", "fx_state"),
}


def crossings(stderr):
    """The crossings an error report names, as in CROSSINGS."""
    found = set()
    for line in stderr.splitlines():
        where, _, rest = line.partition(": #include \"")
        if not rest:
            continue
        include, _, libraries = rest.partition("\": ")
        mine, _, theirs = libraries.partition(" does not link ")
        found.add((where.rsplit(":", 1)[0], include, mine, theirs.split(";")[0]))
    return found


class IncludeLinksTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = pathlib.Path(tempfile.mkdtemp(prefix="include-links-test-"))
        cls.tree = cls.work / "tree"
        try:
            shutil.copytree(HERE / "data" / "include_links", cls.tree)
            for template in cls.tree.rglob("CMakeLists.txt.in"):
                template.rename(template.with_suffix(""))
            build = cls.work / "build"
            configure = subprocess.run(
                [CMAKE, "-S", str(cls.tree), "-B", str(build), f"-DNORVEL_CMAKE_DIR={TOP / 'cmake'}"],
                capture_output=True, text=True, timeout=60)
            if configure.returncode != 0:
                raise RuntimeError("configuring the tree failed:\n" + configure.stdout + configure.stderr)
        except BaseException:
            shutil.rmtree(cls.work)
            raise
        cls.graph = build / "link_graph.tsv"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def run_script(self, allow_lines=None, *extra):
        allow = self.work / "allow"
        if allow_lines is None:
            allow.unlink(missing_ok=True)
        else:
            allow.write_text("".join(line + "\n" for line in allow_lines))
        return subprocess.run([sys.executable, str(SCRIPT), "--graph", str(self.graph),
                               "--allow", str(allow), *extra], capture_output=True, text=True, timeout=30)

    def test_reports_the_undeclared_crossings_and_nothing_declared(self):
        result = self.run_script([])
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(crossings(result.stderr), CROSSINGS)
        self.assertIn("src/app/core/core.cpp:5: ", result.stderr)

    def test_allowed_crossings_pass_and_a_new_one_fails(self):
        allow = [f"{file}:{include}" for file, include, _, _ in CROSSINGS]
        result = self.run_script(allow)
        self.assertEqual(result.returncode, 0, result.stderr)

        source = self.tree / "src" / "app" / "state" / "state.cpp"
        before = source.read_text()
        self.addCleanup(source.write_text, before)
        source.write_text(before + '#include "app/features/a/a.h"\n')
        result = self.run_script(allow)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(crossings(result.stderr),
                         {("src/app/state/state.cpp", "app/features/a/a.h", "fx_state", "fx_a")})

    def test_an_allowed_line_that_no_longer_crosses_fails(self):
        allow = [f"{file}:{include}" for file, include, _, _ in CROSSINGS]
        result = self.run_script(allow + ["src/app/state/state.cpp:tdlib_ex/model.h"])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(crossings(result.stderr), set())
        # The stale line follows the crossings in the allowlist.
        self.assertIn(f":{len(allow) + 1}: src/app/state/state.cpp:tdlib_ex/model.h no longer crosses a link",
                      result.stderr)

    def test_written_allowlist_holds_exactly_the_crossings(self):
        result = self.run_script(None, "--write-allow")
        self.assertEqual(result.returncode, 0, result.stderr)
        written = [line for line in (self.work / "allow").read_text().splitlines()
                   if line and not line.startswith("#")]
        self.assertEqual(written, sorted(f"{file}:{include}" for file, include, _, _ in CROSSINGS))

    def test_reports_folder_arrows_up_the_layers_and_circles(self):
        result = self.run_script([])
        self.assertIn("1 folder arrows run up the layers:\n  app/core -> app/state  (src/app/core/core.cpp:5)\n",
                      result.stdout)
        self.assertIn("folder circle: {app/features/a, app/features/b}\n", result.stdout)

    def test_a_circle_of_headers_fails_and_names_its_includes(self):
        allow = [f"{file}:{include}" for file, include, _, _ in CROSSINGS]
        # The plainest circle: two headers of one library that include each other.
        core = self.tree / "src" / "app" / "core" / "core.h"
        other = self.tree / "src" / "app" / "core" / "clock.h"
        before = core.read_text()
        self.addCleanup(core.write_text, before)
        self.addCleanup(other.unlink, missing_ok=True)
        other.write_text('#pragma once\n#include "app/core/core.h"\n')
        result = self.run_script(allow)
        self.assertEqual(result.returncode, 0, "one way only is no circle: " + result.stderr)
        core.write_text(before + '#include "clock.h"\n')
        result = self.run_script(allow)
        self.assertEqual(result.returncode, 1)
        self.assertIn("file circle: {src/app/core/clock.h, src/app/core/core.h}", result.stderr)
        self.assertIn("src/app/core/clock.h:2 includes src/app/core/core.h", result.stderr)
        self.assertIn(f"src/app/core/core.h:{before.count(chr(10)) + 1} includes src/app/core/clock.h",
                      result.stderr)
        self.assertEqual(crossings(result.stderr), set())

    def test_bad_input_is_an_error_of_its_own(self):
        cases = [
            (["--graph", str(self.work / "missing.tsv")], "cannot read the link graph"),
            (["--graph", str(SCRIPT)], "not a record of the link graph"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([sys.executable, str(SCRIPT), *arguments],
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
        result = self.run_script(["an entry without a colon"])
        self.assertEqual(result.returncode, 2)
        self.assertIn(":1: not `file:include`", result.stderr)


if __name__ == "__main__":
    os.umask(0o077)
    unittest.main()
