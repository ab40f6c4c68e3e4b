#!/usr/bin/env bash
# Whole runs of the matcher against the floor program, which reads the same
# input and writes the same report line by line and does nothing else. For
# each shape: 1M messages, output to a pipe, ROUNDS alternating runs of
# each; prints the medians of wall time and their ratio, the median of the
# rounds' own ratios, and the medians of the writer's CPU time (user +
# system), which scheduling disturbs less.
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

# One run, output through a pipe: appends its wall time in microseconds to
# $1.wall and the writer's CPU seconds to $1.cpu.
run() {
  local log=$1 start end
  shift
  start=$(date +%s%N)
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" <"$input" | cat >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) >>"$log.wall"
  awk '{print ($1 + $2) * 1000000}' "$work/time" >>"$log.cpu"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

printf '%-8s %10s %10s %6s %6s   %10s %10s %6s\n' shape "floor ms" "matcher ms" ratio paired \
  "floor cpu" "matcher cpu" ratio
for shape in market deep wide; do
  input=$work/$shape.txt
  "$bin/tools/matcher-workload" "$shape" "$messages" 1 >"$input"
  "$bin/matcher" <"$input" >"$work/$shape.report"
  rm -f "$work"/floor.* "$work"/matcher.*
  for ((i = 0; i < rounds; i++)); do
    run "$work/floor" "$bin/tools/matcher-floor" "$work/$shape.report"
    run "$work/matcher" "$bin/matcher"
  done
  # Each round's two runs are seconds apart, so their ratio shares most of
  # the kernel's slower spells; the median of those ratios is printed too.
  paired=$(paste "$work/matcher.wall" "$work/floor.wall" | awk '{print $1 / $2}' | median)
  awk -v s="$shape" -v f="$(median <"$work/floor.wall")" -v m="$(median <"$work/matcher.wall")" \
    -v fc="$(median <"$work/floor.cpu")" -v mc="$(median <"$work/matcher.cpu")" -v p="$paired" \
    'BEGIN {printf "%-8s %10.1f %10.1f %6.2f %6.2f   %10.1f %10.1f %6.2f\n",
            s, f/1000, m/1000, m/f, p, fc/1000, mc/1000, mc/fc}'
done
