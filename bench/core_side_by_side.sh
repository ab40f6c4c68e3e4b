#!/usr/bin/env bash
# Two builds' core benchmarks side by side: ROUNDS alternating runs of each
# program's core_perftest, then for every benchmark both have, the median
# messages per second of each and their ratio, with the lowest and highest
# ratio of a round's two runs.
#
#   bench/core_side_by_side.sh OLD_CORE_PERFTEST NEW_CORE_PERFTEST [ROUNDS [FILTER]]
#
# ROUNDS defaults to 5, FILTER (a --benchmark_filter regex) to everything.
# MIN_TIME, if set, is each benchmark's --benchmark_min_time in seconds:
# many short rounds follow a shared machine's load more closely than a few
# long ones. The last column is the median of the rounds' ratios.
set -euo pipefail
old=$1 new=$2
rounds=${3:-5}
filter=${4:-.}
min_time=()
[ -z "${MIN_TIME:-}" ] || min_time=(--benchmark_min_time="$MIN_TIME")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < rounds; i++)); do
  for side in old new; do
    "${!side}" --benchmark_filter="$filter" "${min_time[@]}" --benchmark_format=csv 2>/dev/null |
      awk -F, -v side=$side -v round=$i 'NR > 1 && $1 !~ /^"?name/ {
        gsub(/"/, "", $1); print side, round, $1, $7 }' >>"$work/runs"
  done
done
python3 - "$work/runs" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    side, rnd, name, items = line.split()
    runs.setdefault(name, {}).setdefault(side, {})[int(rnd)] = float(items)
print(f"{'benchmark':<28} {'old M msg/s':>12} {'new M msg/s':>12} {'ratio':>6}   round ratios"
      f"   median")
for name, sides in runs.items():
    if 'old' not in sides or 'new' not in sides:
        continue
    old, new = sides['old'], sides['new']
    ratios = sorted(new[r] / old[r] for r in old if r in new)
    print(f"{name:<28} {statistics.median(old.values()) / 1e6:12.2f} "
          f"{statistics.median(new.values()) / 1e6:12.2f} "
          f"{statistics.median(new.values()) / statistics.median(old.values()):6.2f}   "
          f"{ratios[0]:.2f}-{ratios[-1]:.2f}   {statistics.median(ratios):.2f}")
PY
