"""What the tests of the tree checks share: a check run over a tree, and a fixture tree copied
into a folder of the test's own."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent


def run_check(script, top, finding):
    """Runs `script --top top`; returns its result and the set of what `finding` makes of each
    line of its standard error (lines it answers None for are not findings)."""
    result = subprocess.run([sys.executable, str(script), "--top", str(top)], capture_output=True, text=True,
                            timeout=60)
    found = {one for one in map(finding, result.stderr.splitlines()) if one is not None}
    return result, found


class FixtureTreeTest(unittest.TestCase):
    """A test over a copy of the fixture tree tests/scripts/data/<fixture>: `self.tree`, inside
    `self.work`, which goes when the test ends."""
    fixture = ""

    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix=f"{self.fixture}-test-"))
        self.addCleanup(shutil.rmtree, self.work)
        self.tree = self.work / "tree"
        shutil.copytree(HERE / "data" / self.fixture, self.tree)
