#!/usr/bin/env python3
"""scripts/run.sh's choice between the network and the namespace without one.

The run command is copied into a scratch tree beside stand-ins for what it calls (bootstrap,
build, netless, the program, fixture_app) and started with a stubbed resolver first on PATH:
whether the program starts inside the namespace, and what the command says, follow from
whether the network's host name resolves, from --offline and from --demo.

    run_choice_test.py [unittest arguments...]
"""
import os
import pathlib
import shutil
import stat
import subprocess
import tempfile
import unittest

TOP = pathlib.Path(__file__).resolve().parent.parent.parent

# A stand-in that reports how it was started: its name, whether it runs inside netless, its
# arguments.
REPORTER = """#!/bin/sh
echo "{name} netless=${{NORVEL_NETLESS:-0}} args=$*"
"""
# netless without a namespace: marks what it starts.
NETLESS = """#!/bin/sh
NORVEL_NETLESS=1 exec "$@"
"""


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


class RunChoiceTest(unittest.TestCase):
    def setUp(self):
        self.tree = pathlib.Path(tempfile.mkdtemp(prefix="run-choice-"))
        self.addCleanup(shutil.rmtree, self.tree)
        scripts = self.tree / "scripts"
        scripts.mkdir()
        for name in ("run.sh", "network_choice"):
            shutil.copy2(TOP / "scripts" / name, scripts / name)
        write(scripts / "bootstrap.sh", "#!/bin/sh\n")
        write(scripts / "build", "#!/bin/sh\n")
        write(scripts / "netless", NETLESS)
        write(scripts / "register_link_handler.sh", "#!/bin/sh\n")
        write(self.tree / "build/release/bin/velq", REPORTER.format(name="velq"))
        write(self.tree / "build/bin/fixture_app", REPORTER.format(name="fixture_app"))
        self.stubs = self.tree / "stubs"
        self.stubs.mkdir()

    def resolver(self, body):
        write(self.stubs / "getent", "#!/bin/sh\n" + body + "\n")

    def run_command(self, *arguments):
        env = {k: v for k, v in os.environ.items() if not k.startswith("NORVEL_")}
        env.update(PATH=f"{self.stubs}:{os.environ['PATH']}", DISPLAY=":99", NORVEL_RESOLVE_SECONDS="1")
        env.pop("WAYLAND_DISPLAY", None)
        done = subprocess.run(["bash", str(self.tree / "scripts/run.sh"), *arguments], env=env,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.strip(), done.stderr

    def test_the_choice_follows_the_resolver_and_the_options(self):
        resolves = 'echo "149.154.167.99 STREAM telegram.org"'
        fails = "exit 2"
        hangs = "exec sleep 30"
        cases = [
            # resolver, arguments, what starts, what the command says
            (resolves, [], "velq netless=0 args=", "run: online (telegram.org resolves)"),
            (fails, [], "velq netless=1 args=", "run: offline (telegram.org does not resolve)"),
            (hangs, [], "velq netless=1 args=", "run: offline (telegram.org does not resolve)"),
            (resolves, ["--offline"], "velq netless=1 args=", "run: offline (--offline)"),
            (resolves, ["--offline", "--lang", "ru"], "velq netless=1 args=--lang ru", "run: offline (--offline)"),
            (resolves, ["tg://resolve?domain=x"], "velq netless=0 args=tg://resolve?domain=x", "run: online"),
            (resolves, ["--demo", "--open", "chat"], "fixture_app netless=1 args=--open chat",
             "run: the demo, offline on the fixture account"),
        ]
        for resolver, arguments, started, said in cases:
            with self.subTest(resolver=resolver, arguments=arguments):
                self.resolver(resolver)
                out, err = self.run_command(*arguments)
                self.assertEqual(out, started)
                self.assertIn(said, err)


if __name__ == "__main__":
    unittest.main()
