#!/usr/bin/env bash
# The display lost at every moment of a start: the real program starts with
# a file on its command line on an Xvfb of its own (bare, or under openbox),
# and the X server is ended STEP_MS after the launch, for every step from 0
# to END_MS. Every run must end as a stop does: exit code 1, no signal, no
# crash report, no socket left in the runtime folder, and the settings
# written when the window had them. Not a test of the suite: a sweep to run
# by hand (each run starts its own server; a few minutes in all).
#
# usage: bench/display-loss-sweep.sh [BUILD_DIR]
#   BUILD_DIR      build tree holding bin/FHVideoCompressor (default: build)
#   START_MS=0     the first moment, after the launch
#   END_MS=3000    the last moment
#   STEP_MS=10     the distance between two moments
#   DESKTOPS="bare openbox"   with and without a window manager
#   JOBS=3         runs at once
#   FIRST_DISPLAY=5000  the first run's X display number (one a run)
#   WORK=...       folder for the runs (default: BUILD_DIR/bench/work-display-loss)
# Prints one line per run that did not end cleanly, then a summary; exits 1
# when any run crashed, left a crash report or a socket, or ended otherwise
# than with 1.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
program=$build/bin/FHVideoCompressor
start_ms=${START_MS:-0}
end_ms=${END_MS:-3000}
step_ms=${STEP_MS:-10}
desktops=${DESKTOPS:-bare openbox}
jobs=${JOBS:-3}
work=${WORK:-$build/bench/work-display-loss}
first_display=${FIRST_DISPLAY:-5000}
[ -x "$program" ] || { echo "missing $program: build the FHVideoCompressor target" >&2; exit 1; }
[ -x /usr/bin/Xvfb ] || { echo "Xvfb is not installed (scripts/deps.sh)" >&2; exit 1; }
case " $desktops " in *" openbox "*)
  [ -x /usr/bin/openbox ] || { echo "openbox is not installed (scripts/deps.sh)" >&2; exit 1; } ;;
esac
rm -rf "$work"
mkdir -p "$work/runs"
clip=$work/clip.mp4
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" \
  -c:v mpeg4 -q:v 5 "$clip" || exit 1

# One run: prints "desktop ms code signal reports sockets settings window".
# Each run has a display number of its own, far above the ones Xvfb
# -displayfd hands out: a number freed by an ended server and taken by the
# next run's would let a program still starting connect to that server.
one_run() { # desktop ms index
  local desktop=$1 ms=$2 index=$3
  local dir=$work/runs/$desktop-$ms
  mkdir -p "$dir/home/run" "$dir/home/data/FHVideoCompressor" "$dir/out"
  chmod 700 "$dir/home/run"
  printf '[PUBLIC]\noutput=%s\nsessiontype=7\n' "$dir/out" \
    > "$dir/home/data/FHVideoCompressor/config.ini"
  local number=$((first_display + index))
  local display=:$number
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp 2>/dev/null &
  local server=$!
  local waited=0
  while [ ! -S "/tmp/.X11-unix/X$number" ] && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if ! kill -0 "$server" 2>/dev/null || [ ! -S "/tmp/.X11-unix/X$number" ]; then
    kill "$server" 2>/dev/null
    echo "$desktop $ms noserver - 0 0 - -"
    return
  fi
  local wm=
  if [ "$desktop" = openbox ]; then
    DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    sleep 0.3
  fi
  (
    ulimit -c 0
    cd "$dir" || exit 1
    exec env -i PATH="$PATH" DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$dir/home" \
      XDG_DATA_HOME="$dir/home/data" XDG_CONFIG_HOME="$dir/home/config" \
      XDG_CACHE_HOME="$dir/home/cache" XDG_RUNTIME_DIR="$dir/home/run" \
      FH_SERVICE_BASE=http://127.0.0.1:9/ QTWEBENGINE_DISABLE_SANDBOX=1 \
      "$program" "$clip" >"$dir/stdout" 2>"$dir/stderr"
  ) &
  local pid=$!
  sleep "$(awk -v m="$ms" 'BEGIN { printf "%.3f", m / 1000 }')"
  kill -TERM "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  [ -n "$wm" ] && { kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; }
  # The program has 5 s to end; then it counts as hanging (code "hang").
  local code=hang limit=50
  while [ $limit -gt 0 ] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; limit=$((limit - 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    pkill -KILL -P "$pid" 2>/dev/null
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  else
    wait "$pid"
    code=$?
  fi
  # No stop signal is sent: a code over 128 is a signal that ended it.
  local signal=-
  if [ "$code" != hang ] && [ "$code" -gt 128 ]; then signal=$((code - 128)); fi
  local reports sockets settings=unwritten window=no
  reports=$(find "$dir/home/cache" -name 'crash-*' 2>/dev/null | wc -l)
  sockets=$(find "$dir/home/run" -type s 2>/dev/null | wc -l)
  grep -q '^sessiontype=1$' "$dir/home/data/FHVideoCompressor/config.ini" 2>/dev/null && settings=written
  # The crash catcher is set just before the window reads its settings.
  grep -rqs 'crash reports ' "$dir/home/data/FHVideoCompressor/log" && window=yes
  echo "$desktop $ms $code $signal $reports $sockets $settings $window"
  # Keep only what tells of a run that went wrong or may have.
  if [ "$code" = 1 ] && [ "$reports" = 0 ] && [ "$sockets" = 0 ] &&
    { [ "$settings" = written ] || [ "$window" = no ]; }; then
    rm -rf "$dir"
  fi
}
export -f one_run
export work program clip first_display

results=$work/results.txt
index=0
for desktop in $desktops; do
  for ((ms = start_ms; ms <= end_ms; ms += step_ms)); do
    echo "$desktop $ms $index"
    index=$((index + 1))
  done
done | xargs -P "$jobs" -n 3 bash -c 'one_run "$0" "$1" "$2"' > "$results"

sort -k1,1 -k2,2n "$results" -o "$results"
awk '$3 != 1 || $5 != 0 || $6 != 0 { print "not clean:", $0 }' "$results"
awk '
  { runs++ }
  $3 == 1 { clean++ }
  $4 != "-" { crashes++ }
  $3 == "hang" { hangs++ }
  $3 == "noserver" { noserver++ }
  { reports += $5; sockets += $6 }
  $7 == "written" { written++ }
  $7 == "unwritten" && $8 == "yes" { late++ }
  END {
    printf "runs %d, exit 1: %d, crashes (ended by a signal): %d, hung over 5 s: %d\n",
      runs, clean, crashes, hangs
    printf "crash reports: %d, sockets left: %d, settings written: %d of %d\n",
      reports, sockets, written, runs
    printf "settings not written after the crash catcher was set (runs kept): %d\n", late
    if (noserver) printf "runs whose X server did not start: %d\n", noserver
    exit (clean == runs && reports == 0 && sockets == 0) ? 0 : 1
  }' "$results"
