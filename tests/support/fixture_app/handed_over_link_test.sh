#!/usr/bin/env bash
# A tg: link given to a second start on the same profile: the second start ends at once with 0,
# and the running program, signed in on the fixture, shows the link's chat.
set -euo pipefail
app=${1:?usage: handed_over_link_test.sh <fixture_app>}
profile=$(mktemp -d)
first=""
cleanup() {
  [[ -n "$first" ]] && kill "$first" 2>/dev/null || true
  rm -rf "$profile"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$app" --profile "$profile" --size 480x800 --lang en --shot "$profile/shot.png" --after 7000 >"$profile/first.out" &
first=$!
# The first start listens once its channel's socket is there.
for _ in $(seq 1 100); do
  compgen -G "$profile/run/norvel/instance-*" >/dev/null && break
  sleep 0.1
done
compgen -G "$profile/run/norvel/instance-*" >/dev/null || fail "the first start does not listen"
sleep 2
start=$(date +%s%N)
timeout 20 "$app" --profile "$profile" "tg://resolve?domain=tea" >"$profile/second.out" || fail "the second start ended with $?"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
(( elapsed < 5000 )) || fail "the second start took $elapsed ms"
status=0
wait "$first" || status=$?
first=""
[[ $status == 0 ]] || fail "the first start ended with $status"
grep -q '^top: ' "$profile/first.out" || fail "no page reported: $(cat "$profile/first.out")"
grep -q '^top: chat' "$profile/first.out" || fail "the link's chat is not on top: $(cat "$profile/first.out")"
echo ok
