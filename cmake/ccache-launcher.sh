#!/usr/bin/env bash
# ccache-launcher.sh SOURCE_ROOT CCACHE COMPILER ARGS...
# Runs a compile through ccache with entries that do not depend on the checkout's folder: paths below the source
# root are made relative to the working folder (also those ccache does not know as paths, such as the precompiled
# header handed over with -Xclang) and the working folder is not hashed, so a clone elsewhere hits the entries of
# an earlier build of the same tree. A precompiled header is made without ccache and gets a checksum file beside
# it (<name>.sum) that ccache hashes in place of the header itself, which is tens of megabytes: the checksum of the
# header's preprocessed text and of the compile line with the source root taken out, the same in every checkout of
# the same tree.
root=$1
ccache=$2
shift 2
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_DEPEND=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_PCH_EXTSUM=1

# The source root as seen from the working folder (the build folder, or one below it).
rel=.
dir=$PWD
while [ "$dir" != "$root" ] && [ "$dir" != / ]; do
  case "$dir" in
  "$root"/*) dir=${dir%/*}; rel=$rel/.. ;;
  *) rel=; break ;;
  esac
done
rel=${rel#./}
if [ -n "$rel" ]; then
  args=()
  for a in "$@"; do
    case "$a" in
    "$root") a=$rel ;;
    "$root"/*) a=$rel/${a#"$root"/} ;;
    -I"$root") a=-I$rel ;;
    -I"$root"/*) a=-I$rel/${a#-I"$root"/} ;;
    esac
    args+=("$a")
  done
  set -- "${args[@]}"
fi
out=
prev=
for a in "$@"; do
  [ "$prev" = "-o" ] && out=$a
  prev=$a
done
case "$out" in
*.gch|*.pch) ;;
*) exec "$ccache" "$@" ;;
esac

# A precompiled header names the files it was made from by their full paths and is refused where they are
# missing: it is made here, never taken from the cache of another checkout.
"$@" || exit $?

# The same compile line without its outputs and without making a header, preprocessed to standard output.
args=("$@")
keep=()
for ((i = 1; i < ${#args[@]}; i++)); do
  a=${args[i]}
  case "$a" in
  -o|-MT|-MF|-MQ) ((i++)); continue ;;
  -MD|-MMD|-c) continue ;;
  -Xclang)
    if [ "${args[i+1]}" = "-emit-pch" ]; then ((i++)); continue; fi ;;
  esac
  keep+=("$a")
done
{
  printf '%s\n' "${keep[@]}" | sed "s|$root|.|g"
  "${args[0]}" "${keep[@]}" -E -P
} | sha256sum > "$out.sum.tmp" && mv "$out.sum.tmp" "$out.sum"
