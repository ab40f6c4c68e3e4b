#!/usr/bin/env bash
# The adversary's cycle on the ask side's tree, under callgrind: three SELLs
# at new prices into one leaf, then CANCELs of the three, over and over,
# against the same six messages in a leaf that the three fit in (the
# control). Prints, for each, the instructions of the whole run and per
# message of the cycles alone (the run less the same setup run by itself).
#
#   bench/thrash_cycle.sh [CYCLES]      (default 20000; uses build/release,
#                                         or the one in $BUILD)
#   bench/thrash_cycle.sh --input cycle|control|setup [CYCLES]
#                                       (writes that input to standard output)
#
# The setup: 49126 SELLs of 1 at ascending prices 10 apart, so that every
# split falls on the last leaf and the last inner node of each level. A
# split leaf keeps 5 of its 9 entries and a split inner node 17 of its 34
# children, so after the setup every inner node along the last path holds
# 33 children, the root among them, and the last leaf holds 6 levels: the
# cycle's third SELL splits it, the split climbs past the root, and with
# inner nodes whose bound is half their children the cancels merge every
# one of them back. The control's SELLs go between two of the five levels
# of the leaf before the last, which neither splits nor runs short; it
# starts with one cycle after the last price, so that both run over a tree
# of the same height where that first split leaves a new root.
set -euo pipefail
cd "$(dirname "$0")/.."
setup=49126

# The input: `$1` (cycle, control or setup) with `$2` cycles.
input() {
  awk -v kind="$1" -v cycles="$2" -v n="$setup" 'BEGIN {
    if (kind == "setup") cycles = 0
    print n + 6 * cycles + (kind == "control" ? 6 : 0)
    for (i = 0; i < n; i++) print "SELL 1 " 100000 + 10 * i
    message = n
    last = 100000 + 10 * (n - 1)
    if (kind == "control") cycle(last)
    # After the last price, or inside the leaf of prices n - 11 to n - 7.
    base = kind == "cycle" ? last : 100000 + 10 * (n - 9)
    for (c = 0; c < cycles; c++) cycle(base)
  }
  function cycle(base, j) {
    for (j = 1; j <= 3; j++) print "SELL 1 " base + j
    for (j = 1; j <= 3; j++) print "CANCEL " message + j
    message += 6
  }'
}

if [ "${1:-}" = --input ]; then
  input "$2" "${3:-20000}"
  exit
fi
cycles=${1:-20000}
bin=${BUILD:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions callgrind collects over a whole run on the input `$1`.
collected() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$bin/matcher" \
    <"$1" >/dev/null 2>"$work/log"
  awk '/^summary:/ {print $2}' "$work/out"
}
input setup 0 >"$work/setup"
base=$(collected "$work/setup")
printf '%-8s %8s %14s %22s\n' input messages instructions "per cycle message"
for kind in cycle control; do
  input $kind "$cycles" >"$work/$kind"
  total=$(collected "$work/$kind")
  messages=$(head -1 "$work/$kind")
  awk -v k=$kind -v m="$messages" -v n="$setup" -v t="$total" -v b="$base" \
    'BEGIN {printf "%-8s %8d %14.0f %22.1f\n", k, m, t, (t - b) / (m - n)}'
done
