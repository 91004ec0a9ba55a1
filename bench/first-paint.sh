#!/usr/bin/env bash
# Start-up: exec to the main window's first paint on a private Xvfb, with the
# web engine and without it, alternating rounds (which side goes first swaps
# every round), a fresh profile for every start. Prints each start, then the
# medians and the ratio of the medians (engine on / off).
#
#   bench/first-paint.sh [BUILD_DIR]
#
# Environment: ROUNDS (default 9), SCREEN (default 1920x1080x24), WORK
# (default BUILD_DIR/bench/work/first-paint).
#
# "Without the web engine" is the same program from a folder of hard links
# to the build's bin/ that lacks libnode.so: the program then runs without an
# engine, as it does where the library is missing. As root the engine's
# sandbox is switched off for both sides (QTWEBENGINE_DISABLE_SANDBOX=1), as
# the tests do; the program never does that itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/common.sh
source "$here/common.sh"
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${ROUNDS:-9}
screen=${SCREEN:-1920x1080x24}
work=${WORK:-$build/bench/work/first-paint}
probe=$build/bench/first_paint
program=FHVideoCompressor
[ -x "$probe" ] || { echo "build the first_paint target first" >&2; exit 2; }
[ -x "$build/bin/$program" ] || { echo "build the $program target first" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work/off"
for f in "$build"/bin/*; do
  [ "$(basename "$f")" = libnode.so ] && continue
  ln "$f" "$work/off/" 2>/dev/null || cp -a "$f" "$work/off/"
done

# A private X server on a free display.
mkfifo "$work/display"
exec {displayfd}<>"$work/display"
Xvfb -displayfd "$displayfd" -screen 0 "$screen" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
read -r -t 30 -u "$displayfd" number || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

start() { # side folder times_file
  local profile seconds
  profile=$(mktemp -d "$work/profile.XXXXXX")
  mkdir -m 0700 "$profile/run"
  seconds=$(env HOME="$profile" XDG_DATA_HOME="$profile/data" XDG_CONFIG_HOME="$profile/config" \
    XDG_CACHE_HOME="$profile/cache" XDG_RUNTIME_DIR="$profile/run" \
    "$probe" -- "$2/$program" 2>>"$work/program.log" | sed -n 's/^seconds=\([0-9.]*\).*/\1/p')
  rm -rf "$profile"
  [ -n "$seconds" ] || { echo "$1: no first paint (see $work/program.log)" >&2; exit 1; }
  echo "$seconds" >>"$3"
  echo "$1 $seconds"
}

: >"$work/on.txt"
: >"$work/off.txt"
for i in $(seq "$rounds"); do
  if [ $((i % 2)) -eq 1 ]; then
    start on "$build/bin" "$work/on.txt"
    start off "$work/off" "$work/off.txt"
  else
    start off "$work/off" "$work/off.txt"
    start on "$build/bin" "$work/on.txt"
  fi
done
on=$(median 1 "$work/on.txt")
off=$(median 1 "$work/off.txt")
echo "first paint, median of $rounds: engine off $off s, engine on $on s, on/off $(ratio "$on" "$off")"
