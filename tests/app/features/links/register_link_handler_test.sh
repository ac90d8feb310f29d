#!/usr/bin/env bash
# The desktop handler of tg: links: the entry lands in the user's applications folder with the
# given program quoted in Exec, the scheme's default names it (once, however often it runs),
# other defaults stay, and nothing is written outside the scratch folders.
set -euo pipefail
script=${1:?usage: register_link_handler_test.sh <register_link_handler.sh>}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$scratch/a b\$c" "$XDG_DATA_HOME/applications"
# An entry of the former application id, as an earlier version of the script wrote it.
printf '[Desktop Entry]\nType=Application\nName=NORVEL\nExec=velq %%u\n' >"$XDG_DATA_HOME/applications/norvel.desktop"
program="$scratch/a b\$c/velq"
touch "$program"
printf '[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/tg=other.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"
fail() { echo "FAIL: $*" >&2; exit 1; }

PATH="/usr/bin:/bin" "$script" "$program" >/dev/null
PATH="/usr/bin:/bin" "$script" "$program" >/dev/null
entry="$XDG_DATA_HOME/applications/org.norvel.norvel.desktop"
[[ -f "$entry" ]] || fail "no desktop entry"
[[ ! -e "$XDG_DATA_HOME/applications/norvel.desktop" ]] || fail "the former id's entry stayed"
grep -qx 'MimeType=x-scheme-handler/tg;' "$entry" || fail "no tg: scheme in the entry"
expected="Exec=\"$scratch/a b\\\\\$c/velq\" %u"
grep -qxF "$expected" "$entry" || fail "Exec is $(grep '^Exec=' "$entry"), expected $expected"
[[ $(grep -c '^Exec=' "$entry") == 1 ]] || fail "more than one Exec line"
if ! command -v xdg-mime >/dev/null; then
  list="$XDG_CONFIG_HOME/mimeapps.list"
  [[ $(grep -c '^x-scheme-handler/tg=' "$list") == 1 ]] || fail "the scheme's default is not single: $(cat "$list")"
  grep -qx 'x-scheme-handler/tg=org.norvel.norvel.desktop' "$list" || fail "the scheme's default is not ours"
  grep -qx 'text/html=browser.desktop' "$list" || fail "another default was lost"
fi
[[ -z $(find "$HOME" -mindepth 1 -print -quit) ]] || fail "wrote into the home folder"
echo "ok"
