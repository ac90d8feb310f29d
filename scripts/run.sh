#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#
#   scripts/run.sh [--offline | --demo] [--register-link-handler] [program arguments...]
#
# The program connects to the Telegram network when the network's web site resolves from here
# (scripts/network_choice); otherwise, and always with --offline, it runs inside a network
# namespace with only loopback (scripts/netless), where it stays at "Connecting…". It says at
# start which it chose and why.
# --demo builds and starts the program offline on the fixture account instead (the test build's
# fixture_app: a signed-in account of every chat kind that answers what the program sends), to
# see and try the whole program without an account; its arguments are fixture_app's
# (docs/testing.md).
# --register-link-handler also makes this build the desktop's handler of tg: links for the
# current user (scripts/register_link_handler.sh); without it the desktop's handler stays as
# it is. An installed program (its Debian package) registers itself.
set -euo pipefail
register=false
mode=auto
while [[ $# -gt 0 ]]; do
  case "$1" in
    --register-link-handler) register=true ;;
    --offline) mode=offline ;;
    --demo) mode=demo ;;
    *) break ;;
  esac
  shift
done
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${NORVEL_RELEASE_DIR:-$top/build/release}"

# A window on a virtual X server when the session has no display.
on_display() {
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run: no display; starting the program on a virtual X server (xvfb-run)" >&2
    set -- xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
  fi
  "$@"
}

"$top/scripts/bootstrap.sh"
if [[ "$mode" == demo ]]; then
  "$top/scripts/build" --target fixture_app
  echo "run: the demo, offline on the fixture account" >&2
  exec "$top/scripts/netless" bash -c "$(declare -f on_display); on_display \"\$@\"" run \
    "${NORVEL_BUILD_DIR:-$top/build}/bin/fixture_app" "$@"
fi

"$top/scripts/build" --release --target velq app
export TDJSON_PATH="${TDJSON_PATH:-$top/.deps/tdlib/libtdjson.so}"
if $register; then
  # tg: links from the desktop start this build (a running one takes them over).
  "$top/scripts/register_link_handler.sh" "$build/bin/velq" >/dev/null
fi

if [[ "$mode" == auto ]]; then
  { read -r mode; read -r why; } < <("$top/scripts/network_choice")
  echo "run: $mode ($why)" >&2
else
  echo "run: offline (--offline)" >&2
fi
if [[ "$mode" == online ]]; then
  on_display "$build/bin/velq" "$@"
  exit
fi
exec "$top/scripts/netless" bash -c "$(declare -f on_display); on_display \"\$@\"" run "$build/bin/velq" "$@"
