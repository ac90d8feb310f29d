#!/usr/bin/env python3
"""scripts/route-registrations against the tree in data/route_registrations.

    route_registrations_test.py [unittest arguments...]
"""
import pathlib
import shutil
import unittest

from tree_check import FixtureTreeTest, run_check

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
SCRIPT = TOP / "scripts" / "route-registrations"

# What the tree holds: (file, line, what). A registration in a comment, the erased form inside
# widgets/destinations.*, a member named set...Open..., a navigator held by a class or a const
# holder, and a hook below the features pass.
FINDINGS = {
    ("src/app/features/a/hooks.h", 3, "setBubbleViewMaker is an open hook of the whole process"),
    ("src/app/features/a/hooks.h", 4, "setOpenThingFromContent is an open hook of the whole process"),
    ("src/app/features/a/hooks.h", 5, "chatPaneNavigatorKey is a navigator of the whole process"),
    ("src/app/routes/chat.h", 15, "routes::chat::Loose has a field of QVariantMap"),
    ("src/app/routes/chat.h", 20, "routes::chat::Orphan is registered by no area"),
    ("src/app/features/a/b.cpp", 2, "routes::chat::Search registered again (first at src/app/features/a/a_destinations.cpp:3)"),
    ("src/app/features/a/b.cpp", 3, "routes::chat::Unknown is registered but declared nowhere"),
    ("src/app/features/a/b.cpp", 4, "destination_detail outside widgets/destinations"),
    ("src/app/features/a/b.cpp", 4, "entryProvider outside widgets/destinations"),
}


def finding(line):
    where, _, what = line.partition(": ")
    file, _, number = where.rpartition(":")
    if not number.isdigit():
        return None
    return (file, int(number), what)


class RouteRegistrationsTest(FixtureTreeTest):
    fixture = "route_registrations"

    def test_names_each_finding_and_fails(self):
        result, found = run_check(SCRIPT, self.tree, finding)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(found, FINDINGS)

    def test_passes_once_each_route_is_registered_once_with_typed_fields(self):
        (self.tree / "src/app/features/a/b.cpp").write_text("void nothing();\n")
        (self.tree / "src/app/features/a/hooks.h").unlink()
        header = self.tree / "src/app/routes/chat.h"
        header.write_text(header.read_text().replace("QVariantMap params;", "QString text;"))
        registrations = self.tree / "src/app/features/a/a_destinations.cpp"
        registrations.write_text(registrations.read_text().replace("// table.add", "table.add"))
        result, found = run_check(SCRIPT, self.tree, finding)
        self.assertEqual((result.returncode, found), (0, set()), result.stderr)

    def test_a_tree_without_routes_is_bad_input(self):
        shutil.rmtree(self.tree / "src" / "app" / "routes")
        result, _ = run_check(SCRIPT, self.tree, finding)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("no routes declared", result.stderr)


if __name__ == "__main__":
    unittest.main()
