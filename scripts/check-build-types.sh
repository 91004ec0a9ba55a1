#!/usr/bin/env bash
# The release check, slow and not part of CI: every target of each build type built with -Werror.
# Into build-types/<Type> (or $FH_BUILD_ROOT/<Type>), one type after another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${FH_BUILD_ROOT:-$root/build-types}
for type in Release RelWithDebInfo Debug MinSizeRel; do
  start=$SECONDS
  cmake -S "$root" -B "$build_root/$type" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DFH_WERROR=ON
  # Ninja runs in parallel by itself; CMAKE_BUILD_PARALLEL_LEVEL bounds it.
  cmake --build "$build_root/$type"
  echo "$type: built in $((SECONDS - start)) s"
done
