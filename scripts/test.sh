#!/usr/bin/env bash
# Sets everything up, checks layering and format, builds, and runs the whole
# test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FH_BUILD_DIR:-$root/build}
bash "$root/scripts/deps.sh"
# Layering, format and the READMEs' paths first: they fail in seconds.
python3 "$root/scripts/check_layers.py"
python3 "$root/scripts/check_readme_paths.py"
bash "$root/scripts/check_format.sh"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# Libraries a caller keeps loaded in every test process (test-sanitized.sh):
# for the tests alone, not the build above.
if [ -n "${FH_TEST_PRELOAD:-}" ]; then
  export LD_PRELOAD=${LD_PRELOAD:+$LD_PRELOAD:}$FH_TEST_PRELOAD
fi
# Each test program once with all its cases in one process (ctest runs them
# apart), unless the caller picks tests.
if [ $# -eq 0 ]; then
  python3 "$root/scripts/run_programs_whole.py" "$build"
fi
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
