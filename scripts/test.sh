#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite offline.
# Exits non-zero when anything fails.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${NORVEL_BUILD_DIR:-$top/build}"

"$top/scripts/bootstrap.sh"
"$top/scripts/build"
# The whole suite runs without a network: nothing a test starts can leave this machine.
exec "$top/scripts/netless" "$top/scripts/with_test_services" \
  ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 300 -j "$(nproc)" "$@"
