#!/usr/bin/env bash
# Times a batch of N generated 1080p clips through the headless batch
# (batch_run --jobs J) against the same ffmpeg command line run over the same
# files through xargs -P J, for each J, and checks that both sides made the
# same thing (x264 option strings, frame counts, packets).
#
# usage: bench/batch-vs-xargs.sh [BUILD_DIR]
#   BUILD_DIR  build tree holding bench/batch_run (default: build)
#   N=6        clips in the batch
#   JOBS="1 2 3"  jobs at a time to measure
#   RUNS=3     runs per side and J
#   SECONDS_PER_CLIP=5
#   WORK=...   folder for the clips and the outputs (default: BUILD_DIR/bench/work-batch)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
build=$(cd "${1:-$root/build}" && pwd)
n=${N:-6}
job_counts=${JOBS:-1 2 3}
runs=${RUNS:-3}
clip_seconds=${SECONDS_PER_CLIP:-5}
work=${WORK:-$build/bench/work-batch}
batch_run=$build/bench/batch_run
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

# The batch: method 1 (medium), hardware off, level 100, so the frame rate is
# kept and the video bit rate is the source's.
batch_out=$work/batch
ffmpeg_out=$work/ffmpeg
batch_cmd() { # jobs
  "$batch_run" --jobs "$1" --hw 0 --cmode 1 --level 100 --out "$batch_out" --subdir 0 \
    --report-jobs "$work/in" 2> "$work/batch_log.txt"
}

# The bit rate the batch gives x264 comes from the source's facts; a first run
# reads it from its output, which the parity check compares later anyway.
rm -rf "$batch_out"
batch_cmd 1 >/dev/null || { echo "batch_run failed: see $work/batch_log.txt" >&2; exit 1; }
kbps=$(x264_sei "$batch_out/clip$(printf "%0${#n}d" 1).mp4" | grep -o ' bitrate=[0-9]*' | cut -d= -f2)
[ -n "$kbps" ] || { echo "no x264 bit rate in the batch output" >&2; exit 1; }
echo "video bit rate: $kbps kbit/s"

# What the engine gives H.264 at 1080p: 2 B-frames, qcomp 0.5, a GOP of 250,
# and in bit-rate mode a quantiser of at most 51 (a still picture stays a picture).
ffmpeg_one() { # in out
  ffmpeg -nostdin -nostats -loglevel error -y -probesize 100M -i "$1" \
    -map 0:v:0 -map 0:a:0 -sn -dn \
    -c:v libx264 -preset medium -b:v "${kbps}k" -g 250 -bf 2 -qcomp 0.5 -qmax 51 \
    -pix_fmt yuv420p -c:a aac -b:a 128k -ar 44100 -ac 2 "$2"
}
export -f ffmpeg_one
export kbps
xargs_cmd() { # jobs
  for f in "$work"/in/*.mp4; do printf '%s\n%s\n' "$f" "$ffmpeg_out/$(basename "$f")"; done |
    xargs -d '\n' -P "$1" -n 2 bash -c 'ffmpeg_one "$0" "$1"'
}

# The batch's own time from the start of its jobs to the end of the last
# one, without reading the files in (which the program does when files are
# added, not when the batch starts): appended to RESULTS.phase.
jobs_phase() { # results_file
  grep '^jobs_ended=' "$work/batch_log.txt" | tail -n1 | sed 's/.* seconds=\([0-9.]*\).*/\1/' >> "$1.phase"
}
# Outputs are removed before each run and not timed.
run_batch() { rm -rf "$batch_out"; timed "$1" bash -c 'batch_cmd "$0"' "$2"; jobs_phase "$1"; }
run_xargs() { rm -rf "$ffmpeg_out"; mkdir -p "$ffmpeg_out"; timed "$1" bash -c 'xargs_cmd "$0"' "$2"; }
export -f batch_cmd xargs_cmd
export batch_run batch_out ffmpeg_out work

echo "machine: $(nproc) CPUs; $n clips of ${clip_seconds} s; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
compare_sides "$job_counts" "$runs" "$work" | tee "$work/summary.txt"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- Parity (outputs of the last runs) -----------------------------------------
status=0
frames() { ffprobe -v error -count_packets -select_streams v:0 \
             -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
packets_md5() { ffmpeg -nostdin -loglevel error -i "$1" -map "0:$2" -c copy -f md5 - | cut -d= -f2; }
for f in "$work"/in/*.mp4; do
  name=$(basename "$f")
  b=$batch_out/$name
  x=$ffmpeg_out/$name
  [ -f "$b" ] && [ -f "$x" ] || { echo "PARITY: $name missing on one side" >&2; status=1; continue; }
  [ "$(frames "$b")" = "$(frames "$x")" ] || { echo "PARITY: $name frame counts differ" >&2; status=1; }
  same_x264_options batch "$b" ffmpeg "$x" >/dev/null || { echo "($name)" >&2; status=1; }
  for kind in v a; do
    [ "$(packets_md5 "$b" $kind)" = "$(packets_md5 "$x" $kind)" ] ||
      echo "$name: $kind packets differ (not a failure: threads may order work differently)"
  done
done
[ $status -eq 0 ] && echo "parity: $n files, equal frame counts and x264 options (threads aside)"
exit $status
