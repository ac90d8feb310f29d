#!/usr/bin/env python3
"""scripts/typed-finds against the tree in data/typed_finds.

    typed_finds_test.py [unittest arguments...]
"""
import pathlib
import re
import unittest

from tree_check import FixtureTreeTest, run_check

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
SCRIPT = TOP / "scripts" / "typed-finds"
HEADER = "src/app/widgets/rows.h"
SITES = "tests/app/widgets/rows_test.cpp"

# The findings of the tree: (file, line). Searches by a class with a Q_OBJECT of its own, by a
# class of Qt's, by an enum, a nested class's Q_OBJECT counted for its outer class, those in
# comments and strings, widgetOfType and the fixture trees below tests/scripts/data pass.
FOUND = {(SITES, 3), (SITES, 4), (SITES, 7), (SITES, 8)}


def finding(line):
    match = re.match(r"^(\S+):(\d+): ", line)
    return (match.group(1), int(match.group(2))) if match else None


def run(top):
    return run_check(SCRIPT, top, finding)


class TypedFindsTest(FixtureTreeTest):
    fixture = "typed_finds"

    def test_names_each_search_by_a_class_without_its_own_meta_object(self):
        result, found = run(self.tree)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(found, FOUND)
        self.assertIn(f"{SITES}:7: findChild<norvel::Derived*>: norvel::Derived has no Q_OBJECT", result.stderr)
        self.assertIn("use widgetOfType/widgetsOfType", result.stderr)

    def test_passes_once_each_class_declares_its_own(self):
        path = self.tree / HEADER
        text = path.read_text()
        for declaration in ("class Plain final : public QWidget {", "class Derived final : public Meta {",
                            "class Outer : public QWidget {"):
            self.assertIn(declaration, text)
            text = text.replace(declaration, declaration + " Q_OBJECT ")
        path.write_text(text)
        result, found = run(self.tree)
        self.assertEqual((result.returncode, found), (0, set()), result.stderr)

    def test_a_tree_without_sources_is_bad_input(self):
        result, _ = run(self.work / "empty")
        self.assertEqual(result.returncode, 2, result.stderr)


if __name__ == "__main__":
    unittest.main()
