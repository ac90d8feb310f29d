#!/usr/bin/env bash
# Installs what is missing, builds the program and the tests, and runs the whole suite offline.
# Exits non-zero when anything fails.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${NORVEL_BUILD_DIR:-$top/build}"

"$top/scripts/bootstrap.sh"
# The program and the tests, in the Test build; the benchmarks are built on their own, as the
# program ships (`scripts/build --release --target bench/all`).
"$top/scripts/build" --target src/tdlib_ex/all src/engine/all src/app/all src/host/all tests/all
# The whole suite runs without a network: nothing a test starts can leave this machine. Nothing
# is retried. The slowest suite needs about 21 s on two cores, so a test still running after
# 90 s hangs. One job more than there are cores: a suite that waits on a child process or a
# timer leaves its core to another (on two cores the suite took a fifth less wall time so than
# with one job a core).
exec "$top/scripts/netless" "$top/scripts/with_test_services" \
  ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 90 \
  -j "$(( $(nproc) + 1 ))" "$@"
