#!/usr/bin/env bash
# User-space instructions per message of whole runs, counted by valgrind's
# callgrind (start-up and the C library included): repeatable whatever
# else the machine is doing.
#
#   bench/instructions.sh [MESSAGES [SHAPES...]]   (defaults: 100000, market deep wide)
#
# A shape is one of matcher-workload's, optionally with a seed (deep:3), or
# `resting` (bench/resting_input.sh).
# Uses the release build in build/release, or the one in $BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."
messages=${1:-100000}
shift $(($# < 1 ? $# : 1))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(market deep wide)
bin=${BUILD:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-14s %10s %14s %12s\n' shape messages instructions "per message"
for shape in "${shapes[@]}"; do
  name=${shape%%:*}
  seed=1
  [ "$name" = "$shape" ] || seed=${shape#*:}
  if [ "$name" = resting ]; then
    bench/resting_input.sh "$messages" "$seed" >"$work/input"
  else
    "$bin/tools/matcher-workload" "$name" "$messages" "$seed" >"$work/input"
  fi
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$bin/matcher" \
    <"$work/input" >/dev/null 2>"$work/log"
  total=$(awk '/^summary:/ {print $2}' "$work/out")
  awk -v s="$shape" -v m="$messages" -v t="$total" \
    'BEGIN {printf "%-14s %10d %14.0f %12.1f\n", s, m, t, t / m}'
done
