# Helpers shared by the benchmark scripts; sourced, not run.

# One timed run: appends "wall cpu" (seconds, user + system) to the file.
timed() { # results_file command...
  local out=$1
  shift
  local t
  t=$(mktemp)
  /usr/bin/time -f "%e %U %S" -o "$t" "$@" >/dev/null
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$t" >> "$out"
  rm -f "$t"
}

median() { # column file
  sort -n -k"$1","$1" "$2" | awk -v c="$1" '{ v[NR] = $c } END {
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A one-second 320x240 clip with sound, made once.
small_clip() { # path
  [ -f "$1" ] && return 0
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=320x240:rate=25:duration=1" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$1"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# CPU use of a run: CPU time / (cores x wall time).
cpu_use() { awk -v c="$1" -v w="$2" -v n="$(nproc)" 'BEGIN { printf "%.2f", c / (n * w) }'; }

# The option string x264 writes into its SEI: printable text up to the NUL
# that ends it. An empty answer means the SEI was not found.
x264_sei() { LC_ALL=C grep -a -o -m1 'x264 - core [[:print:]]*' "$1" || true; }

# Its options, without the thread fields, one per line.
x264_options() {
  sed -n 's/.* - options: //p' <<<"$1" | tr ' ' '\n' |
    grep -v -E '^(threads|lookahead_threads|sliced_threads)=' || true
}

# Compares the x264 option strings of two outputs (threads aside); prints both
# strings and their difference on failure. 0 when equal.
same_x264_options() { # label_a file_a label_b file_b
  local sa sb oa ob
  sa=$(x264_sei "$2")
  sb=$(x264_sei "$4")
  oa=$(x264_options "$sa")
  ob=$(x264_options "$sb")
  if [ -z "$oa" ] || [ -z "$ob" ]; then
    echo "PARITY: no x264 option string found ($1 ${#oa} bytes, $3 ${#ob} bytes)" >&2
    return 1
  fi
  if [ "$oa" = "$ob" ]; then
    echo "x264 options: equal (threads aside), $(wc -l <<<"$oa") fields"
    return 0
  fi
  echo "PARITY: x264 options differ" >&2
  echo "$1: $sa" >&2
  echo "$3: $sb" >&2
  diff <(echo "$oa") <(echo "$ob") >&2 || true
  return 1
}

# Runs both sides for each jobs count in $1 ("1 2 3"), $2 times each,
# alternating and swapping which side goes first so that drifting background
# load falls on both; the caller defines run_batch and run_xargs (each takes a
# times file and the jobs count). Times and paired ratios go into folder $3;
# one summary line per jobs count is printed.
compare_sides() {
  local job_counts=$1 runs=$2 work=$3 j i bt xt pairs bw xw bc xc line
  for j in $job_counts; do
    bt=$work/batch_j$j.txt
    xt=$work/xargs_j$j.txt
    : > "$bt"
    : > "$xt"
    : > "$bt.phase"
    for i in $(seq "$runs"); do
      if [ $((i % 2)) -eq 1 ]; then
        run_batch "$bt" "$j"
        run_xargs "$xt" "$j"
      else
        run_xargs "$xt" "$j"
        run_batch "$bt" "$j"
      fi
      echo "jobs $j run $i: batch $(tail -n1 "$bt")  xargs $(tail -n1 "$xt")  (wall cpu)" >&2
    done
    pairs=$work/pairs_j$j.txt
    paste -d' ' "$bt" "$xt" | awk '{ printf "%.4f %.4f\n", $1 / $3, $2 / $4 }' > "$pairs"
    bw=$(median 1 "$bt"); xw=$(median 1 "$xt"); bc=$(median 2 "$bt"); xc=$(median 2 "$xt")
    line="jobs $j: median wall s batch $bw xargs $xw ($(ratio "$bw" "$xw"));"
    line+=" cpu s batch $bc xargs $xc ($(ratio "$bc" "$xc"));"
    line+=" cpu use batch $(cpu_use "$bc" "$bw") xargs $(cpu_use "$xc" "$xw");"
    line+=" median of paired ratios wall $(median 1 "$pairs") cpu $(median 2 "$pairs");"
    paste -d' ' "$bt.phase" "$xt" | awk '{ printf "%.4f\n", $1 / $2 }' > "$pairs.phase"
    line+=" jobs only: median s batch $(median 1 "$bt.phase"), median of paired ratios $(median 1 "$pairs.phase")"
    echo "$line"
  done
}
