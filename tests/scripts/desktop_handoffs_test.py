#!/usr/bin/env python3
"""scripts/desktop-handoffs against the tree in data/desktop_handoffs.

    desktop_handoffs_test.py [unittest arguments...]
"""
import pathlib
import unittest

from tree_check import FixtureTreeTest, run_check

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
SCRIPT = TOP / "scripts" / "desktop-handoffs"
FEATURE = "src/app/features/a/a.cpp"

# The hand-offs of the tree: (file, line, what). Comments, a plain address in a string, a
# QLocale::system() call, a longer name that begins like a step and the opener's own files
# doing their part pass.
FOUND = {
    (FEATURE, 2, "QDesktopServices"),
    (FEATURE, 6, "QDesktopServices"),
    (FEATURE, 7, "QProcess"),
    (FEATURE, 7, "a desktop opener"),
    (FEATURE, 8, "a process start"),
    (FEATURE, 8, "a desktop opener"),
    (FEATURE, 9, "launchAddress"),
    (FEATURE, 10, "openAddress"),
    (FEATURE, 15, "the portal's OpenURI"),
    # The desktop end may hold the desktop's URL opener, not a process.
    ("src/app/widgets/system_handoff.cpp", 5, "QProcess"),
}


def finding(line):
    where, _, rest = line.partition(": ")
    if not rest.endswith(" outside the link opener"):
        return None
    file, _, number = where.rpartition(":")
    return (file, int(number), rest.removesuffix(" outside the link opener"))


def run(top):
    return run_check(SCRIPT, top, finding)


class DesktopHandoffsTest(FixtureTreeTest):
    fixture = "desktop_handoffs"

    def test_names_each_handoff_outside_the_opener_and_fails(self):
        result, found = run(self.tree)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(found, FOUND)

    def test_passes_once_only_the_opener_hands_off(self):
        (self.tree / FEATURE).write_text("void a(QWidget* w, const QUrl& url) { openOutside(w, url); }\n")
        handoff = self.tree / "src/app/widgets/system_handoff.cpp"
        handoff.write_text("\n".join(handoff.read_text().splitlines()[:4]) + "\n")
        result, found = run(self.tree)
        self.assertEqual((result.returncode, found), (0, set()), result.stderr)

    def test_an_opener_file_that_moved_is_bad_input(self):
        (self.tree / "src/app/features/links/link_opener.cpp").unlink()
        result, _ = run(self.tree)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("link_opener.cpp", result.stderr)


if __name__ == "__main__":
    unittest.main()
