#!/usr/bin/env bash
# Whole runs of the matcher against matcher-floor, which reads the same
# input and then writes the same report, ready in memory before the input
# was read, one write(2) per line made as the matcher makes them: the work
# that no matcher can avoid. For each shape and each sink (/dev/null, a
# regular file, a pipe): ROUNDS alternating runs of each; prints the median
# wall times, their ratio, and the lowest and highest ratio of a round's
# two runs (the spread).
#
#   bench/whole_run.sh [ROUNDS [MESSAGES [SHAPES...]]]   (defaults: 9, 1000000,
#                                                        market deep wide)
#
# A shape is one of matcher-workload's, optionally with a seed (deep:3), or
# `resting` (bench/resting_input.sh): MESSAGES orders that all rest, each at
# a price of its own. SINKS in the environment picks the sinks (default:
# "null file pipe").
#
# A pipe's figures move far more than the others': the reader's wake-ups
# preempt the writer. Uses the release build in build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-9}
messages=${2:-1000000}
shift $(($# < 2 ? $# : 2))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(market deep wide)
read -r -a sinks <<<"${SINKS:-null file pipe}"
bin=build/release
for tool in "$bin/matcher" "$bin/tools/matcher-workload" "$bin/tools/matcher-floor"; do
  [ -x "$tool" ] || { echo "missing $tool: build the release preset first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/timing.sh

printf '%-14s %-5s %9s %11s %6s   %s\n' shape sink "floor ms" "matcher ms" ratio "round ratios"
for shape in "${shapes[@]}"; do
  # SHAPE or SHAPE:SEED, for other flows of the same shape.
  name=${shape%%:*}
  seed=1
  [ "$name" = "$shape" ] || seed=${shape#*:}
  input=$work/input.txt
  if [ "$name" = resting ]; then
    bench/resting_input.sh "$messages" "$seed" >"$input"
  else
    "$bin/tools/matcher-workload" "$name" "$messages" "$seed" >"$input"
  fi
  "$bin/matcher" <"$input" >"$work/report"
  for sink in "${sinks[@]}"; do
    rm -f "$work/floor.us" "$work/matcher.us"
    for ((i = 0; i < rounds; i++)); do
      run "$work/floor.us" $sink "$bin/tools/matcher-floor" "$work/report"
      run "$work/matcher.us" $sink "$bin/matcher"
    done
    spread=$(spread "$work/matcher.us" "$work/floor.us")
    awk -v s="$shape" -v k=$sink -v f="$(median <"$work/floor.us")" \
      -v m="$(median <"$work/matcher.us")" -v r="$spread" \
      'BEGIN {printf "%-14s %-5s %9.1f %11.1f %6.2f   %s\n", s, k, f/1000, m/1000, m/f, r}'
  done
done
