#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. On this machine it runs inside
# a network namespace with only loopback, so nothing it does leaves the machine.
#
#   scripts/run.sh [--register-link-handler] [program arguments...]
#
# --register-link-handler also makes this build the desktop's handler of tg: links for the
# current user (scripts/register_link_handler.sh); without it the desktop's handler stays as
# it is. An installed program (its Debian package) registers itself.
set -euo pipefail
register=false
if [[ "${1:-}" == "--register-link-handler" ]]; then
  register=true
  shift
fi
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${NORVEL_RELEASE_DIR:-$top/build/release}"

"$top/scripts/bootstrap.sh"
"$top/scripts/build" --release --target velq app
export TDJSON_PATH="${TDJSON_PATH:-$top/.deps/tdlib/libtdjson.so}"
if $register; then
  # tg: links from the desktop start this build (a running one takes them over).
  "$top/scripts/register_link_handler.sh" "$build/bin/velq" >/dev/null
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display; starting the program on a virtual X server (xvfb-run)" >&2
  exec "$top/scripts/netless" xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/velq" "$@"
fi
exec "$top/scripts/netless" "$build/bin/velq" "$@"
