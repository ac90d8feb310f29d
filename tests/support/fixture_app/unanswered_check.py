#!/usr/bin/env python3
"""Opens pages of fixture_app and fails on any request the TDLib stand-in left unanswered.

Each page runs as a person starts it (its own profile, the fixture account, the world); the
stand-in writes the type of every request it answers with STAND_IN_UNSCRIPTED to the file
NORVEL_STAND_IN_UNANSWERED names (types only, never a request). A type listed in the exceptions
file, with its reason, is no failure; nor is anything else. A page whose program ends other than
with 0 (the home shown) or 3 (no home by then) fails too, unless the exceptions file names it.

    unanswered_check.py --app build/bin/fixture_app --pages pages.txt --exceptions exceptions.txt \
        --area chats --chunk 0 --chunks 3
"""

import argparse
import concurrent.futures
import os
import shlex
import subprocess
import sys
import tempfile
import time


def read_exceptions(path):
    """Types and pages that are no failure: `type <name>: <reason>` and `page <args>: <reason>`."""
    types, pages = {}, {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            kind, _, rest = line.partition(" ")
            name, colon, reason = rest.partition(":")
            if kind not in ("type", "page") or not colon or not reason.strip():
                sys.exit(f"{path}:{number}: expected 'type <name>: <reason>' or 'page <args>: <reason>'")
            (types if kind == "type" else pages)[name.strip()] = reason.strip()
    return types, pages


def read_pages(path, area):
    pages = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            page_area, _, args = line.partition(" ")
            if page_area == area:
                pages.append(args.strip())
    return pages


def run_page(app, args, after_ms, folder):
    log = os.path.join(folder, "unanswered")
    if os.path.exists(log):
        os.remove(log)
    env = dict(os.environ)
    env["NORVEL_STAND_IN_UNANSWERED"] = log
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    if os.geteuid() == 0:
        # The web engine refuses to run as root with its sandbox (the mini-app pages).
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    command = [app] + shlex.split(args) + ["--shot", os.path.join(folder, "page.png"), "--after", str(after_ms)]
    started = time.monotonic()
    try:
        done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=90, check=False)
        status, tail = done.returncode, done.stderr.decode(errors="replace").splitlines()[-5:]
    except subprocess.TimeoutExpired:
        status, tail = "timeout", []
    seconds = time.monotonic() - started
    types = []
    if os.path.exists(log):
        with open(log, encoding="utf-8") as f:
            types = [t.strip() for t in f if t.strip()]
    return status, types, seconds, tail


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--pages", required=True)
    parser.add_argument("--exceptions", required=True)
    parser.add_argument("--area", required=True)
    parser.add_argument("--chunk", type=int, default=0)
    parser.add_argument("--chunks", type=int, default=1)
    parser.add_argument("--after", type=int, default=3500, help="milliseconds each page runs")
    # Each page's program waits out its --after nearly idle: several run side by side, each on
    # a profile and a world of its own, and the time each gets stays the same.
    parser.add_argument("--jobs", type=int, default=3, help="pages run at once")
    options = parser.parse_args()

    allowed_types, allowed_pages = read_exceptions(options.exceptions)
    pages = read_pages(options.pages, options.area)[options.chunk::options.chunks]
    if not pages:
        sys.exit(f"no pages of area {options.area} (chunk {options.chunk} of {options.chunks})")
    failures = []
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o700)

        def run(numbered):
            number, args = numbered
            own = os.path.join(folder, str(number))
            os.mkdir(own, 0o700)
            return run_page(options.app, args, options.after, own)

        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
            results = list(pool.map(run, enumerate(pages)))
        for args, (status, types, seconds, tail) in zip(pages, results):
            unanswered = sorted({t for t in types if t not in allowed_types})
            print(f"{args}: {seconds:.1f} s, status {status}, unanswered: {', '.join(unanswered) or 'none'}")
            if unanswered:
                failures.append(f"{args}: unanswered {', '.join(unanswered)}")
            if status not in (0, 3) and args not in allowed_pages:
                failures.append(f"{args}: the program ended with {status}: " + " | ".join(tail))
    print(f"{len(pages)} pages in {time.monotonic() - started:.1f} s, {max(1, options.jobs)} at once")
    if failures:
        print("\nRequests no answer was given to (answer them in tests/support/world/, or name them with "
              "their reason in " + options.exceptions + "):")
        for failure in failures:
            print("  " + failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
