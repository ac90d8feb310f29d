#!/usr/bin/env python3
"""scripts/route-names against the tree in data/route_names.

    route_names_test.py [unittest arguments...]
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
SCRIPT = TOP / "scripts" / "route-names"

# The bare names of the tree: (file, line, name). Names in comments, in a raw string, inside
# routes/ itself and texts that are no declared name pass.
BARE = {
    ("src/app/features/a/a.cpp", 8, "chat.search"),
    ("src/app/features/a/a.cpp", 12, "chat.screen"),
    ("src/app/features/a/a.h", 3, "chat.search"),
}


def run(top):
    result = subprocess.run([sys.executable, str(SCRIPT), "--top", str(top)], capture_output=True, text=True,
                            timeout=60)
    found = set()
    for line in result.stderr.splitlines():
        where, _, rest = line.partition(': "')
        if rest:
            file, _, number = where.rpartition(":")
            found.add((file, int(number), rest.partition('"')[0]))
    return result, found


class RouteNamesTest(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="route-names-test-"))
        self.addCleanup(shutil.rmtree, self.work)
        self.tree = self.work / "tree"
        shutil.copytree(HERE / "data" / "route_names", self.tree)

    def test_names_each_bare_name_and_fails(self):
        result, found = run(self.tree)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(found, BARE)
        self.assertIn('"chat.search" is routes::chat::kSearch', result.stderr)

    def test_passes_once_the_constants_are_used(self):
        for file in ("src/app/features/a/a.cpp", "src/app/features/a/a.h"):
            path = self.tree / file
            text = path.read_text()
            text = text.replace('QStringLiteral("chat.search")', "routes::chat::kSearch")
            text = text.replace('u"chat.screen"', "routes::chat::kScreen").replace('"chat.search"', "routes::chat::kSearch")
            path.write_text(text)
        result, found = run(self.tree)
        self.assertEqual((result.returncode, found), (0, set()), result.stderr)

    def test_a_tree_without_names_is_bad_input(self):
        shutil.rmtree(self.tree / "src" / "app" / "routes")
        result, _ = run(self.tree)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("no screen names declared", result.stderr)


if __name__ == "__main__":
    unittest.main()
