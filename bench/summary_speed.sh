#!/usr/bin/env bash
# matcher-summary's speed and peak memory on the report of a run of the
# realistic shape: the median wall time of ROUNDS runs on the report in the
# page cache, the report lines a second it makes, and the peak resident
# memory (/usr/bin/time's %M); alone, and with a times file of one line per
# message (spread evenly over a 6.5-hour day) and --every 5m.
#
#   bench/summary_speed.sh [MESSAGES [ROUNDS]]   (10000000 and 11 by default;
#                                                 build/release, or $BUILD)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
bin=${BUILD:-build/release}
messages=${1:-10000000}
rounds=${2:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/tools/matcher-workload" realistic "$messages" | "$bin/matcher" >"$work/report"
awk -v n="$messages" 'BEGIN {
  for (k = 1; k <= n; k++) printf "%.9f %d\n", 34200 + (k - 1) * 23400 / n, k
}' >"$work/times"
lines=$(wc -l <"$work/report")
printf 'report: %d messages, %d lines, %d bytes\n' "$messages" "$lines" \
  "$(wc -c <"$work/report")"

# Median wall seconds and the highest peak KiB of the rounds of "$@".
measure() {
  : >"$work/runs"
  for _ in $(seq "$rounds"); do
    /usr/bin/time -f '%e %M' -a -o "$work/runs" "$@" >/dev/null
  done
  sort -n "$work/runs" | awk -v lines="$lines" '
    { wall[NR] = $1; if ($2 > peak) peak = $2 }
    END {
      median = wall[int((NR + 1) / 2)]
      printf "median %.2f s (%.2f to %.2f), %.1fM lines/s, peak %.1f MiB\n",
             median, wall[1], wall[NR], lines / median / 1e6, peak / 1024
    }'
}
printf 'summary:           '
measure "$bin/tools/matcher-summary" "$work/report"
printf 'times, --every 5m: '
measure "$bin/tools/matcher-summary" "$work/report" --times "$work/times" --every 5m
