#!/usr/bin/env bash
# Times one conversion through the engine (mc_convert) against the ffmpeg
# command line with the same settings, and checks that both made the same
# thing: equal frame counts, equal x264 option strings (threads aside) and
# comparable PSNR against the source.
#
# usage: bench/convert-vs-ffmpeg.sh [BUILD_DIR]
#   BUILD_DIR  build tree holding bench/mc_convert (default: build)
#   RUNS=5     runs per side
#   VBITRATE=4000000  video bit rate in bit/s
#   WORK=...   folder for the clip and the outputs (default: BUILD_DIR/bench/work)
#   PLANT=1    give the command line one x264 option the engine does not use
#              (aq-strength=0.9), so that the parity check must fail
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
vbitrate=${VBITRATE:-4000000}
work=${WORK:-$build/bench/work}
mc_convert=$build/bench/mc_convert
[ -x "$mc_convert" ] || { echo "missing $mc_convert: build the mc_convert target" >&2; exit 1; }
mkdir -p "$work"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# 1920x1080 30 fps 10 s H.264 + AAC 48 kHz stereo, CFR, 8-bit 4:2:0, square
# pixels: nothing for the engine's picture filter to do.
src=$work/src_1080p30_10s.mp4
if [ ! -f "$src" ]; then
  echo "generating $src" >&2
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" \
     -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10,aformat=channel_layouts=stereo" \
     -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -shortest "$src"
fi

# The engine's settings for method 1 (medium), hardware and copy off. The
# engine gives H.264 2 B-frames, qcomp 0.5 and a GOP of 2^30 / picture bytes
# capped at 250 (250 at 1080p); threads are automatic on both sides.
engine_out=$work/engine.mp4
ffmpeg_out=$work/ffmpeg.mp4
engine_cmd=("$mc_convert" "$src" "$engine_out" --vbitrate "$vbitrate" --abitrate 128
            --rate 44100 --preset medium --hw 0 --copy 0 --quality 0 --keep-subtitle 0
            --progress 10)
ffmpeg_cmd=(ffmpeg -nostdin -nostats -loglevel error -y -probesize 100M -i "$src"
            -map 0:v:0 -map 0:a:0 -sn -dn
            -c:v libx264 -preset medium -b:v "$((vbitrate / 1000))k" -g 250 -bf 2 -qcomp 0.5 -qmax 51
            -pix_fmt yuv420p -c:a aac -b:a 128k -ar 44100 -ac 2 "$ffmpeg_out")
if [ "${PLANT:-0}" = 1 ]; then
  echo "PLANT=1: the command line gets -x264-params aq-strength=0.9; parity must fail" >&2
  ffmpeg_cmd=("${ffmpeg_cmd[@]:0:${#ffmpeg_cmd[@]}-1}" -x264-params aq-strength=0.9 "$ffmpeg_out")
fi

engine_times=$work/engine_times.txt
ffmpeg_times=$work/ffmpeg_times.txt
: > "$engine_times"
: > "$ffmpeg_times"
echo "machine: $(nproc) CPUs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Alternating the sides spreads drifting background load over both; swapping
# which side goes first cancels any advantage of going first or second.
for i in $(seq "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then
    timed "$engine_times" "${engine_cmd[@]}"
    timed "$ffmpeg_times" "${ffmpeg_cmd[@]}"
  else
    timed "$ffmpeg_times" "${ffmpeg_cmd[@]}"
    timed "$engine_times" "${engine_cmd[@]}"
  fi
  echo "run $i: engine $(tail -n1 "$engine_times")  ffmpeg $(tail -n1 "$ffmpeg_times")  (wall cpu)" >&2
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

engine_wall=$(median 1 "$engine_times")
ffmpeg_wall=$(median 1 "$ffmpeg_times")
engine_cpu=$(median 2 "$engine_times")
ffmpeg_cpu=$(median 2 "$ffmpeg_times")
echo "median wall s: engine $engine_wall  ffmpeg $ffmpeg_wall  ratio $(awk -v a="$engine_wall" -v b="$ffmpeg_wall" 'BEGIN { printf "%.3f", a / b }')"
echo "median cpu  s: engine $engine_cpu  ffmpeg $ffmpeg_cpu  ratio $(awk -v a="$engine_cpu" -v b="$ffmpeg_cpu" 'BEGIN { printf "%.3f", a / b }')"
# Each engine run and the ffmpeg run after it see nearly the same background
# load, so the median of their ratios drifts less than the ratio of medians.
pair_ratios=$work/pair_ratios.txt
paste -d' ' "$engine_times" "$ffmpeg_times" |
  awk '{ printf "%.4f %.4f\n", $1 / $3, $2 / $4 }' > "$pair_ratios"
echo "median of paired ratios: wall $(median 1 "$pair_ratios")  cpu $(median 2 "$pair_ratios")"

# --- Parity -------------------------------------------------------------------
status=0
frames() { ffprobe -v error -count_packets -select_streams v:0 \
             -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
# The psnr filter reports at info level.
psnr() { ffmpeg -nostdin -hide_banner -i "$1" -i "$src" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
           grep -o 'average:[0-9.inf]*' | tail -n1 | cut -d: -f2; }

ef=$(frames "$engine_out")
ff_frames=$(frames "$ffmpeg_out")
echo "frames: engine $ef  ffmpeg $ff_frames  source $(frames "$src")"
[ "$ef" = "$ff_frames" ] || { echo "PARITY: frame counts differ" >&2; status=1; }

same_x264_options engine "$engine_out" ffmpeg "$ffmpeg_out" || status=1
threads() { grep -a -o -m1 ' threads=[0-9]*' "$1" | cut -d= -f2; }
echo "x264 threads: engine $(threads "$engine_out")  ffmpeg $(threads "$ffmpeg_out")"

# Not required, but the strongest sign that both sides did the same work.
packets_md5() { ff -i "$1" -map "0:$2" -c copy -f md5 - | cut -d= -f2; }
for kind in v a; do
  same=different
  [ "$(packets_md5 "$engine_out" $kind)" = "$(packets_md5 "$ffmpeg_out" $kind)" ] && same=identical
  echo "$kind packets: $same"
done
echo "sizes bytes: engine $(stat -c %s "$engine_out")  ffmpeg $(stat -c %s "$ffmpeg_out")"
ep=$(psnr "$engine_out")
fp=$(psnr "$ffmpeg_out")
echo "PSNR vs source dB: engine $ep  ffmpeg $fp"
awk -v a="$ep" -v b="$fp" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.1) }' ||
  { echo "PARITY: PSNR differs by more than 0.1 dB" >&2; status=1; }
exit $status
