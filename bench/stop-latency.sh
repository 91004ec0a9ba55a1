#!/usr/bin/env bash
# How long a stop takes during a 4K encode: batch_run stops its one job
# after STOP_MS (as the stop button does) and --report-jobs prints when the
# job ended; the difference is what the user waits after pressing the stop.
# A noisy picture keeps x264 busy, as real footage does.
#
# usage: bench/stop-latency.sh [BUILD_DIR]
#   BUILD_DIR  build tree holding bench/batch_run (default: build)
#   STOP_MS=3000   when the stop comes, after the job was queued
#   CMODES="0 1 2" the encoder modes to measure (veryfast, medium, veryslow)
#   BATCH_RUN=...  another batch_run to measure (e.g. one built from an older commit)
#   WORK=...   folder for the clip and the outputs (default: BUILD_DIR/bench/work-stop)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
stop_ms=${STOP_MS:-3000}
cmodes=${CMODES:-0 1 2}
batch_run=${BATCH_RUN:-$build/bench/batch_run}
work=${WORK:-$build/bench/work-stop}
[ -x "$batch_run" ] || { echo "missing $batch_run: build the batch_run target" >&2; exit 1; }
mkdir -p "$work/in" "$work/out" "$work/home"

src=$work/in/noise_2160p30_4s.mp4
if [ ! -s "$src" ]; then
    ffmpeg -nostdin -v error -y -f lavfi \
        -i "testsrc2=size=3840x2160:rate=30,noise=alls=30:allf=t" -t 4 \
        -c:v libx264 -preset ultrafast -crf 28 "$src"
fi

export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
for cmode in $cmodes; do
    # A stopped batch exits with 1.
    report=$("$batch_run" --report-jobs --stop-after-ms "$stop_ms" --level 90 --cmode "$cmode" \
        --out "$work/out" "$src" 2>&1 >/dev/null || true)
    ended=$(sed -n 's/^jobs_ended=1 seconds=\([0-9.]*\).*/\1/p' <<<"$report")
    awk -v c="$cmode" -v e="$ended" -v s="$stop_ms" \
        'BEGIN { printf "cmode=%s stop_after_s=%.3f ended_s=%.3f wait_s=%.3f\n", c, s / 1000, e, e - s / 1000 }'
done
