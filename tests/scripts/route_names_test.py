#!/usr/bin/env python3
"""scripts/route-names against the tree in data/route_names.

    route_names_test.py [unittest arguments...]
"""
import pathlib
import shutil
import unittest

from tree_check import FixtureTreeTest, run_check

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


def finding(line):
    where, _, rest = line.partition(': "')
    if not rest:
        return None
    file, _, number = where.rpartition(":")
    return (file, int(number), rest.partition('"')[0])


def run(top):
    return run_check(SCRIPT, top, finding)


class RouteNamesTest(FixtureTreeTest):
    fixture = "route_names"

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

    def test_a_route_struct_declares_its_name(self):
        (self.tree / "src/app/features/a/b.cpp").write_text(
            'auto opening = open(this, routes::home::Search{});\nconst char* bare = "home.search";\n')
        result, found = run(self.tree)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(found - BARE, {("src/app/features/a/b.cpp", 2, "home.search")})
        self.assertIn('"home.search" is routes::home::Search::kName', result.stderr)

    def test_a_tree_without_names_is_bad_input(self):
        shutil.rmtree(self.tree / "src" / "app" / "routes")
        result, _ = run(self.tree)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("no screen names declared", result.stderr)


if __name__ == "__main__":
    unittest.main()
