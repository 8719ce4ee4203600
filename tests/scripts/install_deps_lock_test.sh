#!/usr/bin/env bash
# The install script's wait for a package lock that another process holds: it waits until the lock is free and
# then says how long it waited by the clock, the time its checks of the lock take included (here a listing of the
# locks that is slow, as on a loaded machine). Usage: install_deps_lock_test.sh SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
holder=""
cleanup() {
  # The holder lets go once told or once its folder is gone, whichever way this script ends.
  touch "$work/release" 2>/dev/null || true
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

lock="$work/lock"
touch "$lock"
mkdir "$work/bin"
printf '#!/bin/sh\nsleep 2\nexec %s "$@"\n' "$(command -v lslocks)" > "$work/bin/lslocks"
chmod +x "$work/bin/lslocks"
export KV_APT_LOCK_PATHS="^$lock\$"

# Another process holds the lock until it is told to let go (or its folder is gone); it keeps no output of
# ours open, so nothing waits for it.
flock "$lock" sh -c 'while [ -d "$2" ] && [ ! -e "$1" ]; do sleep 0.1; done' holder "$work/release" "$work" \
  </dev/null >/dev/null 2>&1 &
holder=$!
for _ in $(seq 300); do
  lslocks --noheadings --raw --output PATH | grep -qx "$lock" && break
  sleep 0.1
done
export PATH="$work/bin:$PATH"

( sleep 8; touch "$work/release" 2>/dev/null ) &
# The clock is read right around the wait, in the shell that waits, so a slow start of that shell on a busy
# machine is not counted as waiting.
said=$(source "$script"; date +%s%N > "$work/start"; wait_for_package_lock; date +%s%N > "$work/end")
elapsed_ms=$((($(cat "$work/end") - $(cat "$work/start")) / 1000000))
reported=$(printf '%s\n' "$said" | sed -n 's/^The package lock is free after \([0-9]*\) s\.$/\1/p')

failed=0
if ! printf '%s\n' "$said" | grep -q "^Waiting for the package lock, held by flock (process [0-9]*), up to"; then
  echo "FAIL: no word of the wait: $said"
  failed=1
fi
if [ -z "$reported" ]; then
  echo "FAIL: no time waited told: $said"
  failed=1
# Whole seconds are told: right within a second either way, and a little for reading the clock.
elif [ $((reported * 1000)) -lt $((elapsed_ms - 1200)) ] || [ $((reported * 1000)) -gt $((elapsed_ms + 1200)) ]; then
  echo "FAIL: told $reported s, waited $elapsed_ms ms"
  failed=1
fi
echo "$((1 - failed)) passed, $failed failed"
exit "$failed"
