#!/usr/bin/env bash
# Starts the servers the tests need on loopback, runs every test, stops the servers.
set -euo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
state="$build/test-servers"
"$here/test-servers.sh" start "$state"
trap '"$here/test-servers.sh" stop "$state"' EXIT
set -a
# shellcheck disable=SC1091
. "$state/env"
set +a
export QT_QPA_PLATFORM=offscreen
# Two tests more than cores: many of them wait on a server or a child process much of the time.
ctest --test-dir "$build" --output-on-failure -j $((jobs + 2))
