#!/usr/bin/env bash
# The intake's analysis on 1..N threads: COUNT small generated clips taken by
# IntakeWorker (bench/intake_threads), each thread count in a fresh process
# RUNS times (a fresh process is what batch_run and a first drop pay: no
# thread has a warm heap yet). Prints per thread count the medians of wall
# seconds, CPU seconds (user + system) and page faults. On a loaded machine
# compare the CPU seconds and faults, not the wall time alone.
#
# usage: bench/analysis-threads.sh [BUILD_DIR]
#   COUNT=300        clips
#   THREADS="1 2 4 8"
#   RUNS=5
#   WORK=...         folder for the clips (default: BUILD_DIR/bench/work-threads)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
count=${COUNT:-300}
thread_counts=${THREADS:-"1 2 4 8"}
runs=${RUNS:-5}
work=${WORK:-$build/bench/work-threads}
tool=$build/bench/intake_threads
[ -x "$tool" ] || { echo "missing $tool: build the intake_threads target" >&2; exit 1; }
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"

mkdir -p "$work/home"
src=$work/small_320x240_1s.mp4
small_clip "$src"
in=$work/in_$count
if [ "$(find "$in" -name '*.mp4' 2>/dev/null | wc -l)" -ne "$count" ]; then
  rm -rf "$in"
  mkdir -p "$in"
  for i in $(seq -w 1 "$count"); do cp "$src" "$in/clip$i.mp4"; done
fi

echo "machine: $(nproc) CPUs; load: $(cut -d' ' -f1-3 /proc/loadavg); $count clips"
for t in $thread_counts; do
  out=$work/threads_$t.txt
  : > "$out"
  for _ in $(seq "$runs"); do
    XDG_DATA_HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_CACHE_HOME=$work/home \
      "$tool" --runs 1 --threads "$t" "$in"/*.mp4 |
      sed -n 's/.*rows=\([0-9]*\) wall=\([0-9.]*\) cpu=\([0-9.]*\) faults=\([0-9]*\).*/\2 \3 \4 \1/p' >> "$out"
  done
  rows=$(awk 'NR == 1 { print $4 }' "$out")
  [ "$rows" = "$count" ] || { echo "threads $t: $rows rows of $count" >&2; exit 1; }
  echo "threads $t: median wall s $(median 1 "$out"), cpu s $(median 2 "$out"), page faults $(median 3 "$out")"
done
