#!/usr/bin/env bash
# Whole runs of the matcher a write per line and with --buffered, side by
# side: for each shape and each sink (/dev/null, a regular file), ROUNDS
# alternating runs of each; prints the median wall times, messages a second
# for each, their ratio, and the lowest and highest ratio of a round's two
# runs (the spread).
#
#   bench/block_runs.sh [ROUNDS [MESSAGES [SHAPES...]]]   (defaults: 7, 10000000,
#                                                         market deep wide realistic)
#
# The input is written once per shape and read from the page cache. Uses the
# release build in build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
messages=${2:-10000000}
shift $(($# < 2 ? $# : 2))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(market deep wide realistic)
bin=build/release
for tool in "$bin/matcher" "$bin/tools/matcher-workload"; do
  [ -x "$tool" ] || { echo "missing $tool: build the release preset first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/timing.sh

printf '%-10s %-5s %10s %10s %12s %12s %6s   %s\n' shape sink "lines ms" "blocks ms" \
  "lines msg/s" "blocks msg/s" ratio "round ratios"
for shape in "${shapes[@]}"; do
  name=${shape%%:*}
  seed=1
  [ "$name" = "$shape" ] || seed=${shape#*:}
  input=$work/input
  "$bin/tools/matcher-workload" "$name" "$messages" "$seed" >"$input"
  "$bin/matcher" -b <"$input" >/dev/null  # into the page cache
  for sink in null file; do
    rm -f "$work/lines.us" "$work/blocks.us"
    for ((i = 0; i < rounds; i++)); do
      run "$work/lines.us" $sink "$bin/matcher"
      run "$work/blocks.us" $sink "$bin/matcher" --buffered
    done
    spread=$(spread "$work/lines.us" "$work/blocks.us")
    awk -v s="$shape" -v k=$sink -v l="$(median <"$work/lines.us")" \
      -v b="$(median <"$work/blocks.us")" -v n="$messages" -v r="$spread" \
      'BEGIN {printf "%-10s %-5s %10.1f %10.1f %12.3gM %11.3gM %6.2f   %s\n", s, k, l/1000, b/1000,
              n/l, n/b, l/b, r}'
  done
done
