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
