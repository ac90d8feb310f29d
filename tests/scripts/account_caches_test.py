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

# The findings of the tree: (file, line, cache or local change). Reads, a const reference, a
# comment, a string, a read of another object's member of a cache's name, a call of the
# account's own method and the family's write pass; so do a change's name on another object
# that declares it too (a cursor's setPosition), a screen's own method of a change's name, a
# const reference to a chat's counter and listening to it, and the family's local change.
FOUND = {
    ("src/app/features/a/a.cpp", 2, "chats"),
    ("src/app/features/a/a.cpp", 3, "options"),
    ("src/app/features/a/a.cpp", 4, "scopeNotificationSettings"),
    ("src/app/features/a/a.cpp", 5, "chats"),
    ("src/app/features/a/a.cpp", 7, "directMessagesTopics"),
    ("src/app/features/a/a.cpp", 13, "storiesFullyLoaded"),
    ("src/app/features/b/b.cpp", 2, "markReadLocally"),
    ("src/app/features/b/b.cpp", 3, "setPosition"),
    ("src/app/features/b/b.cpp", 6, "markChat"),
    ("src/app/features/b/b.cpp", 7, "chatRevision"),
    ("src/app/features/b/b.cpp", 8, "chatRevision"),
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

    def test_names_what_a_screen_uses_in_place_of_each_local_change(self):
        result, _ = run(self.tree)
        for line, says in [
            (2, "markReadLocally: called, a local change of the account; read the chat through "
                "ChatActions::markReadQuietly (src/app/state/actions/chat_actions.h)"),
            (3, "setPosition: called, a local change of the account; the account's update handling makes it: "
                "send the request through its family (src/app/state/actions)"),
            (7, "chatRevision: raised; the account raises a chat's counter when it marks the chat"),
            (8, "chatRevision: bound to a reference that is not const; the account raises"),
        ]:
            self.assertIn(f"src/app/features/b/b.cpp:{line}: {says}", result.stderr)

    def test_a_change_named_by_no_other_header_counts_on_any_receiver(self):
        (self.tree / "src/app/widgets/player.h").unlink()
        result, found = run(self.tree)
        self.assertEqual(result.returncode, 1, result.stderr)
        calls = "src/app/features/b/b.cpp"
        self.assertEqual({one for one in found if one[2] == "setPosition"},
                         {(calls, 3, "setPosition"), (calls, 4, "setPosition")})

    def test_passes_once_the_screens_only_read(self):
        screen = self.tree / "src/app/features/a/a.cpp"
        kept = [line for number, line in enumerate(screen.read_text().splitlines(), 1)
                if number not in {2, 3, 4, 5, 7, 13}]
        screen.write_text("\n".join(kept) + "\n")
        (self.tree / "src/app/state/session/holder.cpp").unlink()
        calls = self.tree / "src/app/features/b/b.cpp"
        calls.write_text("\n".join(line for number, line in enumerate(calls.read_text().splitlines(), 1)
                                   if number not in {2, 3, 6, 7, 8}) + "\n")
        (self.tree / "src/app/widgets/w.h").write_text("inline bool known(const TelegramAccount& a) "
                                                      "{ return a.directMessagesTopics.contains(1); }\n")
        result, found = run(self.tree)
        self.assertEqual((result.returncode, found), (0, set()), result.stderr)

    def test_a_header_without_caches_or_local_changes_is_bad_input(self):
        header = self.tree / "src/app/state/telegram/telegram_account.h"
        text = header.read_text()
        for marker in ["// ---- Caches ----", "// ---- Local changes ----"]:
            with self.subTest(marker=marker):
                header.write_text(text.replace(marker, "// ---- Lookups ----"))
                result, _ = run(self.tree)
                self.assertEqual(result.returncode, 2, result.stderr)


if __name__ == "__main__":
    unittest.main()
