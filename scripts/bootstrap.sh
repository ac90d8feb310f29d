#!/usr/bin/env bash
# Installs everything NORVEL needs to build, run and test on Debian 12, as root.
# Safe to run again: it does nothing when the packages and TDLib are already in place.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# TDLib 1.8.67 as published on npm; one libtdjson.so, unpacked inside the checkout.
tdlib_package="@prebuilt-tdlib/linux-x64-glibc"
tdlib_version="0.1008067.0"
tdlib_dir="$top/.deps/tdlib"

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  # the check of unity-built targets' file-local names (scripts/unity-collisions)
  universal-ctags
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev qt6-qpa-plugins
  libqt6svg6 qt6-image-formats-plugins
  # the device position (the GeoClue plug-in serves it on Linux)
  qt6-positioning-dev libqt6positioning6-plugins
  # the statistics graphs
  qt6-charts-dev
  # the page view of bot mini-apps (pulls Qt WebChannel)
  qt6-webengine-dev
  # libraries the program calls
  qtkeychain-qt6-dev qcoro-qt6-dev libsimdjson-dev nlohmann-json3-dev libssl-dev
  libqrencode-dev librlottie-dev zlib1g-dev libpng-dev libicu-dev libpsl-dev publicsuffix
  # call media
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-nice gstreamer1.0-tools
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick dbus dbus-x11 gnome-keyring libsecret-tools libglib2.0-bin
  iproute2 util-linux fonts-dejavu-core
  # a real notification server for the notifier's end-to-end test, and notify-send to try one
  dunst libnotify-bin
  # an independent media server the group-call engine is tested against; the tests start their
  # own instance, so the package's system service is stopped and disabled after installing
  janus
  # the flags of the sign-in country row and every emoji in texts
  fonts-noto-color-emoji
  # the Unicode emoji list the emoji picker's table is made from at build time
  unicode-data
  # the icons of every view, compiled in as a resource
  fonts-material-design-icons-iconfont
  # the desktop: native on Wayland, its own file dialogs through its portal, and the checks and
  # database of the installed desktop entry and AppStream metainfo. The portal service itself
  # is the desktop's (the package recommends it): on this machine the test buses would start
  # it, and it would answer the tests in place of their own stand-ins.
  qt6-wayland qt6-xdgdesktopportal-platformtheme desktop-file-utils appstream
  # velq: the X11 title-bar hint, and the Windows side built by the cross compiler
  libxcb1-dev g++-mingw-w64-x86-64-posix
  wine wine64 xdotool  # the cross-built velq.exe started and closed under Wine
)
# npm fetches TDLib; a machine whose Node.js already brings npm keeps its own.
command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "bootstrap: installing ${#missing[@]} Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The calls tests start their own Janus with a private configuration; the system service the
# package brings must not run beside them, now or after a reboot.
if command -v systemctl >/dev/null; then
  if [[ -d /run/systemd/system ]]; then
    systemctl disable --now janus.service >/dev/null 2>&1 || true
  else
    systemctl disable janus.service >/dev/null 2>&1 || true
  fi
fi

if [[ ! -f "$tdlib_dir/libtdjson.so" || "$(cat "$tdlib_dir/VERSION" 2>/dev/null)" != "$tdlib_version" ]]; then
  echo "bootstrap: fetching TDLib ($tdlib_package@$tdlib_version)"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent "$tdlib_package@$tdlib_version" >/dev/null)
  tar -xzf "$work"/*.tgz -C "$work"
  lib=$(find "$work/package" -name 'libtdjson.so*' -type f | head -n 1)
  [[ -n "$lib" ]] || { echo "bootstrap: the TDLib package holds no libtdjson.so" >&2; exit 1; }
  rm -rf "$tdlib_dir"
  mkdir -p "$tdlib_dir"
  cp "$lib" "$tdlib_dir/libtdjson.so"
  echo "$tdlib_version" > "$tdlib_dir/VERSION"
fi
