#!/usr/bin/env bash
# A tg: link given to a second start on the same profile: the second start ends at once with 0,
# and the running program, signed in on the fixture, shows the link's chat.
# With "busy", the first program is stopped for three seconds while the second starts: the
# second waits for it instead of starting beside it on the same profile, and hands its link
# over once the first runs again.
set -euo pipefail
app=${1:?usage: handed_over_link_test.sh <fixture_app> [busy]}
busy=${2:-}
profile=$(mktemp -d)
first=""
cleanup() {
  [[ -n "$first" ]] && kill "$first" 2>/dev/null || true
  rm -rf "$profile"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The first program stays long enough for a second start slowed by a busy machine to find it.
# It ends as soon as the link's chat is on top; with "busy" only once told so (SIGUSR1), so that
# its socket and lock are still there to be looked at once the second start ended.
early=(--until chat)
[[ "$busy" == busy ]] && early+=(--hold)
"$app" --profile "$profile" --size 480x800 --lang en --shot "$profile/shot.png" --after 15000 "${early[@]}" \
  >"$profile/first.out" &
first=$!
# The first start listens once its channel's socket is there (its lock is in the profile's folder).
listening() {
  local entry
  for entry in "$profile"/run/norvel/instance-*; do
    [[ -S "$entry" ]] && return 0
  done
  return 1
}
for _ in $(seq 1 100); do
  listening && break
  sleep 0.1
done
listening || fail "the first start does not listen"
# The first start is up once it shows the signed-in home.
for _ in $(seq 1 400); do
  grep -q '^home: shown' "$profile/first.out" && break
  sleep 0.05
done
grep -q '^home: shown' "$profile/first.out" || fail "the first start shows no home: $(cat "$profile/first.out")"
start=$(date +%s%N)
# A second program that went on starting beside the first would never end by itself: the
# bounds leave room for a machine busy with other tests.
limit=10000
if [[ "$busy" == busy ]]; then
  kill -STOP "$first"
  ( sleep 3; kill -CONT "$first" ) &
  limit=16000
fi
timeout 20 "$app" --profile "$profile" "tg://resolve?domain=tea" >"$profile/second.out" || fail "the second start ended with $?"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
(( elapsed < limit )) || fail "the second start took $elapsed ms"
if [[ "$busy" == busy ]]; then
  (( elapsed >= 2500 )) || fail "the second start did not wait for the stopped first one ($elapsed ms)"
  shopt -s nullglob
  sockets=("$profile"/run/norvel/instance-*)
  (( ${#sockets[@]} == 1 )) || fail "the profile's socket is not as the first left it: ${sockets[*]}"
  [[ -e "$profile/data/norvel-fixture/instance.lock" ]] || fail "the profile's lock is not as the first left it"
  kill -USR1 "$first" 2>/dev/null || true
fi
status=0
wait "$first" || status=$?
first=""
[[ $status == 0 ]] || fail "the first start ended with $status"
grep -q '^top: ' "$profile/first.out" || fail "no page reported: $(cat "$profile/first.out")"
grep -q '^top: chat' "$profile/first.out" || fail "the link's chat is not on top: $(cat "$profile/first.out")"
echo ok
