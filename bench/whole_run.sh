#!/usr/bin/env bash
# Whole runs of the matcher against the floor program, which reads the same
# input and writes the same report line by line and does nothing else. For
# each shape: 1M messages, output to a pipe, ROUNDS alternating runs of
# each; prints the medians and their ratio.
#
#   bench/whole_run.sh [ROUNDS [MESSAGES]]     (defaults: 9 and 1000000)
#
# Uses the release build in build/release (cmake --workflow --preset test).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-9}
messages=${2:-1000000}
bin=build/release
for tool in "$bin/matcher" "$bin/tools/matcher-workload" "$bin/tools/matcher-floor"; do
  [ -x "$tool" ] || { echo "missing $tool: build the release preset first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall time of one run in microseconds, output through a pipe.
run_us() {
  local start end
  start=$(date +%s%N)
  "$@" <"$input" | cat >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

printf '%-8s %12s %12s %8s\n' shape "floor ms" "matcher ms" ratio
for shape in market deep wide; do
  input=$work/$shape.txt
  "$bin/tools/matcher-workload" "$shape" "$messages" 1 >"$input"
  "$bin/matcher" <"$input" >"$work/$shape.report"
  : >"$work/floor" && : >"$work/matcher"
  for ((i = 0; i < rounds; i++)); do
    run_us "$bin/tools/matcher-floor" "$work/$shape.report" >>"$work/floor"
    run_us "$bin/matcher" >>"$work/matcher"
  done
  f=$(median <"$work/floor")
  m=$(median <"$work/matcher")
  awk -v s="$shape" -v f="$f" -v m="$m" 'BEGIN {printf "%-8s %12.1f %12.1f %8.3f\n", s, f/1000, m/1000, m/f}'
done
