#!/usr/bin/env bash
# Times a GIF batch of N generated animations through the headless batch
# (batch_run --session gif --jobs J) against gifsicle run with the program's
# argument vector over the same files through xargs -P J, for each J, and
# checks that both sides wrote the same bytes.
#
# usage: bench/gif-vs-gifsicle.sh [BUILD_DIR]
#   BUILD_DIR  build tree holding bench/batch_run (default: build)
#   N=6        animations in the batch
#   JOBS="1 2 3"  jobs at a time to measure
#   RUNS=3     runs per side and J
#   SIZE=640x360  RATE=15  SECONDS_PER_GIF=10   the generated animation
#   PIXSCALE=50  LEVEL=85   the GIF settings of the batch
#   BATCH_RUN=...  another batch_run to measure (e.g. one built from an older commit)
#   WORK=...   folder for the animations and the outputs (default: BUILD_DIR/bench/work-gif)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
build=$(cd "${1:-$root/build}" && pwd)
n=${N:-6}
job_counts=${JOBS:-1 2 3}
runs=${RUNS:-3}
size=${SIZE:-640x360}
rate=${RATE:-15}
gif_seconds=${SECONDS_PER_GIF:-10}
pixscale=${PIXSCALE:-50}
level=${LEVEL:-85}
work=${WORK:-$build/bench/work-gif}
batch_run=${BATCH_RUN:-$build/bench/batch_run}
[ -x "$batch_run" ] || { echo "missing $batch_run: build the batch_run target" >&2; exit 1; }
mkdir -p "$work/in" "$work/home"

src=$work/src_${size}_${rate}fps_${gif_seconds}s.gif
if [ ! -f "$src" ]; then
  echo "generating $src" >&2
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=$gif_seconds" \
    -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" "$src"
fi
rm -f "$work"/in/*
for i in $(seq -w 1 "$n"); do cp "$src" "$work/in/anim$i.gif"; done

export XDG_DATA_HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_CACHE_HOME=$work/home

# The program's argument vector for one animation: gifsicle [-U] --resize WxH
# INPUT [--colors=K] -O3 -o OUTPUT, from its size, frame count and the size of
# its global colour table.
width=${size%x*}
height=${size#*x}
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
           -of csv=p=0 "$src")
table_bits=$(( $(od -An -tu1 -j10 -N1 "$src") & 7 ))
w=$((width * pixscale / 100)); [ $w -gt 0 ] || w=1
h=$((height * pixscale / 100)); [ $h -gt 0 ] || h=1
unpack=()
[ "$frames" -gt 0 ] && [ $((width * height * frames)) -lt $((1 << 30)) ] && unpack=(-U)
step=0
if [ "$level" -gt 75 ]; then step=3; elif [ "$level" -gt 50 ]; then step=2; elif [ "$level" -gt 10 ]; then step=1; fi
colours=()
if [ "$table_bits" -gt 4 ] && [ $step -gt 0 ]; then
  reduced=$((table_bits - step)); [ $reduced -ge 4 ] || reduced=4
  colours=("--colors=$((1 << (reduced + 1)))")
fi
# Before and after the input; none of them holds a blank.
gif_before="${unpack[*]} --resize ${w}x$h"
gif_after="${colours[*]} -O3"
echo "gifsicle arguments: $gif_before INPUT $gif_after -o OUTPUT ($frames frames, colour table bits $table_bits)"

batch_out=$work/batch
gifsicle_out=$work/gifsicle
batch_cmd() { # jobs
  "$batch_run" --session gif --jobs "$1" --pixscale "$pixscale" --level "$level" \
    --out "$batch_out" --subdir 0 --report-jobs "$work/in" 2> "$work/batch_log.txt"
}
gifsicle_one() { # in out
  # shellcheck disable=SC2086 # split on purpose
  gifsicle $gif_before "$1" $gif_after -o "$2"
}
xargs_cmd() { # jobs
  for f in "$work"/in/*.gif; do printf '%s\n%s\n' "$f" "$gifsicle_out/$(basename "$f")"; done |
    xargs -d '\n' -P "$1" -n 2 bash -c 'gifsicle_one "$0" "$1"'
}
export -f batch_cmd gifsicle_one xargs_cmd
export batch_run batch_out gifsicle_out work pixscale level gif_before gif_after

# The batch's own time from the start of its jobs to the end of the last
# one, without reading the files in (which the program does when files are
# added, not when the batch starts): appended to RESULTS.phase.
jobs_phase() { # results_file
  grep '^jobs_ended=' "$work/batch_log.txt" | tail -n1 | sed 's/.* seconds=\([0-9.]*\).*/\1/' >> "$1.phase"
}
run_batch() { rm -rf "$batch_out"; timed "$1" bash -c 'batch_cmd "$0"' "$2"; jobs_phase "$1"; }
run_xargs() { rm -rf "$gifsicle_out"; mkdir -p "$gifsicle_out"; timed "$1" bash -c 'xargs_cmd "$0" 2>/dev/null' "$2"; }

echo "machine: $(nproc) CPUs; $n animations $size ${rate} fps ${gif_seconds} s; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
compare_sides "$job_counts" "$runs" "$work"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- Outputs of the last runs, byte for byte -------------------------------------
status=0
for f in "$work"/in/*.gif; do
  name=$(basename "$f")
  cmp -s "$batch_out/$name" "$gifsicle_out/$name" ||
    { echo "PARITY: $name differs between the batch and gifsicle" >&2; status=1; }
done
[ $status -eq 0 ] && echo "parity: $n outputs byte-identical"
exit $status
