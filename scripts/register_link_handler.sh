#!/usr/bin/env bash
# Makes the program the desktop's handler of tg: links for the current user: puts its desktop
# entry into the user's applications folder, starting the given program, and names it the
# default application of x-scheme-handler/tg (through xdg-mime when it is installed, else in
# the user's mimeapps.list). It writes only below XDG_DATA_HOME and XDG_CONFIG_HOME (by default
# ~/.local/share and ~/.config).
#
#   scripts/register_link_handler.sh /path/to/velq
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:?usage: register_link_handler.sh <program>}
program=$(realpath -- "$program")

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
applications="$data_home/applications"
mkdir -p "$applications" "$config_home"

# The Exec key's quoting rules: the path in double quotes, with ", `, $ and \ escaped; then
# the string rule of desktop files, which doubles every backslash.
quoted=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')
# The entry is named after the application id; an entry of the former id this script wrote
# goes, and the scheme's default below names the new one.
id=org.norvel.norvel
rm -f "$applications/norvel.desktop"
entry="$applications/$id.desktop"
while IFS= read -r line; do
  if [[ $line == Exec=* ]]; then printf 'Exec="%s" %%u\n' "$quoted"; else printf '%s\n' "$line"; fi
done <"$top/data/norvel.desktop" >"$entry.tmp"
mv -f "$entry.tmp" "$entry"

if command -v xdg-mime >/dev/null; then
  xdg-mime default "$id.desktop" x-scheme-handler/tg
else
  list="$config_home/mimeapps.list"
  touch "$list"
  # Drop an earlier default for the scheme, then add ours under [Default Applications].
  awk -v line="x-scheme-handler/tg=$id.desktop" '
    /^\[/ { in_defaults = ($0 == "[Default Applications]") }
    in_defaults && /^x-scheme-handler\/tg=/ { next }
    { print }
    $0 == "[Default Applications]" { print line; added = 1 }
    END { if (!added) { print ""; print "[Default Applications]"; print line } }
  ' "$list" >"$list.tmp"
  mv -f "$list.tmp" "$list"
fi
if command -v update-desktop-database >/dev/null; then update-desktop-database "$applications" 2>/dev/null || true; fi
echo "tg: links now open with $program"
