#!/usr/bin/env bash
# Fuzzes the readers of file bytes with libFuzzer (not part of CI).
# Usage: scripts/fuzz.sh [seconds] [target...]
#   seconds  how long each target runs (600 unless given)
#   target   names from fuzz/CMakeLists.txt without "fuzz_" (all unless given)
# FH_FUZZ_JOBS targets run at once (3 unless set), one core each.
# Builds in build-fuzz/ (or $FH_FUZZ_BUILD_DIR) with Debian's clang 14 and
# its libFuzzer (libclang-rt-14-dev), installed here when missing; the normal
# build needs neither. Seeds are made at run time (fuzz/seeds.sh); inputs
# found are kept in build-fuzz/corpus/<target>, crashes, hangs and leaks in
# build-fuzz/artifacts/<target>, the log of each run in build-fuzz/logs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FH_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FH_FUZZ_JOBS:-3}
seconds=600
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

bash "$root/scripts/deps.sh"
need=()
for p in clang-14 libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

if [ ! -f "$build/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz" -B "$build" -G Ninja
fi
cmake --build "$build" -j "$jobs"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(grep -v '^$' "$build/targets.txt")
fi

# UBSan's reports end the run like ASan's; the leak check stays on.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0}

run_one() {
  local target=$1
  local seeds=$build/seeds/$target corpus=$build/corpus/$target
  local artifacts=$build/artifacts/$target/ log=$build/logs/$target.log
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  rm -rf "$seeds"
  bash "$root/fuzz/seeds.sh" "$target" "$seeds"
  local rc=0
  "$build/fuzz_$target" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=5 \
    -rss_limit_mb=2048 -max_len=262144 -print_final_stats=1 \
    -artifact_prefix="$artifacts" >"$log" 2>&1 || rc=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$rc" -eq 0 ]; then
    echo "$target: clean, ${runs:-?} runs in ${seconds} s"
  else
    echo "$target: FOUND something (rc $rc), see $log and $artifacts"
  fi
  return "$rc"
}

failed=0
running=0
for target in "${targets[@]}"; do
  if [ ! -x "$build/fuzz_$target" ]; then
    echo "no fuzz target $target" >&2
    failed=1
    continue
  fi
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
