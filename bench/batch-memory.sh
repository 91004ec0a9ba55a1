#!/usr/bin/env bash
# Resident size of the headless batch from job to job: N generated 1080p clips
# through batch_run --report-jobs, once with 1 job at a time and once with
# J. Each job end prints the resident size and the allocator's view of the
# heap (in use by the program / kept free by the allocator); a heap in use
# that grows from job to job is a leak, a resident size that grows while it
# does not is freed memory the allocator keeps.
#
# usage: bench/batch-memory.sh [BUILD_DIR]
#   BUILD_DIR  build tree holding bench/batch_run (default: build)
#   N=20       jobs in the batch
#   J=3        jobs at a time of the second run
#   SECONDS_PER_CLIP=3
#   CMODE=0    the batch's encoder mode (0 is the program's default)
#   BATCH_RUN=...  another batch_run to measure (e.g. one built from an older commit)
#   WORK=...   folder for the clips and the outputs (default: BUILD_DIR/bench/work-memory)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
n=${N:-20}
jobs=${J:-3}
clip_seconds=${SECONDS_PER_CLIP:-3}
cmode=${CMODE:-0}
batch_run=${BATCH_RUN:-$build/bench/batch_run}
work=${WORK:-$build/bench/work-memory}
[ -x "$batch_run" ] || { echo "missing $batch_run: build the batch_run target" >&2; exit 1; }
mkdir -p "$work/in" "$work/home"

src=$work/src_1080p30_${clip_seconds}s.mp4
if [ ! -f "$src" ]; then
  echo "generating $src" >&2
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$clip_seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$clip_seconds,aformat=channel_layouts=stereo" \
    -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -shortest "$src"
fi
rm -f "$work"/in/*
for i in $(seq -w 1 "$n"); do cp "$src" "$work/in/clip$i.mp4"; done

# A profile of its own, so no stored settings of this machine take part.
export XDG_DATA_HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_CACHE_HOME=$work/home

echo "machine: $(nproc) CPUs; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for j in 1 "$jobs"; do
  out=$work/out
  rm -rf "$out"
  log=$work/memory_j$j.txt
  /usr/bin/time -f "peak_rss_kb=%M wall_s=%e" -o "$work/time_j$j.txt" \
    "$batch_run" --jobs "$j" --hw 0 --cmode "$cmode" --out "$out" --subdir 0 \
    --report-jobs "$work/in" 2> "$log" > /dev/null ||
    { echo "batch_run failed (jobs $j): see $log" >&2; exit 1; }
  grep -E '^(jobs_ended|batch_ended)' "$log" | awk -v j="$j" '
    { for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] } }
    /^jobs_ended/ { e = v["jobs_ended"]; last = e; rss[e] = v["rss_kb"]; use[e] = v["heap_in_use_kb"]
                    if (v["rss_kb"] > top) top = v["rss_kb"] }
    /^batch_ended/ { end_rss = v["rss_kb"]; end_use = v["heap_in_use_kb"] }
    END {
      printf "jobs %s: resident MB after job 1 %.0f, after job %d %.0f (difference %+.0f); highest at a job end %.0f\n",
             j, rss[1] / 1024, last, rss[last] / 1024, (rss[last] - rss[1]) / 1024, top / 1024
      printf "jobs %s: heap in use KB after job 1 %d, after job %d %d; after the batch: resident MB %.0f, heap in use KB %d\n",
             j, use[1], last, use[last], end_rss / 1024, end_use
    }'
  echo "jobs $j: $(cat "$work/time_j$j.txt") (the whole run; $log has every job end)"
done
