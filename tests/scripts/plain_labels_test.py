#!/usr/bin/env python3
"""scripts/plain-labels against the tree in data/plain_labels.

    plain_labels_test.py [unittest arguments...]
"""
import pathlib
import re
import unittest

from tree_check import FixtureTreeTest, run_check

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
SCRIPT = TOP / "scripts" / "plain-labels"

# The findings of the tree: (file, line). Pointers, findChild, QLabel:: names, Label itself,
# Qt::RichText asked for by name, comments, strings and the kit's own files pass.
FOUND = {
    ("src/app/features/a/a.h", 3),
    ("src/app/features/a/a.h", 6),
    ("src/app/features/a/a.cpp", 6),
    ("src/app/features/a/a.cpp", 8),
    ("src/app/features/a/a.cpp", 9),
    ("src/app/features/a/a.cpp", 10),
    ("src/app/features/a/a.cpp", 17),
    # Tooltips of texts that are not passed through plainToolTip whole.
    ("src/app/features/a/a.cpp", 18),
    ("src/app/features/a/a.cpp", 22),
    ("src/app/features/a/a.cpp", 23),
    ("src/app/features/a/a.cpp", 30),
}

# What makes each tooltip of the tree plain.
TOOLTIP_MENDS = {
    "setToolTip(name->text());": "setToolTip(plainToolTip(name->text()));",
    "setToolTip(plainToolTip(first) + second);": "setToolTip(plainToolTip(first + second));",
    "showText(pos, title, plain);": "showText(pos, plainToolTip(title), plain);",
    "ToolTipRole) return title;": "ToolTipRole) return plainToolTip(title);",
}


def finding(line):
    match = re.match(r"^(src/\S+):(\d+): ", line)
    return (match.group(1), int(match.group(2))) if match else None


def run(top):
    return run_check(SCRIPT, top, finding)


class PlainLabelsTest(FixtureTreeTest):
    fixture = "plain_labels"

    def test_names_each_bare_label_and_fails(self):
        result, found = run(self.tree)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(found, FOUND)
        self.assertIn("a.cpp:10: Qt::AutoText", result.stderr)
        self.assertIn("a.cpp:18: a tooltip", result.stderr)

    def test_passes_once_every_label_is_the_kits(self):
        for file in ("src/app/features/a/a.cpp", "src/app/features/a/a.h"):
            path = self.tree / file
            text = path.read_text()
            text = re.sub(r"(?<![\w\"(])QLabel\b(?!\*|::)", "Label", text).replace("Qt::AutoText", "Qt::PlainText")
            for bare, plain in TOOLTIP_MENDS.items():
                text = text.replace(bare, plain)
            path.write_text(text)
        result, found = run(self.tree)
        self.assertEqual((result.returncode, found), (0, set()), result.stderr)

    def test_a_tree_without_sources_is_bad_input(self):
        result, _ = run(self.work / "empty")
        self.assertEqual(result.returncode, 2, result.stderr)


if __name__ == "__main__":
    unittest.main()
