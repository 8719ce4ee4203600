#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/debian-packages.txt")
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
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
