#!/usr/bin/env bash
# velq.exe as a person starts it on Windows, here under Wine on a virtual X server without a
# network: the window opens at the size and place the work area and the DPI give, every
# plug-in registers with the engine in its order, the view draws its notice inside the window,
# and closing the window with Alt+F4 ends the program with exit code 0.
#
#   velq_wine_test.sh <folder holding velq.exe, velq_engine.dll and the plug-in DLLs>
#
# Wine gets a prefix of its own in a temporary folder; making it is most of the run's time.
set -euo pipefail

built=${1:?the folder of the cross-built program}
fail() {
  echo "velq under Wine: $*" >&2
  exit 1
}

for tool in wine wineserver Xvfb xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/bootstrap.sh installs it)"
done
[[ -f "$built/velq.exe" && -f "$built/velq_engine.dll" ]] || fail "nothing cross-built in $built"

scratch=$(mktemp -d /tmp/velq-wine.XXXXXX)
xvfb_pid=
velq_pid=
cleanup() {
  [[ -n "$velq_pid" ]] && kill "$velq_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all
# No runtime installers (they would wait for a download) and no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

program="$scratch/program"
mkdir -p "$program/data"
cp "$built/velq.exe" "$built"/*.dll "$program/"
# The module velq hands the engine; this build's engine does not run it.
: >"$program/data/app.so"

# Starts a virtual screen of $1 (WxH) and points DISPLAY at it.
start_screen() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  : >"$scratch/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$scratch/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$scratch/display" ]] && break
    sleep 0.05
  done
  [[ -s "$scratch/display" ]] || fail "the virtual X server did not start"
  export DISPLAY=":$(head -n 1 "$scratch/display")"
}

# The desktop's DPI, and Wine's own frames around the window (without a window manager), so
# that the X window is the whole Windows window, borders and title bar included.
settings() {
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"LogPixels"=dword:%08x\r\n\r\n' "$1"
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n'
}

# run_case <screen WxH> <dpi> <expected window WxH+X+Y in physical pixels>
run_case() {
  local screen=$1 dpi=$2 expected=$3
  local log="$scratch/velq-$dpi.log"
  start_screen "$screen"
  settings "$dpi" >"$scratch/settings.reg"
  # An import that meets the previous case's server on its way out is lost: read it back.
  local applied=
  for _ in 1 2 3; do
    (cd "$scratch" && exec wine regedit /S settings.reg) >/dev/null 2>&1 || fail "the Wine prefix could not be set up"
    if wine reg query 'HKCU\Control Panel\Desktop' /v LogPixels 2>/dev/null | tr -d '\r' |
      grep -qi "LogPixels.*REG_DWORD.*0x$(printf '%x' "$dpi")\$"; then
      applied=1
      break
    fi
  done
  [[ -n "$applied" ]] || fail "Wine did not take the desktop's DPI of $dpi"

  (cd "$program" && exec wine velq.exe) >/dev/null 2>"$log" &
  velq_pid=$!
  local window
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^NORVEL$' 2>/dev/null | head -n 1) ||
    fail "no window titled NORVEL appeared ($screen at $dpi dpi); velq wrote: $(cat "$log")"

  local info x y w h
  info=$(xwininfo -id "$window")
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  [[ "${w}x${h}+${x}+${y}" == "$expected" ]] ||
    fail "on a $screen screen at $dpi dpi the window is ${w}x${h}+${x}+${y}, not $expected"

  # The engine's view fills the client area once its frame is painted: the middle of the
  # window turns from the unpainted black to the notice's light background.
  local mean=0
  for _ in $(seq 50); do
    import -window root "$scratch/screen.png" 2>/dev/null
    mean=$(convert "$scratch/screen.png" -crop "$((w / 2))x$((h / 2))+$((x + w / 4))+$((y + h / 4))" +repage \
      -colorspace Gray -format '%[fx:mean]' info:)
    awk -v m="$mean" 'BEGIN { exit !(m > 0.9) }' && break
    sleep 0.1
  done
  awk -v m="$mean" 'BEGIN { exit !(m > 0.9) }' || fail "the view did not draw into the window (mean $mean)"

  # The key press closes the window, so sending the release finds no window: only the exit counts.
  xdotool key --window "$window" alt+F4 >/dev/null 2>&1 || true
  local status=
  for _ in $(seq 200); do
    if ! kill -0 "$velq_pid" 2>/dev/null; then
      status=0
      wait "$velq_pid" || status=$?
      break
    fi
    sleep 0.05
  done
  velq_pid=
  [[ -n "$status" ]] || fail "velq did not end within 10 s of Alt+F4"
  [[ "$status" == 0 ]] || fail "velq ended with exit code $status after Alt+F4; it wrote: $(cat "$log")"

  # The program writes Windows line ends.
  sed -i 's/\r$//' "$log"
  local registered expected_plugins
  registered=$(grep '^velq: plug-in ' "$log" || true)
  expected_plugins=$(printf 'velq: plug-in %s registered\n' emoji_picker file_selector firebase_core \
    secure_storage webrtc gallery_saver geolocation audio_recorder share url_launcher)
  [[ "$registered" == "$expected_plugins" ]] || fail "the plug-ins registered as
$registered
and not as
$expected_plugins"
  grep -qF 'velq: the application module data\app.so is not available on this build' "$log" ||
    fail "the engine did not say that the application module is not available: $(cat "$log")"
  [[ "$(tail -n 1 "$log")" == "velq: the engine has shut down" ]] ||
    fail "the engine was not shut down last: $(cat "$log")"
  echo "velq under Wine: $screen at $dpi dpi: window ${w}x${h}+${x}+${y}, 10 plug-ins, exit 0"
  # Wine's desktop process keeps the screen it started on: the next case starts afresh.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# 90 % of the work area, centred; then the caps of 1200 x 800 logical pixels at 1.5 x scale.
run_case 1280x720 96 1152x648+64+36
run_case 2560x1400 144 1800x1200+379+99
