#!/usr/bin/env bash
# Adding files through the main window against the headless analysis: for
# each count N, N small generated clips in one folder are dropped on the real
# window offscreen (bench/add_window_run: from the drop to the last row
# listed, thumbnails included) and analysed by batch_run --analyse-only
# (rows only, several at once as the window does, no thumbnails). Prints
# both times, their ratio, the window's resident size before the drop and
# with N rows, and the heap the rows hold, per row.
#
# usage: bench/add-files.sh [BUILD_DIR]
#   BUILD_DIR  build tree holding bench/add_window_run and bench/batch_run
#   COUNTS="100 1000"  files per run
#   WORK=...   folder for the clips (default: BUILD_DIR/bench/work-add)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
counts=${COUNTS:-"100 1000"}
work=${WORK:-$build/bench/work-add}
window=$build/bench/add_window_run
batch_run=$build/bench/batch_run
for tool in "$window" "$batch_run"; do
  [ -x "$tool" ] || { echo "missing $tool: build the add_window_run and batch_run targets" >&2; exit 1; }
done
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
mkdir -p "$work/home"

src=$work/small_320x240_1s.mp4
small_clip "$src"

echo "machine: $(nproc) CPUs; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in $counts; do
  in=$work/in_$n
  if [ "$(find "$in" -name '*.mp4' 2>/dev/null | wc -l)" -ne "$n" ]; then
    rm -rf "$in"
    mkdir -p "$in"
    for i in $(seq -w 1 "$n"); do cp "$src" "$in/clip$i.mp4"; done
  fi
  headless=$(XDG_DATA_HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_CACHE_HOME=$work/home \
    "$batch_run" --analyse-only "$in")
  shown=$(QT_QPA_PLATFORM=offscreen "$window" "$in")
  hs=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$headless")
  ws=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$shown")
  rows=$(sed -n 's/.*rows=\([0-9]*\).*/\1/p' <<<"$shown")
  before=$(sed -n 's/.*rss_kb_before=\([0-9]*\).*/\1/p' <<<"$shown")
  after=$(sed -n 's/.*rss_kb_after=\([0-9]*\).*/\1/p' <<<"$shown")
  heap_before=$(sed -n 's/.*heap_kb_before=\([0-9]*\).*/\1/p' <<<"$shown")
  heap_after=$(sed -n 's/.*heap_kb_after=\([0-9]*\).*/\1/p' <<<"$shown")
  [ "$rows" = "$n" ] || { echo "the window listed $rows rows of $n" >&2; exit 1; }
  printf "files %s: window %.2f s, headless %.2f s, ratio %s; window resident MB before %.0f, with %s rows %.0f (+%.0f); heap in use per row %s KiB\n" \
    "$n" "$ws" "$hs" "$(awk -v a="$ws" -v b="$hs" 'BEGIN { printf "%.2f", a / b }')" \
    "$((before / 1024))" "$rows" "$((after / 1024))" "$(((after - before) / 1024))" \
    "$(((heap_after - heap_before) / rows))"
done
