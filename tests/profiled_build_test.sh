#!/usr/bin/env bash
# A profiled release build with compiler flags of the caller's own: the
# instrumented copy is built with them too, so that its profile matches the
# program's code and the build, whose warnings are errors, succeeds; the
# program it makes gives the example's report.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
     -DMATCHER_TESTS=OFF -DMATCHER_PGO=ON "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
     >"$work/log" 2>&1 ||
   ! cmake --build "$work/build" --target matcher >>"$work/log" 2>&1; then
  tail -n 40 "$work/log" >&2
  exit 1
fi
if ! ls "$work/build/profile/data/"*.gcda >/dev/null 2>&1; then
  echo "the build took no profile" >&2
  exit 1
fi
"$work/build/matcher" <"$source/examples/five_messages.txt" |
  cmp - "$source/examples/five_messages.expected"
echo "a profiled build with flags of its own gives the example's report"
