#!/usr/bin/env bash
# Every figure of doc/performance.md in one run: the machine, whole runs
# against the floor to /dev/null, the core benchmark beside another build's,
# whole runs a write per line and in blocks, the converter's rows a second,
# instructions per message (callgrind), peak memory, and inputs made to be
# slow or large.
#
#   bench/figures.sh [OLD_BUILD]
#
# OLD_BUILD is another release build folder (with bench/core_perftest) to
# set the core benchmark beside; without it that part is left out. Uses
# build/release. The timed parts run first, while the machine is as it was
# when the run began; the counted ones (callgrind, peak memory) do not
# depend on its load. Takes 12 to 25 minutes here, as busy as the machine is.
set -euo pipefail
cd "$(dirname "$0")/.."
old=${1:-}
echo "## machine"
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) CPUs seen," \
  "Linux $(uname -r), $(g++ --version | head -n 1)"
echo "commit $(git rev-parse --short HEAD), $(date -u +%F)"
echo
echo "## whole runs against the floor, /dev/null, 31 rounds"
SINKS=null bench/whole_run.sh 31 1000000 market deep wide market:2 deep:3 wide:2 \
  realistic realistic:2 resting
echo
if [ -n "$old" ]; then
  echo "## core benchmark, $old beside build/release, 21 alternating rounds of 0.05 s"
  MIN_TIME=0.05 bench/core_side_by_side.sh "$old/bench/core_perftest" \
    build/release/bench/core_perftest 21
  echo
fi
echo "## whole runs, a write per line and in blocks (--buffered), 7 rounds of 10M messages"
bench/block_runs.sh 7 10000000 market deep wide realistic
echo
echo "## the LOBSTER converter, 2M rows, 5 rounds"
python3 bench/lobster_rows.py build/release/tools/matcher-workload 1700000 1 >"${TMPDIR:-/tmp}/figures_rows.csv"
python3 bench/lobster_speed.py "${TMPDIR:-/tmp}/figures_rows.csv" 5 \
  "new=build/release/tools/matcher-lobster" "new+gz=build/release/tools/matcher-lobster"
rm -f "${TMPDIR:-/tmp}/figures_rows.csv"
echo
echo "## instructions per message, 100k messages"
bench/instructions.sh 100000 market deep wide realistic
echo
echo "## instructions per message, 10M messages"
bench/instructions.sh 10000000 market deep wide
echo
echo "## peak memory"
bench/memory.sh
echo
echo "## inputs made to be slow or large"
echo "crowd (cancels of an id never an order, after ids piled into one run under a fixed hash),"
echo "and its control, instructions per message at 100k:"
for input in crowd crowd-control; do
  python3 bench/adversary.py "$input" 100000 >"${TMPDIR:-/tmp}/figures_adv.txt"
  valgrind --tool=callgrind --callgrind-out-file="${TMPDIR:-/tmp}/figures_adv.out" \
    build/release/matcher <"${TMPDIR:-/tmp}/figures_adv.txt" >/dev/null 2>&1
  awk -v i="$input" '/^summary:/ {printf "  %-14s %8.1f\n", i, $2 / 100000}' \
    "${TMPDIR:-/tmp}/figures_adv.out"
done
bench/thrash_cycle.sh 20000
echo "the costliest books, peak KiB (bench/adversary.py):"
for input in memory memory-quarter; do
  python3 bench/adversary.py "$input" 1048577 >"${TMPDIR:-/tmp}/figures_adv.txt"
  /usr/bin/time -f "  $input 1048577: %M KiB" build/release/matcher \
    <"${TMPDIR:-/tmp}/figures_adv.txt" >/dev/null
done
rm -f "${TMPDIR:-/tmp}/figures_adv.txt" "${TMPDIR:-/tmp}/figures_adv.out"
