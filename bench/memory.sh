#!/usr/bin/env bash
# Peak resident memory of whole runs (/usr/bin/time's %M), for the project's
# shapes and for inputs whose books are large or whose few resting orders
# are spread thinly over many messages.
#
#   bench/memory.sh            (uses build/release, or the one in $BUILD)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
bin=${BUILD:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Peak RSS in MiB of the matcher on the input that `$@` writes.
peak() {
  "$@" >"$work/input" || return 1
  /usr/bin/time -f %M -o "$work/rss" "$bin/matcher" <"$work/input" >/dev/null
  awk '{printf "%.1f", $1 / 1024}' "$work/rss"
}
# N messages in runs of 4096 whose last K messages are bids of 1 at 100
# that rest, the others unrecognised words.
sparse() {
  awk -v n="$1" -v k="$2" 'BEGIN {
    print n
    for (i = 0; i < n; i++) print (i % 4096 >= 4096 - k) ? "BUY 1 100" : "x"
  }'
}
printf '%-52s %9s\n' input "peak MiB"
row() { printf '%-52s %9s\n' "$1" "$(peak "${@:2}" 2>/dev/null || echo -)"; }
row "market, 1M messages" "$bin/tools/matcher-workload" market 1000000
row "market, 10M" "$bin/tools/matcher-workload" market 10000000
row "deep, 1M" "$bin/tools/matcher-workload" deep 1000000
row "deep, 10M" "$bin/tools/matcher-workload" deep 10000000
row "wide, 1M" "$bin/tools/matcher-workload" wide 1000000
row "realistic, 10M" "$bin/tools/matcher-workload" realistic 10000000
row "1M bids resting at one price" \
  awk 'BEGIN { print 1000000; for (i = 0; i < 1000000; i++) print "BUY 1 100" }'
row "1M bids resting at prices of their own" \
  awk 'BEGIN { print 1000000; for (i = 0; i < 1000000; i++) print "BUY 1 " i }'
row "16M messages, 1 resting in every 4096" sparse 16777216 1
row "16M messages, 2 resting in every 4096" sparse 16777216 2
