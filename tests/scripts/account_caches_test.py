#!/usr/bin/env python3
"""scripts/account-caches against the tree in data/account_caches.

    account_caches_test.py [unittest arguments...]
"""
import pathlib
import re
import unittest

from tree_check import FixtureTreeTest, run_check

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
SCRIPT = TOP / "scripts" / "account-caches"

# The findings of the tree: (file, line, cache). Reads, a const reference, a comment, a string,
# a read of another object's member of a cache's name, a call of the account's own method and
# the family's write pass.
FOUND = {
    ("src/app/features/a/a.cpp", 2, "chats"),
    ("src/app/features/a/a.cpp", 3, "options"),
    ("src/app/features/a/a.cpp", 4, "scopeNotificationSettings"),
    ("src/app/features/a/a.cpp", 5, "chats"),
    ("src/app/features/a/a.cpp", 7, "directMessagesTopics"),
    ("src/app/features/a/a.cpp", 13, "storiesFullyLoaded"),
    ("src/app/widgets/w.h", 1, "directMessagesTopics"),
    ("src/app/state/session/holder.cpp", 2, "AccountCacheAccess"),
}


def finding(line):
    match = re.match(r"^(src/\S+):(\d+): (\w+): ", line)
    return (match.group(1), int(match.group(2)), match.group(3)) if match else None


def run(top):
    return run_check(SCRIPT, top, finding)


class AccountCachesTest(FixtureTreeTest):
    fixture = "account_caches"

    def test_names_each_write_and_non_const_reference_from_a_screen(self):
        result, found = run(self.tree)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(found, FOUND)
        self.assertIn("a.cpp:5: chats: bound to a reference that is not const", result.stderr)
        self.assertIn("a.cpp:7: directMessagesTopics: taken through const_cast", result.stderr)

    def test_passes_once_the_screens_only_read(self):
        screen = self.tree / "src/app/features/a/a.cpp"
        kept = [line for number, line in enumerate(screen.read_text().splitlines(), 1)
                if number not in {2, 3, 4, 5, 7, 13}]
        screen.write_text("\n".join(kept) + "\n")
        (self.tree / "src/app/state/session/holder.cpp").unlink()
        (self.tree / "src/app/widgets/w.h").write_text("inline bool known(const TelegramAccount& a) "
                                                      "{ return a.directMessagesTopics.contains(1); }\n")
        result, found = run(self.tree)
        self.assertEqual((result.returncode, found), (0, set()), result.stderr)

    def test_a_header_without_caches_is_bad_input(self):
        header = self.tree / "src/app/state/telegram/telegram_account.h"
        header.write_text(header.read_text().replace("// ---- Caches ----", "// ---- Lookups ----"))
        result, _ = run(self.tree)
        self.assertEqual(result.returncode, 2, result.stderr)


if __name__ == "__main__":
    unittest.main()
