#!/usr/bin/env python3
"""scripts/request-families against the tree in data/request_families.

    request_families_test.py [unittest arguments...]
"""
import pathlib
import re
import unittest

from tree_check import FixtureTreeTest, run_check

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
SCRIPT = TOP / "scripts" / "request-families"

# The findings of the tree: (file, line or None for an allowlist line, request). A request only
# a screen builds (GetMe), one in a comment or a string, the family's call, the listed debt and
# the history (no screen) pass; the stale allowlist line fails.
FOUND = {
    ("src/app/features/a/a.cpp", 3, "GetChat"),
    ("src/app/widgets/w.h", 1, "GetChat"),
    ("src/app/features/gone/gone.cpp", None, "GetChat"),
}


def finding(line):
    match = re.match(r"^(src/[^:]+):(?:(\d+):)? (\w+): ", line)
    if not match:
        return None
    return (match.group(1), int(match.group(2)) if match.group(2) else None, match.group(3))


def run(top):
    return run_check(SCRIPT, top, finding)


class RequestFamiliesTest(FixtureTreeTest):
    fixture = "request_families"

    def test_names_each_screen_building_a_family_request_and_each_stale_debt(self):
        result, found = run(self.tree)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(found, FOUND)
        self.assertIn("src/app/state/actions/chat_actions.cpp", result.stderr)

    def test_passes_once_the_screens_call_the_family(self):
        screen = self.tree / "src/app/features/a/a.cpp"
        screen.write_text(screen.read_text().replace("account->send(td_api::GetChat(chatId))",
                                                     "ChatActions::chat(*account, chatId)"))
        (self.tree / "src/app/widgets/w.h").write_text("// nothing sent here\n")
        allow = self.tree / "scripts/request-families.allow"
        allow.write_text(allow.read_text().replace("src/app/features/gone/gone.cpp GetChat\n", ""))
        result, found = run(self.tree)
        self.assertEqual((result.returncode, found), (0, set()), result.stderr)

    def test_a_tree_without_families_is_bad_input(self):
        result, _ = run(self.work / "empty")
        self.assertEqual(result.returncode, 2, result.stderr)


if __name__ == "__main__":
    unittest.main()
