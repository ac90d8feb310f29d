#!/usr/bin/env python3
"""scripts/unlisted-sources against a small tree and a link graph written for it.

    unlisted_sources_test.py [unittest arguments...]
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
SCRIPT = HERE.parent.parent / "scripts" / "unlisted-sources"


class UnlistedSourcesTest(unittest.TestCase):
    def setUp(self):
        self.top = pathlib.Path(tempfile.mkdtemp(prefix="unlisted-sources-test-"))
        self.addCleanup(shutil.rmtree, self.top)
        # src/app/a: a target over a.cpp and parts/b.cpp (a subfolder without a CMakeLists.txt);
        # src/app/c: a CMakeLists.txt that defines no target in this build (benchmarks off).
        for path, text in {
            "src/app/a/CMakeLists.txt": "",
            "src/app/a/a.cpp": '#include "a.h"\n',
            "src/app/a/a.h": "#pragma once\n",
            "src/app/a/parts/b.cpp": "",
            "src/app/c/CMakeLists.txt": "",
            "src/app/c/c.cpp": "",
            "tests/scripts/data/tree/x.cpp": "",
        }.items():
            file = self.top / path
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_text(text)
        self.listed = ["src/app/a/a.cpp", "src/app/a/parts/b.cpp"]

    def run_script(self):
        records = [f"project\t{self.top}\t{self.top / 'build'}",
                   f"target\tfx_a\tSTATIC_LIBRARY\t{self.top / 'src/app/a'}",
                   "link\tfx_a\tQt6::Core"]
        records += [f"source\tfx_a\t{self.top / path}" for path in self.listed]
        graph = self.top / "link_graph.tsv"
        graph.write_text("".join(r + "\n" for r in records))
        return subprocess.run([sys.executable, str(SCRIPT), "--graph", str(graph)],
                              capture_output=True, text=True, timeout=30)

    def test_every_file_listed_passes(self):
        result = self.run_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("0 source files", result.stdout)

    def test_a_forgotten_file_fails_by_name_wherever_it_sits_below_its_target(self):
        for path in ["src/app/a/new.cpp", "src/app/a/parts/deeper/new.cpp"]:
            with self.subTest(path=path):
                file = self.top / path
                file.parent.mkdir(parents=True, exist_ok=True)
                file.write_text("int forgotten = 0;\n")
                try:
                    result = self.run_script()
                finally:
                    file.unlink()
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"{path}: in the folder of a target, but no target lists it", result.stderr)

    def test_a_file_taken_out_of_its_list_fails(self):
        self.listed.remove("src/app/a/parts/b.cpp")
        result = self.run_script()
        self.assertEqual(result.returncode, 1)
        self.assertIn("src/app/a/parts/b.cpp: in the folder of a target", result.stderr)
        self.assertNotIn("a.cpp", result.stderr)

    def test_an_included_source_and_folders_without_a_target_pass(self):
        (self.top / "src/app/a/parts/inc.cpp").write_text("")
        (self.top / "src/app/a/a.cpp").write_text('#include "parts/inc.cpp"\n')
        result = self.run_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("c.cpp", result.stderr)
        self.assertNotIn("x.cpp", result.stderr)

    def test_bad_input_is_an_error_of_its_own(self):
        for arguments, message in [(["--graph", str(self.top / "missing.tsv")], "cannot read the link graph"),
                                   (["--graph", str(SCRIPT)], "not a record of the link graph")]:
            with self.subTest(arguments=arguments):
                result = subprocess.run([sys.executable, str(SCRIPT), *arguments],
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    os.umask(0o077)
    unittest.main()
