#!/usr/bin/env bash
# Every figure of doc/performance.md in one run: the machine, whole runs
# against the floor to /dev/null, the core benchmark beside another build's,
# instructions per message (callgrind), and peak memory.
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
echo "## instructions per message, 100k messages"
bench/instructions.sh 100000 market deep wide realistic
echo
echo "## instructions per message, 10M messages"
bench/instructions.sh 10000000 market deep wide
echo
echo "## peak memory"
bench/memory.sh
