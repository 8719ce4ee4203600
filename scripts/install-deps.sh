#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are missing.
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# On a machine just started, the system's own package run (unattended upgrades, apt-daily) can hold the package
# locks for some minutes: wait for it, up to apt's lock timeout, instead of failing at once. The time waited is
# the clock's, checks of the lock included.
lock_timeout=${KV_APT_LOCK_TIMEOUT:-1200}
# The locks waited for: apt's and dpkg's (a pattern of their paths for awk).
lock_paths=${KV_APT_LOCK_PATHS:-'^/var/lib/(dpkg/lock(-frontend)?|apt/lists/lock|apt/archives/lock)$'}
package_lock_holder() {
  $sudo lslocks --noheadings --raw --output PATH,PID,COMMAND 2>/dev/null \
    | awk -v paths="$lock_paths" '$1 ~ paths { print $3 " (process " $2 ")"; exit }'
}
wait_for_package_lock() {
  local holder start=$SECONDS said=""
  while holder=$(package_lock_holder) && [ -n "$holder" ]; do
    if [ -z "$said" ]; then
      echo "Waiting for the package lock, held by $holder, up to ${lock_timeout} s ..."
      said=1
    fi
    if [ $((SECONDS - start)) -ge "$lock_timeout" ]; then
      echo "install-deps.sh: the package lock is still held by $holder after $((SECONDS - start)) s" >&2
      exit 1
    fi
    sleep 2
  done
  [ -z "$said" ] || echo "The package lock is free after $((SECONDS - start)) s."
}
# Sourced (by its test), the script only defines its functions.
if [ "${BASH_SOURCE[0]}" != "$0" ]; then
  return 0
fi
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/debian-packages.txt")
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
apt_get() {
  wait_for_package_lock
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout="$lock_timeout" "$@"
}
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The EDIFACT reader of the tests, as the committed lockfile pins it: fetched from the registry and checked
# against the lockfile's checksum (no npm, which brings some 350 Debian packages of its own).
tools="$here/../tests/tools"
lock="$tools/package-lock.json"
if [ ! -f "$tools/node_modules/edifact/package.json" ] || [ "$lock" -nt "$tools/node_modules" ]; then
  version=$(sed -n '/"node_modules\/edifact"/,/}/s/.*"version": *"\([^"]*\)".*/\1/p' "$lock")
  integrity=$(sed -n '/"node_modules\/edifact"/,/}/s/.*"integrity": *"sha512-\([^"]*\)".*/\1/p' "$lock")
  tgz=$(mktemp)
  trap 'rm -f "$tgz"' EXIT
  curl -fsSL --retry 3 -o "$tgz" "https://registry.npmjs.org/edifact/-/edifact-$version.tgz"
  if [ "$(openssl dgst -sha512 -binary "$tgz" | base64 -w0)" != "$integrity" ]; then
    echo "install-deps.sh: edifact-$version.tgz does not match the checksum in $lock" >&2
    exit 1
  fi
  rm -rf "$tools/node_modules"
  mkdir -p "$tools/node_modules/edifact"
  tar -xzf "$tgz" -C "$tools/node_modules/edifact" --strip-components=1 --no-same-owner
  touch "$tools/node_modules"
fi
