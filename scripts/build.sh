#!/usr/bin/env bash
# Configures (once) and builds the project into build/ (or $FH_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FH_BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  # A warning fails the project's own builds (a plain configure lets it by).
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFH_WERROR=ON "$@"
fi
cmake --build "$build" --parallel "$(nproc)"
